#include "summary_window.h"

#include "errors.h"
#include "panel_rules.h"
#include "paths.h"
#include "qt_text.h"
#include "severity_qt.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace heliodex {

namespace {

const QColor kBackground(0x11, 0x1d, 0x27);
const QColor kBar(0x4f, 0x8f, 0xb8);

QString qs(const std::string& s) { return qt_display_text(s); }

QColor hex(std::string_view s) { return QColor::fromString(QLatin1StringView(s.data(), qsizetype(s.size()))); }

// A fresh chart in `view` (the previous one is deleted): dark, no legend,
// no animation.
QChart* new_chart(QChartView* view, const QString& title) {
    auto* chart = new QChart;
    chart->setTheme(QChart::ChartThemeDark);
    chart->setBackgroundBrush(kBackground);
    chart->setTitle(title);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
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

// Attaches the axes: categories along the bars, counts across them.
QBarCategoryAxis* add_axes(QChart* chart, QAbstractBarSeries* series, const QStringList& categories,
                           std::size_t largest, bool horizontal) {
    chart->addSeries(series);
    auto* cats = new QBarCategoryAxis;
    cats->append(categories);
    QValueAxis* counts = count_axis(largest);
    chart->addAxis(cats, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(counts, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(cats);
    series->attachAxis(counts);
    return cats;
}

QChartView* make_view(QWidget* parent) {
    auto* view = new QChartView(parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(460, 300);
    view->setStyleSheet(QStringLiteral("background:#111d27;border:1px solid #2d4050;border-radius:8px;"));
    return view;
}

}  // namespace

QString summary_status_label(const std::string& status) {
    return status.empty() ? QStringLiteral("(bez statusu)") : qs(status);
}

SummaryWindow::SummaryWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Podsumowanie inspekcji"));
    setObjectName(QStringLiteral("inspectionSummary"));
    resize(1080, 900);
    auto* root = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    totals = new QLabel(this);
    totals->setTextFormat(Qt::PlainText);
    totals->setWordWrap(true);
    totals->setStyleSheet(QStringLiteral("font-size:13px;color:#d8e2e9;"));
    head->addWidget(totals, 1);
    save_button = new QPushButton(QStringLiteral("Zapisz jako PNG"), this);
    head->addWidget(save_button, 0, Qt::AlignTop);
    root->addLayout(head);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("summaryCharts"));
    content_->setStyleSheet(QStringLiteral("QWidget#summaryCharts{background:#0c151d;}"));
    auto* grid = new QGridLayout(content_);
    grid->setSpacing(10);
    priority_chart = make_view(content_);
    class_chart = make_view(content_);
    defect_chart = make_view(content_);
    status_chart = make_view(content_);
    histogram_chart = make_view(content_);
    table_chart = make_view(content_);
    table_chart->setMinimumHeight(560);
    defect_chart->setMinimumHeight(360);
    status_chart->setMinimumHeight(360);
    grid->addWidget(priority_chart, 0, 0);
    grid->addWidget(class_chart, 0, 1);
    grid->addWidget(defect_chart, 1, 0);
    grid->addWidget(status_chart, 1, 1);
    grid->addWidget(histogram_chart, 2, 0);
    grid->addWidget(table_chart, 2, 1);
    scroll->setWidget(content_);
    root->addWidget(scroll, 1);
    connect(save_button, &QPushButton::clicked, this, &SummaryWindow::saveRequested);
}

void SummaryWindow::show_summary(const InspectionSummary& summary, const SummaryHeading& heading) {
    summary_ = summary;
    const double share = summary.panels ? 100.0 * double(summary.defects) / double(summary.panels) : 0.0;
    QString text = QStringLiteral("Obiekt: %1    •    Data: %2    •    Nasłonecznienie: %3\n")
                       .arg(heading.site.isEmpty() ? QStringLiteral("-") : heading.site,
                            heading.date.isEmpty() ? QStringLiteral("-") : heading.date,
                            heading.irradiance.isEmpty() ? QStringLiteral("brak w raporcie") : heading.irradiance);
    text += QStringLiteral("Paneli: %1    •    Uszkodzonych: %2 (%3 %)")
                .arg(summary.panels)
                .arg(summary.defects)
                .arg(QString::number(share, 'f', 1));
    if (summary.shown != summary.defects) text += QStringLiteral("    •    Pokazanych filtrem: %1").arg(summary.shown);
    totals->setText(text);
    fill_priorities();
    fill_classes();
    fill_defects();
    fill_statuses();
    fill_histogram();
    fill_tables();
}

void SummaryWindow::fill_priorities() {
    QChart* chart = new_chart(priority_chart, QStringLiteral("Usterki według priorytetu"));
    // One set per priority, each with its own bar: the bars take the
    // priority colours and a click says which priority it was.
    auto* series = new QStackedBarSeries;
    const QStringList cats{"P0", "P1", "P2", "P3", "P4", QStringLiteral("brak")};
    std::size_t largest = 0;
    for (int i = 0; i < 6; ++i) {
        auto* set = new QBarSet(cats[i]);
        for (int k = 0; k < 6; ++k) *set << (k == i ? double(summary_.by_priority[std::size_t(i)]) : 0.0);
        set->setColor(hex(i < 5 ? PRIORITY_COLORS[std::size_t(i)].second : UNKNOWN_PRIORITY_COLOR));
        set->setBorderColor(Qt::transparent);
        largest = std::max(largest, summary_.by_priority[std::size_t(i)]);
        if (i < 5) connect(set, &QBarSet::clicked, this, [this, i] { emit priorityClicked(i); });
        series->append(set);
    }
    add_axes(chart, series, cats, largest, false);
}

void SummaryWindow::fill_classes() {
    QChart* chart = new_chart(class_chart, QStringLiteral("Usterki według klasy ΔTn"));
    auto* series = new QStackedBarSeries;
    QStringList cats;
    // Short names under the bars: "pilna naprawa" would not fit a bar's width.
    for (SeverityClass c : SEVERITY_CLASSES) {
        cats << (c == SeverityClass::Urgent ? QStringLiteral("pilna")
                 : c == SeverityClass::Plan ? QStringLiteral("planowa")
                                            : severity_qtext(severity_class_name(c)));
    }
    std::size_t largest = 0;
    for (int i = 0; i < int(SEVERITY_CLASSES.size()); ++i) {
        const SeverityClass c = SEVERITY_CLASSES[std::size_t(i)];
        const std::size_t n = summary_.by_class[std::size_t(int(c) + 1)];
        auto* set = new QBarSet(cats[i]);
        for (int k = 0; k < cats.size(); ++k) *set << (k == i ? double(n) : 0.0);
        set->setColor(severity_qcolor(c));
        set->setBorderColor(Qt::transparent);
        largest = std::max(largest, n);
        connect(set, &QBarSet::clicked, this, [this, c] { emit severityClicked(int(c)); });
        series->append(set);
    }
    QBarCategoryAxis* axis = add_axes(chart, series, cats, largest, false);
    QFont small = axis->labelsFont();
    small.setPixelSize(11);
    axis->setLabelsFont(small);
}

void SummaryWindow::fill_defects() {
    QChart* chart = new_chart(defect_chart, QStringLiteral("Usterki według rodzaju defektu"));
    // Largest at the top: a horizontal chart lists its categories upwards.
    QStringList cats;
    QList<qreal> values;
    std::size_t largest = summary_.other_defects;
    if (summary_.other_defects) {
        cats << QStringLiteral("inne");
        values << double(summary_.other_defects);
    }
    for (auto it = summary_.by_defect.rbegin(); it != summary_.by_defect.rend(); ++it) {
        cats << qs(it->first);
        values << double(it->second);
        largest = std::max(largest, it->second);
    }
    auto* set = new QBarSet(QStringLiteral("Usterki"));
    set->append(values);
    set->setColor(kBar);
    const bool has_other = summary_.other_defects > 0;
    connect(set, &QBarSet::clicked, this, [this, has_other](int index) {
        if (has_other && index == 0) return;  // "inne" is no one defect
        const int from_top = int(summary_.by_defect.size()) - 1 - (index - (has_other ? 1 : 0));
        if (from_top >= 0 && from_top < int(summary_.by_defect.size())) {
            emit defectClicked(qt_text(summary_.by_defect[std::size_t(from_top)].first));
        }
    });
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    add_axes(chart, series, cats, largest, true);
}

void SummaryWindow::fill_statuses() {
    QChart* chart = new_chart(status_chart, QStringLiteral("Usterki według statusu serwisu"));
    QStringList cats;
    QList<qreal> values;
    std::size_t largest = 0;
    for (auto it = summary_.by_status.rbegin(); it != summary_.by_status.rend(); ++it) {
        cats << summary_status_label(it->first);
        values << double(it->second);
        largest = std::max(largest, it->second);
    }
    auto* set = new QBarSet(QStringLiteral("Usterki"));
    set->append(values);
    set->setColor(QColor(0xe4, 0x83, 0x28));
    connect(set, &QBarSet::clicked, this, [this](int index) {
        const int from_top = int(summary_.by_status.size()) - 1 - index;
        if (from_top >= 0 && from_top < int(summary_.by_status.size())) {
            emit statusClicked(qt_text(summary_.by_status[std::size_t(from_top)].first));
        }
    });
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    add_axes(chart, series, cats, largest, true);
}

void SummaryWindow::fill_histogram() {
    const SummaryHistogram& h = summary_.histogram;
    QString title = h.normalized ? QStringLiteral("Rozkład ΔTn usterek [°C]") : QStringLiteral("Rozkład ΔT usterek [°C]");
    if (h.without_value) title += QStringLiteral(" — bez wartości: %1").arg(h.without_value);
    QChart* chart = new_chart(histogram_chart, title);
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
    add_axes(chart, series, cats, largest, false);
}

void SummaryWindow::fill_tables() {
    QChart* chart = new_chart(table_chart, QStringLiteral("Stoły z największą liczbą usterek"));
    QStringList cats;
    QList<qreal> values;
    std::size_t largest = 0;
    for (auto it = summary_.top_tables.rbegin(); it != summary_.top_tables.rend(); ++it) {
        cats << (it->first.empty() ? QStringLiteral("(bez stołu)") : qs(it->first));
        values << double(it->second);
        largest = std::max(largest, it->second);
    }
    auto* set = new QBarSet(QStringLiteral("Usterki"));
    set->append(values);
    set->setColor(kBar);
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    // Twenty names one above the other: the axis cuts a name that is taller
    // than its row, so they take a smaller font.
    QBarCategoryAxis* axis = add_axes(chart, series, cats, largest, true);
    QFont small = axis->labelsFont();
    small.setPixelSize(10);
    axis->setLabelsFont(small);
}

QImage SummaryWindow::picture() const {
    QImage image(content_->size() + QSize(0, totals->height() + 12), QImage::Format_ARGB32);
    image.fill(QColor(0x0c, 0x15, 0x1d));
    QPainter p(&image);
    totals->render(&p, QPoint(8, 6));
    content_->render(&p, QPoint(0, totals->height() + 12));
    p.end();
    return image;
}

void SummaryWindow::save_png(const std::filesystem::path& out) const {
    QSaveFile file(qt_text(path_to_utf8(out)));
    const QString name = qt_text(path_to_utf8(out.filename()));
    if (!file.open(QIODevice::WriteOnly) || !picture().save(&file, "PNG")) {
        file.cancelWriting();
        throw FileError("Nie można zapisać pliku " + name.toStdString() + ": " + file.errorString().toStdString());
    }
    if (!file.commit()) {
        throw FileError("Nie można zapisać pliku " + name.toStdString() + ": " + file.errorString().toStdString());
    }
}

}  // namespace heliodex
