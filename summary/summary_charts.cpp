#include "summary_charts.h"

#include "panel_rules.h"
#include "qt_text.h"
#include "severity_qt.h"
#include "severity_slot.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QPainter>
#include <QStackedBarSeries>
#include <QTextOption>
#include <QValueAxis>

#include <algorithm>
#include <array>

namespace heliodex {

namespace {

const QColor kScreenBackground(0x11, 0x1d, 0x27);
const QColor kPaperFrame(0xc4, 0xcd, 0xd5);
const QColor kPaperInk(0x1b, 0x25, 0x2f);
const QColor kBar(0x4f, 0x8f, 0xb8);

QString qs(const std::string& s) { return qt_display_text(s); }

QColor hex(std::string_view s) { return QColor::fromString(QLatin1StringView(s.data(), qsizetype(s.size()))); }

// A font of `pixels` in the drawing's own units: on paper the charts are
// laid out in one set of units and drawn scaled into a page of another
// resolution, and a font in points would take the page's resolution and
// outgrow the room laid out for it.
QFont pixel_font(QFont f, int pixels, bool bold = false) {
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A fresh chart: no legend, no animation, in the look asked for.
QChart* new_chart(const QString& title, SummaryLook look) {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    if (look == SummaryLook::Screen) {
        chart->setTheme(QChart::ChartThemeDark);
        chart->setBackgroundBrush(kScreenBackground);
    } else {
        chart->setTheme(QChart::ChartThemeLight);
        chart->setBackgroundBrush(Qt::white);
        chart->setBackgroundPen(QPen(kPaperFrame, 1));
        chart->setBackgroundRoundness(4);
        chart->setDropShadowEnabled(false);
        chart->setTitleBrush(kPaperInk);
        chart->setTitleFont(pixel_font(chart->titleFont(), 14, true));
    }
    chart->setTitle(title);
    chart->legend()->hide();
    return chart;
}

QValueAxis* count_axis(std::size_t largest) {
    auto* axis = new QValueAxis;
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->setRange(0, double(std::max<std::size_t>(largest, 1)) * 1.1);
    axis->applyNiceNumbers();
    axis->setLabelFormat(QStringLiteral("%d"));
    return axis;
}

// Attaches the axes: categories along the bars, counts across them. Names
// along the bars take `category_pixels` when given (a row of many names);
// on paper every label takes a size in pixels.
void add_axes(QChart* chart, QAbstractBarSeries* series, const QStringList& categories, std::size_t largest,
              bool horizontal, SummaryLook look, int category_pixels = 0) {
    chart->addSeries(series);
    auto* cats = new QBarCategoryAxis;
    cats->append(categories);
    QValueAxis* counts = count_axis(largest);
    chart->addAxis(cats, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(counts, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(cats);
    series->attachAxis(counts);
    if (look == SummaryLook::Paper) {
        counts->setLabelsFont(pixel_font(counts->labelsFont(), 11));
        cats->setLabelsFont(pixel_font(cats->labelsFont(), category_pixels ? category_pixels : 11));
    } else if (category_pixels) {
        cats->setLabelsFont(pixel_font(cats->labelsFont(), category_pixels));
    }
}

// One bar set per category, each with its bar in its own colour: a stacked
// series of sets that are zero everywhere but at their own place.
QStackedBarSeries* coloured_bars(const QStringList& cats, const std::vector<std::size_t>& counts,
                                 const std::vector<QColor>& colours, const SummaryBarClick& click,
                                 const std::vector<int>& click_values) {
    auto* series = new QStackedBarSeries;
    for (int i = 0; i < cats.size(); ++i) {
        auto* set = new QBarSet(cats[i]);
        for (int k = 0; k < cats.size(); ++k) *set << (k == i ? double(counts[std::size_t(i)]) : 0.0);
        set->setColor(colours[std::size_t(i)]);
        set->setBorderColor(Qt::transparent);
        if (click) {
            const int value = click_values[std::size_t(i)];
            QObject::connect(set, &QBarSet::clicked, set, [click, value] { click(value); });
        }
        series->append(set);
    }
    return series;
}

// One set of bars across, the first of `ranked` at the top (a horizontal
// chart lists its categories upwards); `bottom` comes below them all.
QChart* ranked_chart(const QString& title, SummaryLook look, const QStringList& names,
                     const std::vector<std::size_t>& counts, const QColor& colour, const SummaryBarClick& click,
                     const QString& bottom = {}, std::size_t bottom_count = 0, int category_pixels = 0) {
    QChart* chart = new_chart(title, look);
    QStringList cats;
    QList<qreal> values;
    std::size_t largest = 0;
    if (!bottom.isEmpty()) {
        cats << bottom;
        values << double(bottom_count);
        largest = bottom_count;
    }
    for (int i = int(names.size()) - 1; i >= 0; --i) {
        cats << names[i];
        values << double(counts[std::size_t(i)]);
        largest = std::max(largest, counts[std::size_t(i)]);
    }
    auto* set = new QBarSet(QStringLiteral("Usterki"));
    set->append(values);
    set->setColor(colour);
    if (click) {
        const int ranked = int(names.size());
        const bool has_bottom = !bottom.isEmpty();
        QObject::connect(set, &QBarSet::clicked, set, [click, ranked, has_bottom](int index) {
            if (has_bottom && index == 0) {
                click(-1);
                return;
            }
            const int from_top = ranked - 1 - (index - (has_bottom ? 1 : 0));
            if (from_top >= 0 && from_top < ranked) click(from_top);
        });
    }
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    add_axes(chart, series, cats, largest, true, look, category_pixels);
    return chart;
}

}  // namespace

QString summary_status_label(const std::string& status) {
    return status.empty() ? QStringLiteral("(bez statusu)") : qs(status);
}

QChart* summary_priority_chart(const InspectionSummary& s, SummaryLook look, const SummaryBarClick& click) {
    QChart* chart = new_chart(QStringLiteral("Usterki według priorytetu"), look);
    const QStringList cats{"P0", "P1", "P2", "P3", "P4", QStringLiteral("brak")};
    std::vector<std::size_t> counts(s.by_priority.begin(), s.by_priority.end());
    std::vector<QColor> colours;
    for (std::size_t i = 0; i < 6; ++i) colours.push_back(hex(i < 5 ? PRIORITY_COLORS[i].second : UNKNOWN_PRIORITY_COLOR));
    auto* series = coloured_bars(cats, counts, colours, click, {0, 1, 2, 3, 4, 5});
    add_axes(chart, series, cats, *std::max_element(counts.begin(), counts.end()), false, look);
    return chart;
}

QChart* summary_class_chart(const InspectionSummary& s, SummaryLook look, const SummaryBarClick& click) {
    QChart* chart = new_chart(QStringLiteral("Usterki według klasy ΔTn"), look);
    QStringList cats;
    std::vector<std::size_t> counts;
    std::vector<QColor> colours;
    std::vector<int> values;
    // Short names under the bars: "pilna naprawa" would not fit a bar's width.
    for (SeverityClass c : SEVERITY_CLASSES) {
        cats << (c == SeverityClass::Urgent ? QStringLiteral("pilna")
                 : c == SeverityClass::Plan ? QStringLiteral("planowa")
                                            : severity_qtext(severity_class_name(c)));
        counts.push_back(s.by_class[severity_slot(c)]);
        colours.push_back(severity_qcolor(c));
        values.push_back(int(c));
    }
    auto* series = coloured_bars(cats, counts, colours, click, values);
    // The names of the classes are the longest under bars: a size smaller on
    // paper, where the chart is narrower than on screen.
    add_axes(chart, series, cats, *std::max_element(counts.begin(), counts.end()), false, look,
             look == SummaryLook::Paper ? 9 : 11);
    return chart;
}

QChart* summary_defect_chart(const InspectionSummary& s, SummaryLook look, const SummaryBarClick& click) {
    QStringList names;
    std::vector<std::size_t> counts;
    for (const auto& [text, n] : s.by_defect) {
        names << qs(text);
        counts.push_back(n);
    }
    return ranked_chart(QStringLiteral("Usterki według rodzaju defektu"), look, names, counts, kBar, click,
                        s.other_defects ? QStringLiteral("inne") : QString(), s.other_defects);
}

QChart* summary_status_chart(const InspectionSummary& s, SummaryLook look, const SummaryBarClick& click) {
    QStringList names;
    std::vector<std::size_t> counts;
    for (const auto& [text, n] : s.by_status) {
        names << summary_status_label(text);
        counts.push_back(n);
    }
    return ranked_chart(QStringLiteral("Usterki według statusu serwisu"), look, names, counts, QColor(0xe4, 0x83, 0x28),
                        click);
}

QChart* summary_histogram_chart(const InspectionSummary& s, SummaryLook look) {
    const SummaryHistogram& h = s.histogram;
    QString title = h.normalized ? QStringLiteral("Rozkład ΔTn usterek [°C]") : QStringLiteral("Rozkład ΔT usterek [°C]");
    if (h.without_value) title += QStringLiteral(" — bez wartości: %1").arg(h.without_value);
    QChart* chart = new_chart(title, look);
    QStringList cats;
    auto* set = new QBarSet(QStringLiteral("Usterki"));
    std::size_t largest = 0;
    for (std::size_t i = 0; i < h.counts.size(); ++i) {
        const double from = h.first + double(i) * h.width;
        cats << QString::number(from, 'g', 6);
        *set << double(h.counts[i]);
        largest = std::max(largest, h.counts[i]);
    }
    set->setColor(QColor(0xd9, 0x82, 0x2b));
    auto* series = new QBarSeries;
    series->setBarWidth(0.95);
    series->append(set);
    add_axes(chart, series, cats, largest, false, look);
    return chart;
}

QChart* summary_table_chart(const InspectionSummary& s, SummaryLook look) {
    QStringList names;
    std::vector<std::size_t> counts;
    for (const auto& [table, n] : s.top_tables) {
        names << (table.empty() ? QStringLiteral("(bez stołu)") : qs(table));
        counts.push_back(n);
    }
    // Twenty names one above the other: the axis cuts a name that is taller
    // than its row, so they take a smaller font.
    return ranked_chart(QStringLiteral("Stoły z największą liczbą usterek"), look, names, counts, kBar, {}, {}, 0, 10);
}

QString summary_totals_text(const InspectionSummary& s, const SummaryHeading& heading) {
    const double share = s.panels ? 100.0 * double(s.defects) / double(s.panels) : 0.0;
    QString text = QStringLiteral("Obiekt: %1    •    Data: %2    •    Nasłonecznienie: %3\n")
                       .arg(heading.site.isEmpty() ? QStringLiteral("-") : heading.site,
                            heading.date.isEmpty() ? QStringLiteral("-") : heading.date,
                            heading.irradiance.isEmpty() ? QStringLiteral("brak w raporcie") : heading.irradiance);
    text += QStringLiteral("Paneli: %1    •    Uszkodzonych: %2 (%3 %)")
                .arg(s.panels)
                .arg(s.defects)
                .arg(QString::number(share, 'f', 1));
    if (s.shown != s.defects) text += QStringLiteral("    •    Pokazanych filtrem: %1").arg(s.shown);
    return text;
}

void paint_summary(QPainter& painter, const QRectF& area, const InspectionSummary& s, const SummaryHeading& heading) {
    // The page is laid out in units of a window about as wide as the summary
    // window, then scaled into `area`: the proportions of the screen's
    // charts, whatever the page's resolution.
    constexpr double kW = 900, kGap = 16, kTotalsH = 56;
    constexpr double kColW = (kW - kGap) / 2;
    constexpr std::array<double, 3> kRowH{290, 330, 520};
    const double height = kTotalsH + kGap + kRowH[0] + kRowH[1] + kRowH[2] + 2 * kGap;
    if (area.width() <= 0 || area.height() <= 0) return;
    const double scale = std::min(area.width() / kW, area.height() / height);

    QGraphicsScene scene;
    const std::array<QChart*, 6> charts{
        summary_priority_chart(s, SummaryLook::Paper), summary_class_chart(s, SummaryLook::Paper),
        summary_defect_chart(s, SummaryLook::Paper),   summary_status_chart(s, SummaryLook::Paper),
        summary_histogram_chart(s, SummaryLook::Paper), summary_table_chart(s, SummaryLook::Paper)};
    double y = kTotalsH + kGap;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const std::size_t row = i / 2;
        scene.addItem(charts[i]);  // the scene owns it from here
        charts[i]->setGeometry(QRectF((i % 2) * (kColW + kGap), y, kColW, kRowH[row]));
        if (i % 2) y += kRowH[row] + kGap;
    }
    // The charts lay themselves out on a posted request; the page is painted
    // now, so the layout is done now.
    for (QChart* chart : charts) {
        if (chart->layout()) chart->layout()->activate();
    }
    const QRectF scene_rect(0, 0, kW, height);

    painter.save();
    painter.translate(area.topLeft());
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(kPaperInk);
    painter.setFont(pixel_font(painter.font(), 13));
    QTextOption wrap(Qt::AlignLeft | Qt::AlignTop);
    wrap.setWrapMode(QTextOption::WordWrap);
    painter.drawText(QRectF(0, 0, kW, kTotalsH), summary_totals_text(s, heading), wrap);
    scene.render(&painter, scene_rect, scene_rect);
    painter.restore();
}

}  // namespace heliodex
