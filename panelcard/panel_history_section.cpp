/*
 * Renders one module's inspection history as rich-text rows, a line of words about the defect and
 * a ΔT/Tmax chart. show_history is the main way in: it sends a view with too few rows to
 * show_message, otherwise it fills the labels and words and passes the same view on to show_chart.
 * Row labels and the chart view are made on demand and kept for the next module, while the QChart
 * inside the view is built anew each time there are values to plot. The section starts hidden, and
 * both public functions end by showing it.
 */
#include "panel_history_section.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace heliodex {

namespace {

// Set as both minimum and maximum height of the chart view, so the layout can neither stretch nor
// squeeze it.
constexpr int kChartHeight = 170;

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// A row's text: the package's texts are escaped, never taken as markup.
QString row_html(const PanelHistoryRowView& r) {
    const QString mark = r.open ? QStringLiteral("▶ ") : QString();
    const QString weight = r.open ? QStringLiteral("700") : QStringLiteral("400");
    // All nine texts go in through one arg() call, which fills the markers in a single pass. With
    // chained calls a "%1" inside a defect text would be taken for another marker.
    return QStringLiteral("<div style='font-weight:%1'>%2%3 &nbsp;<span style='color:%4;font-weight:700'>%5</span>"
                          " &nbsp;ΔT: %6%7</div><div style='color:#aebdca;font-size:10px'>%8 • %9</div>")
        .arg(weight, mark, escaped(r.date), r.priority_colour.name(), escaped(r.priority), escaped(r.dt_text),
             r.open ? QStringLiteral(" <span style='color:#d9822b'>(otwarta)</span>") : QString(), escaped(r.defect),
             escaped(r.status));
}

// Midday of a date, so that a time zone never moves it to the day before.
std::optional<qint64> date_ms(const QString& date) {
    // Only the first ten characters are read, so "2024-05-03T10:20" counts as 2024-05-03. Text
    // that gives no valid date returns nullopt, and show_chart leaves that row out.
    const QDate d = QDate::fromString(date.left(10), Qt::ISODate);
    if (!d.isValid()) return std::nullopt;
    return QDateTime(d, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
}

}  // namespace

PanelHistorySection::PanelHistorySection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("panelHistory"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 4, 0, 0);
    layout_->setSpacing(4);
    title = new QLabel(QStringLiteral("HISTORIA"));
    title->setStyleSheet(QStringLiteral("font-size:10px;font-weight:700;color:#90a4b4;"));
    // The labels are created without a parent; adding them to the layout makes the section their
    // parent and owner.
    layout_->addWidget(title);
    message = new QLabel;
    message->setWordWrap(true);
    message->setTextFormat(Qt::PlainText);
    message->setStyleSheet(QStringLiteral("color:#aebdca;"));
    layout_->addWidget(message);
    rows_box = new QWidget;
    rows_box->setStyleSheet(QStringLiteral("background:#111d27;border:1px solid #334a5b;border-radius:8px;"));
    rows_layout_ = new QVBoxLayout(rows_box);
    rows_layout_->setContentsMargins(8, 6, 8, 6);
    rows_layout_->setSpacing(4);
    layout_->addWidget(rows_box);
    words = new QLabel;
    words->setWordWrap(true);
    words->setTextFormat(Qt::PlainText);
    words->setStyleSheet(QStringLiteral("color:#f2c48d;"));
    layout_->addWidget(words);
    rows_box->hide();
    words->hide();
    hide();
}

void PanelHistorySection::show_message(const QString& text) {
    message->setText(text);
    message->show();
    rows_box->hide();
    words->hide();
    // The chart view does not exist until show_chart has had values to draw, hence the null test.
    if (chart) chart->hide();
    show();
}

void PanelHistorySection::show_history(const PanelHistoryView& view) {
    // A single row is just one inspection with nothing to compare it with, so zero or one row
    // gives the message.
    if (view.rows.size() < 2) {
        show_message(NO_EARLIER_INSPECTIONS);
        return;
    }
    message->hide();
    // Labels are kept and reused: selecting modules one after another only
    // changes their texts.
    while (row_labels.size() < view.rows.size()) {
        auto* label = new QLabel;
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        // The style sheet of rows_box has no selector and so reaches its children too; border:none
        // keeps its frame from being drawn around each row.
        label->setStyleSheet(QStringLiteral("border:none;color:#d8e2e9;"));
        rows_layout_->addWidget(label);
        row_labels.push_back(label);
    }
    // The loop runs over the labels, not the rows: after a module with five rows, one with three
    // leaves labels 3 and 4 over, and these must be hidden or they would show the former module's
    // text.
    for (size_t i = 0; i < row_labels.size(); ++i) {
        QLabel* label = row_labels[i];
        if (i >= view.rows.size()) {
            label->hide();
            continue;
        }
        label->setText(row_html(view.rows[i]));
        // The empty text matters: a reused label may still carry the tooltip of an earlier open
        // row.
        label->setToolTip(view.rows[i].open ? QStringLiteral("Otwarty raport") : QString());
        label->show();
    }
    rows_box->show();
    QStringList lines;
    if (view.first_found) lines << QStringLiteral("Usterka — pierwsze wykrycie: ") + *view.first_found;
    if (view.not_seen_since) lines << QStringLiteral("Usterka — nie wykryto od: ") + *view.not_seen_since;
    words->setText(lines.join(QLatin1Char('\n')));
    words->setVisible(!lines.isEmpty());
    show_chart(view);
    show();
}

