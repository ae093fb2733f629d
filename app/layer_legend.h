// A small legend in a corner of the map and of the 3D view: what the colours
// of the current layer mode mean. It is a child widget laid over the view, so
// it does not depend on how the view draws.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>

#include "severity.h"

#include <optional>
#include <vector>

class QAction;
class QMenu;

namespace heliodex {

class MainWindow;

struct LegendEntry {
    QColor colour;
    QString text;
    QColor border = {};  // a swatch drawn with its own outline, as a highlight is
};

struct LegendContent {
    QString title;
    std::vector<LegendEntry> entries;
    bool thermal_ramp = false;  // a 20–80 °C bar above the entries
};

// The map's colours in `mode` (a layer mode text; any other text draws as
// "IR + obrysy", as the map does).
LegendContent map_legend(const QString& mode, const std::optional<SeverityRule>& rule = std::nullopt);
// The 3D view's colours: its own priority palette, in every other layer
// mode; the class palette in "Klasa ΔTn".
LegendContent model_legend(const QString& mode = QString(), const std::optional<SeverityRule>& rule = std::nullopt);
// The entries of the class layer: the three classes with their ranges and
// "brak klasy"; the title says when the classes are indicative or unknown.
LegendContent severity_legend(const std::optional<SeverityRule>& rule);
// The entries of the layer "Historia" under `title`: the classes against
// the previous inspection, the resolved one as an outline alone.
LegendContent history_legend(const QString& title);
// The map's "Termika" colour of a maximum temperature `t` in °C.
QColor thermal_colour(double t);

class LayerLegend : public QFrame {
    Q_OBJECT
public:
    // A legend over `host`, in its bottom left corner. Widgets in `avoid`
    // (for instance the 3D view's info label) are never covered: when the
    // host is too small for both, the legend steps aside.
    //
    // A click on its title folds it to the title alone and unfolds it again;
    // the rest of it lets clicks through to the view. Until the user has
    // clicked it, it is folded while the view's area is less than
    // FOLD_RATIO times the area of the unfolded legend.
    LayerLegend(QWidget* host, QWidget* avoid = nullptr);
    ~LayerLegend() override;

    void set_content(const LegendContent& content);
    const LegendContent& content() const { return content_; }
    // Whether the user wants it; it is still hidden while there is no room.
    void set_wanted(bool wanted);
    bool wanted() const { return wanted_; }
    // Whether there is anything to explain: a report is open.
    void set_active(bool active);

    QSize sizeHint() const override;
    // The size unfolded, whether folded or not.
    QSize unfolded_size() const;

    bool folded() const { return folded_; }
    // The user's choice (as a click on the title makes it); kept from then on.
    void set_folded(bool folded);
    // Where a click folds or unfolds the legend: over its title row, a
    // sibling of the legend on the host (the legend itself takes no clicks).
    QWidget* fold_button() const { return fold_button_; }

    static constexpr int MARGIN = 12;
    static constexpr int FOLD_RATIO = 6;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    QWidget* host_;
    QWidget* viewport_ = nullptr;  // the map's drawing area inside its frame
    QPointer<QWidget> avoid_;
    QPointer<QWidget> fold_button_;
    LegendContent content_;
    bool wanted_ = true;
    bool active_ = false;
    bool folded_ = false;
    bool fold_chosen_ = false;  // the user has folded or unfolded it
};

// The two legends of the main window, their menu entry "Legenda kolorów" in
// `view_menu` and the settings member `show_legend` that remembers the choice.
class LayerLegends : public QObject {
    Q_OBJECT
public:
    LayerLegends(MainWindow& window, QMenu* view_menu);

    void set_shown(bool shown);  // as the menu entry does, and remembered
    // Both legends anew, for the current layer mode and severity rule.
    void refresh();

    LayerLegend* map_legend_widget = nullptr;
    LayerLegend* model_legend_widget = nullptr;  // none without 3D support
    QAction* toggle = nullptr;

private:
    MainWindow& window_;
};

// Installs the legends over the window's views; the window owns them.
LayerLegends* install_layer_legends(MainWindow& window, QMenu* view_menu);

}  // namespace heliodex
