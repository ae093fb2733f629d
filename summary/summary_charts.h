// The charts of the inspection summary, built in one place for the window on
// screen and for a printed page: the same bars from the same figures, in a
// dark look on screen and a light one on paper.
#pragma once

#include "inspection_summary.h"

#include <QString>

#include <functional>

class QChart;
class QPainter;
class QRectF;

namespace heliodex {

struct SummaryHeading {
    QString site;
    QString date;
    QString irradiance;  // as the inspection data states it; empty when none
};

enum class SummaryLook {
    Screen,  // dark, the theme's own fonts
    Paper,   // white, every font in pixels of the page's drawing
};

// Called with the index of the bar clicked, in the terms of each chart:
// priority 0..4 (5: no class), `SeverityClass`, an index into `by_defect`
// (-1 for "inne"), an index into `by_status`.
using SummaryBarClick = std::function<void(int)>;

QChart* summary_priority_chart(const InspectionSummary& s, SummaryLook look, const SummaryBarClick& click = {});
QChart* summary_class_chart(const InspectionSummary& s, SummaryLook look, const SummaryBarClick& click = {});
QChart* summary_defect_chart(const InspectionSummary& s, SummaryLook look, const SummaryBarClick& click = {});
QChart* summary_status_chart(const InspectionSummary& s, SummaryLook look, const SummaryBarClick& click = {});
QChart* summary_histogram_chart(const InspectionSummary& s, SummaryLook look);
QChart* summary_table_chart(const InspectionSummary& s, SummaryLook look);

// The totals above the charts: site, date, irradiance, panels, defective
// panels and their share, and those the filter shows when it hides some.
QString summary_totals_text(const InspectionSummary& s, const SummaryHeading& heading);

// The status text of a summary bar: "(bez statusu)" for none.
QString summary_status_label(const std::string& status);

// Paints the totals and the six charts, laid out as in the window (two
// columns, three rows), into `area` of `painter`, in the paper look, scaled
// to fit with the proportions kept. Needs a QApplication (the charts are
// graphics widgets).
void paint_summary(QPainter& painter, const QRectF& area, const InspectionSummary& s, const SummaryHeading& heading);

}  // namespace heliodex
