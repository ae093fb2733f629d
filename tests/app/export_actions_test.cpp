/*
 * Runs the two export actions, for the defect list and for the work order, against a main window
 * and checks what lands on disk. A typical test loads a package, sets the file name with which the
 * save dialog will be answered, calls the action, then reads back the written file and the status
 * bar message. The answer has to be set before the action is called, because the dialog is met
 * during that call. Work orders are judged by the PDF's page count, its text and the places of its
 * words, so these tests also need the external pdfinfo program.
 */
#include "app_fixtures.h"
#include "export_actions.h"
#include "map2d_view.h"
#include "modal_watcher.h"
#include "pdf_text.h"
#include "sample_package.h"

#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace heliodex;
using namespace heliodex::test;

namespace {

class ExportActions : public ::testing::Test {
protected:
    // The settings are removed before the window is built, so that it cannot start with values
    // left by an earlier test.
    void SetUp() override {
        remove_settings();
        window = make_window(packages.path());
    }
    void open() { window->load_report_path(write_package(packages, good_package(), "a.solpak")); }
    // The path is captured by value because the answer runs later, when this call has already
    // returned.
    void answer_file(const QString& path) {
        watcher.set_answer([=](QWidget* w) { choose_file(w, path); });
    }
    // A file that cannot be opened reads as empty, so a missing export fails the caller's check of
    // the first bytes.
    QByteArray read(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Members are destroyed in reverse order, so both folders outlive the window that works with
    // files in them.
    QTemporaryDir packages, out;
    ModalWatcher watcher;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(ExportActions, WithoutAReportNothingIsAskedButTheReason) {
    for (auto action : {&export_defects, &export_work_order}) {
        // Clearing per round makes the count of one box below belong to this action alone.
        watcher.clear();
        action(*window);
        ASSERT_EQ(watcher.seen().size(), 1);
        EXPECT_EQ(watcher.seen()[0].text, QStringLiteral("Najpierw otwórz raport (.solpak)."));
        EXPECT_EQ(watcher.seen()[0].class_name, QStringLiteral("QMessageBox"));
    }
}

TEST_F(ExportActions, SpreadsheetByDefaultCsvByItsSuffix) {
    open();
    // The name has no suffix, and the file is looked for below with .xlsx added.
    answer_file(out.filePath("usterki"));
    export_defects(*window);
    const QByteArray xlsx = read(out.filePath("usterki.xlsx"));
    EXPECT_TRUE(xlsx.startsWith("PK\x03\x04"));  // a ZIP archive
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Zapisano usterki (5): usterki.xlsx"));

    answer_file(out.filePath("usterki.csv"));
    export_defects(*window);
    const QByteArray bytes = read(out.filePath("usterki.csv"));
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFPanel;"));  // UTF-8 with a byte-order mark
    const QString csv = QString::fromUtf8(bytes);
    // The text after the last line break is an empty piece; dropping it leaves the header and five
    // rows, six in all.
    const QStringList lines = csv.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);  // header and the five defects, in list order
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Panel;Stół;Rząd;Kolumna;Priorytet;Defekt")));
    // The semicolon closes the first field, so "A;" cannot match a longer panel id that merely
    // begins with A.
    const char* ids[] = {"N;", "A;", "B;", "C;", "Z;"};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(lines[i + 1].startsWith(ids[i])) << lines[i + 1].toStdString();
}

TEST_F(ExportActions, AFailedWriteIsReportedAndLeavesNoFile) {
    open();
    // The folder "brak" is not created, so the file cannot be opened for writing there.
    answer_file(out.filePath("brak/usterki.xlsx"));
    export_defects(*window);
    bool reported = false;
    for (const SeenBox& b : watcher.seen()) {
        if (b.title == QStringLiteral("Eksport usterek")) {
            reported = b.text.startsWith(QStringLiteral("Nie można zapisać pliku usterki.xlsx"));
        }
    }
    EXPECT_TRUE(reported);
    EXPECT_FALSE(QFile::exists(out.filePath("brak/usterki.xlsx")));
}

TEST_F(ExportActions, WorkOrderOfTheShownDefects) {
    open();
    answer_file(out.filePath("zlecenie"));
    export_work_order(*window);
    const QString pdf = out.filePath("zlecenie.pdf");
    ASSERT_TRUE(read(pdf).startsWith("%PDF"));
    QProcess info;
    info.start("pdfinfo", {pdf});
    // This is false if pdfinfo is not installed or needs more than a minute.
    ASSERT_TRUE(info.waitForFinished(60000));
    const auto pages = QRegularExpression(R"(Pages:\s+(\d+))").match(QString::fromUtf8(info.readAllStandardOutput()));
    ASSERT_TRUE(pages.hasMatch());
    EXPECT_EQ(pages.captured(1).toInt(), 5);  // title, summary, map, 5 defects in two pages
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QStringLiteral("Zapisano zlecenie serwisowe (stron: 5): zlecenie.pdf"));
    // The summary of the same five defects, after the title page.
    const QString summary = pdf_text(pdf, 2, 2);
    for (const char* s : {"Podsumowanie inspekcji", "Usterki według priorytetu", "Uszkodzonych: 5"}) {
        EXPECT_TRUE(summary.contains(QString::fromUtf8(s))) << s << "\n" << summary.toStdString();
    }
    EXPECT_TRUE(pdf_text(pdf, 3, 3).contains(QStringLiteral("Mapa usterek")));
}

// The map page of the work order labels the tables as the map does: each
// table's text once, and the labels where the map puts them, the page's
// places being the map's under one scale and shift.
TEST_F(ExportActions, WorkOrderMapCarriesTheTableLabelsOfTheMap) {
    tools::SampleOptions options;  // six tables of two rows
    options.with_model = false;
    const QString package = packages.filePath("farma.solpak");
    tools::write_sample_package(std::filesystem::path(package.toStdString()), options);
    window->load_report_path(package);
    const std::vector<MapLabel> labels = window->map2d->labels(LabelLayer::Tables);
    ASSERT_EQ(labels.size(), 6u);
    answer_file(out.filePath("zlecenie.pdf"));
    export_work_order(*window);
    const QString pdf = out.filePath("zlecenie.pdf");
    const std::vector<PdfWord> words = pdf_words(pdf, 3);
    ASSERT_TRUE(std::any_of(words.begin(), words.end(), [](const PdfWord& w) { return w.text == "Mapa"; }));

    std::vector<QPointF> on_map, on_page;
    for (const MapLabel& label : labels) {
        std::vector<QPointF> found;
        for (const PdfWord& w : words) {
            // The corner of the word's box need not be the same point as text_pos: an equal offset
            // for all labels goes into the fitted shift.
            if (w.text == label.text) found.push_back(w.box.topLeft());
        }
        ASSERT_EQ(found.size(), 1u) << label.text.toStdString();
        on_map.push_back(label.text_pos);
        on_page.push_back(found[0]);
    }
    // Least squares, x and y apart: page = shift + scale × map.
    auto fit = [&](auto coord) {
        double mm = 0, mp = 0;
        for (std::size_t i = 0; i < on_map.size(); ++i) {
            mm += coord(on_map[i]);
            mp += coord(on_page[i]);
        }
        mm /= double(on_map.size());
        mp /= double(on_map.size());
        double cov = 0, var = 0;
        for (std::size_t i = 0; i < on_map.size(); ++i) {
            cov += (coord(on_map[i]) - mm) * (coord(on_page[i]) - mp);
            var += (coord(on_map[i]) - mm) * (coord(on_map[i]) - mm);
        }
        // The labels must differ in this coordinate: with var at zero the scale is not a number,
        // and the checks of the scale fail.
        const double scale = cov / var, shift = mp - scale * mm;
        double worst = 0;
        for (std::size_t i = 0; i < on_map.size(); ++i) {
            worst = std::max(worst, std::abs(shift + scale * coord(on_map[i]) - coord(on_page[i])));
        }
        return std::pair{scale, worst};
    };
    const auto [sx, worst_x] = fit([](const QPointF& p) { return p.x(); });
    const auto [sy, worst_y] = fit([](const QPointF& p) { return p.y(); });
    EXPECT_GT(sx, 0);
    // A mirrored axis would give a ratio near -1, so it fails here too.
    EXPECT_NEAR(sy / sx, 1.0, 0.02);  // one scale: the map is not stretched
    EXPECT_LT(worst_x, 1.0);          // points of the page
    EXPECT_LT(worst_y, 1.0);
}
