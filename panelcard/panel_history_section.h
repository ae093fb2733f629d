// The section "Historia" of the card: the selected module in every
// inspection of its site, newest first, a small chart of its ΔT and Tmax
// over the inspection dates, and in words when a defect was first found and
// since when it is no longer seen. The card only holds it; the window fills
// it from the library's history.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace heliodex {

struct PanelHistoryRowView {
    QString date;
    QString priority;
    QColor priority_colour;
    QString defect;
    QString status;
    QString dt_text;
    std::optional<double> dt;
    std::optional<double> tmax;
    bool open = false;  // the inspection on screen
};

struct PanelHistoryView {
    std::vector<PanelHistoryRowView> rows;  // newest first
    std::optional<QString> first_found;     // date
    std::optional<QString> not_seen_since;  // date
};

class PanelHistorySection : public QWidget {
    Q_OBJECT
public:
    explicit PanelHistorySection(QWidget* parent = nullptr);

    // The rows of the module; with fewer than two inspections the section
    // says that the site has none before this one.
    void show_history(const PanelHistoryView& view);
    // A line in place of the rows (the history still being read, say).
    void show_message(const QString& text);

    QLabel* title = nullptr;
    QLabel* message = nullptr;
    QWidget* rows_box = nullptr;     // one label per row
    QLabel* words = nullptr;         // "pierwsze wykrycie …", "nie wykryto od …"
    QWidget* chart = nullptr;        // the chart view, made when first needed
    std::vector<QLabel*> row_labels;

private:
    void show_chart(const PanelHistoryView& view);
    QVBoxLayout* rows_layout_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};

inline const QString NO_EARLIER_INSPECTIONS = QStringLiteral("Brak wcześniejszych inspekcji tego obiektu.");

}  // namespace heliodex
