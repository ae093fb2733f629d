// The card of the selected panel: the right-hand pane of the main window.
#pragma once

#include "json.h"
#include "severity.h"

#include <QPixmap>
#include <QScrollArea>

#include <filesystem>
#include <map>
#include <optional>

class QLabel;
class QResizeEvent;
class QTextEdit;

namespace heliodex {

class PanelHistorySection;

class PanelCard : public QScrollArea {
    Q_OBJECT
public:
    explicit PanelCard(QWidget* parent = nullptr);

    // The working directory image paths are resolved against; none clears it.
    void set_base_dir(const std::optional<std::filesystem::path>& base_dir);
    // Shows one panel record; anything that is not an object is ignored.
    void show_panel(const JsonPtr& panel);
    // The severity rule of the open report: the card then shows the panel's
    // ΔTn and class in a line at the foot of the `metrics` box (the box's own
    // text stays as it is). Without a rule the line is not shown.
    void set_severity(const std::optional<SeverityRule>& rule);
    // Puts a section of another feature at the foot of the card, below the
    // comment (the card's own rows keep their order). A section created with
    // section_parent() as its parent is not moved (and so not restyled).
    void add_section(QWidget* section);
    QWidget* section_parent() const { return widget(); }

    // The working directory, none until set_base_dir gives one.
    std::optional<std::filesystem::path> base_dir;
    // The full-size image each image label shows; a label showing a text has
    // no entry. Rescaling always starts from these copies.
    std::map<QLabel*, QPixmap> _image_pixmaps;
    // Height limit of each image label, set on every load attempt.
    std::map<QLabel*, int> _image_limits;

    QLabel* eyebrow = nullptr;
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
    QLabel* metrics = nullptr;
    QLabel* gallery_title = nullptr;
    QLabel* source_title = nullptr;
    QLabel* source_info = nullptr;
    QLabel* image_source = nullptr;
    QLabel* roi_title = nullptr;
    QLabel* roi_info = nullptr;
    QLabel* image_secondary = nullptr;
    QLabel* hist_title = nullptr;
    QLabel* image_histogram = nullptr;
    QLabel* comment_title = nullptr;
    QTextEdit* comment_box = nullptr;
    // The ΔTn line: a child of `metrics`, laid in the room the box keeps at
    // its foot while a rule is set.
    QLabel* severity = nullptr;
    // The section "Historia" below the temperatures; hidden until the window
    // gives it the module's history.
    PanelHistorySection* history = nullptr;
    std::optional<SeverityRule> severity_rule;

    // Width of the box images are scaled into: the viewport less 42 px, at
    // least 240 px.
    int _available_image_width() const;
    // Loads the image `rel` (a path of the panel record) into `label`.
    void _load_image(const JsonValue* rel, QLabel* label, int max_h);
    // Scales the stored full-size image of `label` into its box.
    void _rescale_label_image(QLabel* label);
    void _rescale_all_images();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _show_severity();
    void _place_severity();
    JsonPtr shown_panel_;  // the record shown last
    QMargins metrics_margins_;  // of the box without the line
};

}  // namespace heliodex