// Collects the points and their ranges first and builds a chart only if there is something to
// plot. The rows and words set by show_history do not depend on the outcome.
void PanelHistorySection::show_chart(const PanelHistoryView& view) {
    auto* dt = new QLineSeries;
    dt->setName(QStringLiteral("ΔT"));
    auto* tmax = new QLineSeries;
    tmax->setName(QStringLiteral("Tmax"));
    double lo = 0, hi = 0;
    bool any = false;
    qint64 first = 0, last = 0;
    bool any_date = false;
    // Oldest first, as a time axis runs.
    for (auto it = view.rows.rbegin(); it != view.rows.rend(); ++it) {
        const auto ms = date_ms(it->date);
        if (!ms) continue;
        // The date range takes in each row with a readable date, even one without temperatures, so
        // the axis also spans inspections that have no point.
        first = any_date ? std::min(first, *ms) : *ms;
        last = any_date ? std::max(last, *ms) : *ms;
        any_date = true;
        for (auto [series, value] : {std::pair{dt, it->dt}, std::pair{tmax, it->tmax}}) {
            // Missing, NaN and infinite values get no point and stay out of lo and hi, which later
            // set the axis range.
            if (!value || !std::isfinite(*value)) continue;
            series->append(static_cast<qreal>(*ms), *value);
            // The first value seeds both bounds; otherwise the initial 0 would count as a
            // measurement.
            lo = any ? std::min(lo, *value) : *value;
            hi = any ? std::max(hi, *value) : *value;
            any = true;
        }
    }
    if (!any) {
        // The series belong to a chart only after addSeries, so on this early way out they must be
        // deleted by hand.
        delete dt;
        delete tmax;
        if (chart) chart->hide();
        return;
    }
    auto* c = new QChart;
    c->setBackgroundBrush(QColor(0x11, 0x1d, 0x27));
    c->setBackgroundRoundness(8);
    c->setMargins(QMargins(2, 2, 2, 2));
    c->legend()->setLabelColor(QColor(0xd8, 0xe2, 0xe9));
    c->legend()->setAlignment(Qt::AlignTop);
    dt->setColor(QColor(0xE5, 0x48, 0x4D));
    tmax->setColor(QColor(0xE8, 0xA3, 0x3D));
    c->addSeries(tmax);
    c->addSeries(dt);
    auto* x = new QDateTimeAxis;
    x->setFormat(QStringLiteral("MM.yyyy"));
    // Two rows give 2 ticks, three give 3, and four or more stay at 4 so the month labels have
    // room.
    x->setTickCount(std::clamp(static_cast<int>(view.rows.size()), 2, 4));
    // With one distinct date the axis would have no width, so it is widened by 15 days (86,400,000
    // ms each) on both sides.
    const qint64 pad = first == last ? 86'400'000LL * 15 : 0;
    x->setRange(QDateTime::fromMSecsSinceEpoch(first - pad, Qt::UTC),
                QDateTime::fromMSecsSinceEpoch(last + pad, Qt::UTC));
    auto* y = new QValueAxis;
    y->setTitleText(QStringLiteral("°C"));
    // The range always includes zero at the bottom and ends on multiples of 5, with at least one
    // degree of room on top: values from 12.5 to 61 give 0 to 65, since 62 / 5 rounds up to 13.
    // applyNiceNumbers may then adjust it.
    y->setRange(std::floor(std::min(0.0, lo) / 5) * 5, std::ceil((hi + 1) / 5) * 5);
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%.0f"));
    for (QAbstractAxis* a : {static_cast<QAbstractAxis*>(x), static_cast<QAbstractAxis*>(y)}) {
        a->setLabelsColor(QColor(0xae, 0xbd, 0xca));
        a->setTitleBrush(QColor(0xae, 0xbd, 0xca));
        a->setGridLineColor(QColor(0x2d, 0x40, 0x50));
        QFont f = a->labelsFont();
        f.setPointSizeF(7.5);
        a->setLabelsFont(f);
    }
    // Both axes have to be in the chart before a series can be attached to them in the loop below.
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    for (QLineSeries* s : {dt, tmax}) {
        s->attachAxis(x);
        s->attachAxis(y);
        s->setPointsVisible(true);
    }
    // The cast of a null chart gives null, so the first call creates the view and later calls find
    // it again.
    auto* view_widget = qobject_cast<QChartView*>(chart);
    if (!view_widget) {
        view_widget = new QChartView;
        view_widget->setObjectName(QStringLiteral("panelHistoryChart"));
        view_widget->setRenderHint(QPainter::Antialiasing);
        view_widget->setMinimumHeight(kChartHeight);
        view_widget->setMaximumHeight(kChartHeight);
        view_widget->setStyleSheet(QStringLiteral("background:transparent;border:none;"));
        layout_->insertWidget(layout_->indexOf(words) + 1, view_widget);
        chart = view_widget;
    }
    // setChart takes over the new chart and hands the previous one back to the caller, so it is
    // deleted here, after the view has let go of it.
    QChart* old = view_widget->chart();
    view_widget->setChart(c);
    delete old;
    chart->show();
}

}  // namespace heliodex
