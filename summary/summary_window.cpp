/*
 * Builds the summary dialog, fills its six chart views from one stored summary and renders them
 * into a picture or a PNG file. The constructor lays out the empty views. show_summary then copies
 * the summary, sets the totals text and replaces the charts, whose click handlers turn a bar's
 * index into a signal. picture paints the totals and the chart area as they are laid out at that
 * moment, and save_png writes that picture, so show_summary has to come first for either to hold
 * figures.
 */
#include "summary_window.h"

#include "errors.h"
#include "paths.h"
#include "qt_text.h"

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>

namespace heliodex {

namespace {

// Puts `chart` into `view`; the chart shown before is deleted.
void set_chart(QChartView* view, QChart* chart) {
    // setChart hands ownership of the previous chart back to the caller, so the pointer is taken
    // first and deleted once the view has let go of it. The first call frees the empty chart that
    // a new QChartView starts with.
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
}

QChartView* make_view(QWidget* parent) {
    auto* view = new QChartView(parent);
    view->setRenderHint(QPainter::Antialiasing);
    // The minimum makes the chart area scroll once the window is too small, instead of squeezing
    // the bars.
    view->setMinimumSize(460, 300);
    view->setStyleSheet(QStringLiteral("background:#111d27;border:1px solid #2d4050;border-radius:8px;"));
    return view;
}

}  // namespace

SummaryWindow::SummaryWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Podsumowanie inspekcji"));
    setObjectName(QStringLiteral("inspectionSummary"));
    resize(1080, 900);
    auto* root = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    totals = new QLabel(this);
    // Plain text keeps markup characters in a site name literal.
    totals->setTextFormat(Qt::PlainText);
    totals->setWordWrap(true);
    totals->setStyleSheet(QStringLiteral("font-size:13px;color:#d8e2e9;"));
    head->addWidget(totals, 1);
    save_button = new QPushButton(QStringLiteral("Zapisz jako PNG"), this);
    head->addWidget(save_button, 0, Qt::AlignTop);
    root->addLayout(head);

    auto* scroll = new QScrollArea(this);
    // The content grows with the viewport but stops shrinking at the views' minimum sizes. The
    // rows need 300 + 360 + 560 plus two gaps of 10, so 1240 pixels before margins, which is more
    // than the window's 900 and scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("summaryCharts"));
    // The selector by object name keeps this background off the chart views inside, which have
    // their own style.
    content_->setStyleSheet(QStringLiteral("QWidget#summaryCharts{background:#0c151d;}"));
    auto* grid = new QGridLayout(content_);
    grid->setSpacing(10);
    priority_chart = make_view(content_);
    class_chart = make_view(content_);
    defect_chart = make_view(content_);
    status_chart = make_view(content_);
    histogram_chart = make_view(content_);
    table_chart = make_view(content_);
    // Replaces the 300 from make_view. A grid row is as high as its tallest cell, so the histogram
    // beside the table gets this height too.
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
    // Copied before the charts are built: the handlers below run long after this call and look
    // their index up in summary_, so it must be the same summary the bars came from.
    summary_ = summary;
    totals->setText(summary_totals_text(summary, heading));
    constexpr SummaryLook look = SummaryLook::Screen;
    set_chart(priority_chart, summary_priority_chart(summary_, look, [this](int p) {
                  if (p >= 0 && p <= 4) emit priorityClicked(p);  // "brak" is no filter of the list
              }));
    set_chart(class_chart, summary_class_chart(summary_, look, [this](int c) { emit severityClicked(c); }));
    set_chart(defect_chart, summary_defect_chart(summary_, look, [this](int i) {
                  // "inne" (-1) is no one defect
                  if (i >= 0 && i < int(summary_.by_defect.size())) {
                      emit defectClicked(qt_text(summary_.by_defect[std::size_t(i)].first));
                  }
              }));
    set_chart(status_chart, summary_status_chart(summary_, look, [this](int i) {
                  if (i >= 0 && i < int(summary_.by_status.size())) {
                      emit statusClicked(qt_text(summary_.by_status[std::size_t(i)].first));
                  }
              }));
    set_chart(histogram_chart, summary_histogram_chart(summary_, look));
    set_chart(table_chart, summary_table_chart(summary_, look));
}

QImage SummaryWindow::picture() const {
    // The size is that of the whole chart area, including what is scrolled out of view. With
    // totals 40 high and content of 1060 x 1260, the image is 1060 x 1312: the totals start at 6
    // and the charts at 52.
    QImage image(content_->size() + QSize(0, totals->height() + 12), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. The fill also matches the chart area's background, so
    // the totals strip blends in.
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
    // If the file cannot be opened, the picture is not rendered at all.
    if (!file.open(QIODevice::WriteOnly) || !picture().save(&file, "PNG")) {
        file.cancelWriting();
        throw FileError("Nie można zapisać pliku " + name.toStdString() + ": " + file.errorString().toStdString());
    }
    // The data goes to a temporary file until commit renames it over the target, so a failure up
    // to here leaves an earlier picture untouched.
    if (!file.commit()) {
        throw FileError("Nie można zapisać pliku " + name.toStdString() + ": " + file.errorString().toStdString());
    }
}

}  // namespace heliodex
