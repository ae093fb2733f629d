// The "Podsumowanie" window: the inspection at a glance, drawn with Qt
// Charts from an InspectionSummary. A click on a bar asks for the matching
// filter of the defect list through the signals; the window itself changes
// nothing.
#pragma once

#include "inspection_summary.h"
#include "summary_charts.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <filesystem>

class QChart;
class QChartView;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace heliodex {

class SummaryWindow : public QDialog {
    Q_OBJECT
public:
    explicit SummaryWindow(QWidget* parent = nullptr);

    void show_summary(const InspectionSummary& summary, const SummaryHeading& heading);
    const InspectionSummary& summary() const { return summary_; }

    // The whole window's content as a picture, and written as a PNG file
    // (atomically). Throws FileError with a Polish description on failure.
    QImage picture() const;
    void save_png(const std::filesystem::path& out) const;

    QLabel* totals = nullptr;
    QPushButton* save_button = nullptr;
    QChartView* priority_chart = nullptr;
    QChartView* defect_chart = nullptr;
    QChartView* status_chart = nullptr;
    QChartView* class_chart = nullptr;
    QChartView* histogram_chart = nullptr;
    QChartView* table_chart = nullptr;

signals:
    void priorityClicked(int priority_class);
    void statusClicked(const QString& status);
    void severityClicked(int severity_class);
    void defectClicked(const QString& defect);
    void saveRequested();

private:
    QWidget* content_ = nullptr;
    InspectionSummary summary_;
};

}  // namespace heliodex
