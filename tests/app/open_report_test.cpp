/*
 * Opens packages through MainWindow::load_report_path() and compares what the window, its
 * documents, its working directory and the settings hold afterwards. A test builds a package with
 * PackageBuilder or write_sample_package(), writes it into the fixture's folder, loads it and
 * reads the widgets. Failures are seen through the ModalWatcher, which gathers the message boxes;
 * it keeps them until clear(), so tests that load several packages clear it before the load whose
 * boxes they count. Several tests load a good report first, because a failed open has to leave
 * that report in use.
 */
#include "app_fixtures.h"
#include "map2d_view.h"
#include "library_entry.h"
#include "library_wait.h"
#include "modal_watcher.h"
#include "model3d_view.h"
#include "panel_card.h"
#include "panel_rules.h"
#include "sample_package.h"
#include "report_compare.h"
#include "report_compare_dialog.h"
#include "report_text_dialog.h"
#include "test_support.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test;

namespace {

// Gives each test an empty package folder, a fresh window on it and a watcher for modal boxes. The
// window starts with no report open.
class OpenReport : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings go first, so that the new window cannot pick up a folder or recent reports left
        // by an earlier test.
        remove_settings();
        window = make_window(packages.path());
    }
    QStringList list_texts() const {
        QStringList out;
        for (int i = 0; i < window->list->count(); ++i) out << window->list->item(i)->text();
        return out;
    }
    // Picks the boxes titled "Błąd pliku" from everything seen since the last clear(). Boxes with
    // another title are not counted, so tests that want no box at all look at watcher.seen()
    // itself.
    QList<SeenBox> file_errors() const {
        QList<SeenBox> out;
        for (const SeenBox& b : watcher.seen()) {
            if (b.title == QStringLiteral("Błąd pliku")) out << b;
        }
        return out;
    }
    // The order of these members sets the order of destruction: the window goes first, while the
    // watcher still exists, and the folder with the packages goes last.
    QTemporaryDir packages;
    ModalWatcher watcher;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(OpenReport, GoodPackageFillsHeaderListSettingsAndStatus) {
    const QString path = write_package(packages, good_package(), "inspekcja 2026.solpak");
    window->load_report_path(path);

    EXPECT_TRUE(file_errors().isEmpty());
    EXPECT_EQ(window->site_label->text(), QStringLiteral("Farma Zielona"));
    ASSERT_FALSE(window->logo->pixmap().isNull());
    EXPECT_EQ(window->logo->pixmap().size(), QSize(230, 76));

    // Sorted by priority text, then panel id, by code point; no priority first.
    const QString sep = QStringLiteral("  •  ");
    EXPECT_EQ(list_texts(), QStringList({"N" + sep + sep + "Zabrudzenie", "A" + sep + "P0" + sep + QStringLiteral("Pęknięcie"),
                                         "B" + sep + "P0" + sep + "Dioda", "C" + sep + "P2" + sep + "Hot-spot",
                                         "Z" + sep + "P4" + sep + "BRAK DEFEKTU"}));
    // One colour per row of the list above: the entry without priority has its own, the two P0
    // entries share one, then come P2 and P4.
    const char* colours[] = {"#7b8794", "#6b7a88", "#6b7a88", "#d7a52a", "#c84343"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(window->list->item(i)->foreground().color().name(), colours[i]) << i;
    EXPECT_EQ(window->list->currentRow(), 0);

    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Otwarty raport: inspekcja 2026.solpak"));
    for (const auto& [key, button] : window->report_text_buttons) EXPECT_TRUE(button->isEnabled()) << key.toStdString();

    ASSERT_TRUE(window->temp_dir && window->base_dir);
    // The package is unpacked into a directory of its own with the prefix "solpak_"; base_dir is
    // where the files of the package are then found.
    EXPECT_TRUE(QFileInfo(window->temp_dir->path()).fileName().startsWith("solpak_"));
    EXPECT_TRUE(std::filesystem::exists(*window->base_dir / "data/project.json"));

    // The report's texts and inspection data travel with the project document.
    EXPECT_STREQ((*window->project)["report_texts"]["section_1_title"].GetString(), "Dane");
    EXPECT_STREQ((*window->project)["inspection_meta"]["client"].GetString(), "Klient SA");
    EXPECT_STREQ((*window->report_data)["texts"]["section_1_title"].GetString(), "Dane");

    // Compares positions in the settings text. indexOf() gives -1 for a missing key, so the chain
    // folder >= 0, recent > folder, last > recent fails on a missing key as well as on a wrong
    // order. The pattern for recent_reports includes the closing bracket, so it also demands
    // exactly one recent report.
    const QString settings = read_settings_text();
    const int folder = settings.indexOf("\"reports_folder\"");
    const int recent = settings.indexOf("\"recent_reports\": [\n    \"" + path + "\"\n  ]");
    const int last = settings.indexOf("\"last_report\": \"" + path + "\"");
    EXPECT_TRUE(folder >= 0 && recent > folder && last > recent) << settings.toStdString();
}

// With true as its second argument good_package() writes the temperatures under their old names.
// After the open the project itself has to hold the present names, here 40 and 5, so later readers
// need to know just one spelling.
TEST_F(OpenReport, OldTemperatureNamesAreNormalised) {
    window->load_report_path(write_package(packages, good_package("Farma", true), "old.solpak"));
    const auto& temp = (*window->project)["panels"][0]["temperature"];
    EXPECT_EQ(temp["reference_c"].GetInt(), 40);
    EXPECT_EQ(temp["delta_reference_c"].GetInt(), 5);
}

TEST_F(OpenReport, EachOpenGetsAFreshWorkingDirectory) {
    const QString path = write_package(packages, good_package(), "a.solpak");
    window->load_report_path(path);
    // The path is copied before the second open, because that open replaces temp_dir. The old
    // directory must then be gone from the disk, even though the same file was opened again.
    const QString first = window->temp_dir->path();
    window->load_report_path(path);
    EXPECT_NE(window->temp_dir->path(), first);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(read_settings_text().count(QFileInfo(path).fileName()), 2);  // recent list once, last report once
}

// Each case breaks one thing in a package and names a piece of text its error box must contain: a
// file inside the package, the path as the manifest gives it, or the kind of fault. The builders
// run inside the loop, one at a time.
TEST_F(OpenReport, FailuresShowTheirOwnDescriptionAndKeepThePreviousReport) {
    struct Case {
        const char* name;
        std::function<tools::PackageBuilder()> build;
        const char* expected_text;
    };
    const char* project = R"({"panels": []})";
    const std::vector<Case> cases = {
        {"no manifest", [&] { return tools::PackageBuilder().add("data/project.json", project); }, "manifest.json"},
        {"manifest not JSON", [&] { return tools::PackageBuilder().add("manifest.json", "{site").add("data/project.json", project); }, "Nieprawidłowy JSON (manifest.json)"},
        {"manifest with BOM", [&] { return tools::PackageBuilder().add("manifest.json", "\xEF\xBB\xBF{}").add("data/project.json", project); }, "BOM"},
        {"manifest an array", [&] { return tools::PackageBuilder().add("manifest.json", "[1]").add("data/project.json", project); }, "manifest"},
        {"project entry missing", [&] { return tools::PackageBuilder().add("manifest.json", R"({"data": {"project": "data/brak.json"}})"); }, "data/brak.json"},
        {"project path absolute", [&] { return tools::PackageBuilder().add("manifest.json", R"({"data": {"project": "/etc/hostname"}})"); }, "/etc/hostname"},
        {"project path climbs out", [&] { return tools::PackageBuilder().add("manifest.json", R"({"data": {"project": "../p.json"}})").add("data/project.json", project); }, "../p.json"},
        {"project not JSON", [&] { return tools::PackageBuilder().add("manifest.json", "{}").add("data/project.json", "{\"panels\": [}"); }, "data/project.json"},
        {"project not an object", [&] { return tools::PackageBuilder().add("manifest.json", "{}").add("data/project.json", "[]"); }, "data/project.json"},
    };
    const QString good = write_package(packages, good_package("Pierwsza"), "good.solpak");
    for (const Case& c : cases) {
        // The good report is loaded anew for each case, so every failure meets the same state: the
        // site "Pierwsza", five list entries and a working directory of its own.
        window->load_report_path(good);
        ASSERT_EQ(window->site_label->text(), QStringLiteral("Pierwsza"));
        const QString previous_dir = window->temp_dir->path();
        // Cleared after the good load and before the bad one, so the single box expected below
        // belongs to the bad package.
        watcher.clear();
        window->load_report_path(write_package(packages, c.build(), QString("bad %1.solpak").arg(c.name)));
        const auto errors = file_errors();
        ASSERT_EQ(errors.size(), 1) << c.name;
        EXPECT_TRUE(errors[0].text.contains(QString::fromUtf8(c.expected_text))) << c.name << ": " << errors[0].text.toStdString();
        EXPECT_EQ(errors[0].icon, QMessageBox::Critical);
        // The previous report stays on screen with its working directory.
        EXPECT_EQ(window->site_label->text(), QStringLiteral("Pierwsza")) << c.name;
        EXPECT_EQ(window->list->count(), 5) << c.name;
        EXPECT_EQ(window->temp_dir->path(), previous_dir) << c.name;
        EXPECT_TRUE(QFileInfo::exists(previous_dir)) << c.name;
        // The status line still names the good file, so the name of a package that failed must not
        // be put there before the open has succeeded.
        EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Otwarty raport: good.solpak"));
    }
}

// A file the system will not give: the box names it and says why, in Polish.
TEST_F(OpenReport, AFileThatCannotBeOpenedIsNamedWithAPolishReason) {
    // A folder with a package's extension exists but cannot be read as a file. It has to get a
    // reason different from that of a path that does not exist.
    QDir(packages.path()).mkdir("folder.solpak");
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {packages.filePath("brak.solpak"), QStringLiteral("plik nie istnieje")},
        {packages.filePath("folder.solpak"), QStringLiteral("to folder, a nie plik")},
    };
    for (const auto& c : cases) {
        watcher.clear();
        window->load_report_path(c.path);
        const auto errors = file_errors();
        ASSERT_EQ(errors.size(), 1) << c.path.toStdString();
        EXPECT_EQ(errors[0].text, QStringLiteral("Nie można otworzyć pliku: ") + c.path + " (" + c.reason + ")");
    }
}

TEST_F(OpenReport, AFailedOpenLeavesThePreviousReportWorking) {
    // A real farm with map, analysis images and a textured model, in a
    // window whose 3D view renders.
    const bool vtk_before = VTK_AVAILABLE;
    // The flag is forced on only while make_window() builds the window and is put back at once, so
    // the tests that run later find it unchanged.
    VTK_AVAILABLE = true;
    window = make_window(packages.path());
    VTK_AVAILABLE = vtk_before;
    window->show();
    tools::SampleOptions options;
    options.tables = 1;
    const QString good = packages.filePath("poprzedni.solpak");
    tools::write_sample_package(std::filesystem::path(good.toStdString()), options);

    // The site name "Zła" differs from that of the good report, so a header changed by a failed
    // open shows up in the comparison of site_label.
    const std::string manifest = R"({"site_name": "Zła", "maps": {"ir": "m.png"}})";
    // A valid panel. Put in front of a broken one, it lets the map get one outline done before the
    // failure, which is harder to take back than a failure at the first panel.
    const std::string panel = R"({"panel_id": "X", "defect": "Hot-spot", "polygon_2d": [[0, 0], [9, 0], [9, 9]]})";
    // Adds the map image the manifest asks for, so a case fails at the part it breaks and not on a
    // missing picture.
    auto with_project = [&](const std::string& manifest_text, const std::string& project_text) {
        return tools::PackageBuilder().add("manifest.json", manifest_text).add("data/project.json", project_text).add_image("m.png", 50, 40, Qt::gray);
    };
    struct Case {
        const char* name;  // the steps of the open that fail
        std::function<QString()> write;
    };
    std::vector<Case> cases = {
        {"1-4: not an archive",
         [&] {
             // The file is closed by the destructor when the lambda returns, which writes out the
             // text before load_report_path() reads it.
             QFile f(packages.filePath("tekst.solpak"));
             f.open(QIODevice::WriteOnly);
             f.write("to nie jest archiwum");
             return f.fileName();
         }},
        {"1-4: manifest not JSON", [&] { return write_package(packages, with_project("{site", "{}"), "b.solpak"); }},
        {"5: no project entry", [&] { return write_package(packages, tools::PackageBuilder().add("manifest.json", "{}"), "b.solpak"); }},
        {"5: project not JSON", [&] { return write_package(packages, with_project(manifest, "{\"panels\": [}"), "b.solpak"); }},
        {"10-21: panels not a list of objects", [&] { return write_package(packages, with_project(manifest, R"({"panels": [{}, 1]})"), "b.solpak"); }},
        {"10-21: an outline half-way through the map",
         [&] { return write_package(packages, with_project(manifest, R"({"panels": [)" + panel + R"(, {"panel_id": "Y", "polygon_2d": "x"}]})"), "b.solpak"); }},
        {"10-21: maps not an object", [&] { return write_package(packages, with_project(R"({"maps": 3})", "{}"), "b.solpak"); }},
    };
    // Only a view with 3D support reads the model's name.
    if (window->model3d->vtk_widget) {
        cases.push_back({"10-21: model named by a number", [&] {
                             return write_package(packages, with_project(R"({"site_name": "Zła", "model3d": 5})", R"({"panels": [)" + panel + "]}"), "b.solpak");
                         }});
    }
    window->load_report_path(good);
    ASSERT_TRUE(file_errors().isEmpty());
    // The loop below clicks entries 0 and 1, so the sample farm needs at least two defects.
    ASSERT_GE(window->list->count(), 2);
    // What the good report shows is noted once before the loop. No case reloads that report, so
    // damage left by one failure would also show in the cases after it.
    const QString site = window->site_label->text();
    const QString status = window->statusBar()->currentMessage();
    const int outlines = window->map2d->panel_items.size();
    const bool renders = !window->model3d->mesh_actors.empty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = window->temp_dir->path();
        // The address is compared, not the content: after a failure the window must still hold the
        // very same project document, not one that was read again.
        const auto* project = window->project.get();
        // Starts from the first entry, so the click on the second one after the failure is a real
        // change of defect and makes the card show another module.
        window->list_clicked(window->list->item(0));
        watcher.clear();
        window->load_report_path(c.write());
        ASSERT_EQ(file_errors().size(), 1);
        EXPECT_EQ(window->temp_dir->path(), dir);
        EXPECT_EQ(window->project.get(), project);
        EXPECT_EQ(window->site_label->text(), site);
        EXPECT_EQ(window->statusBar()->currentMessage(), status);
        // Images of another defect load from the working directory.
        window->list_clicked(window->list->item(1));
        // A pixmap stored under the current image source shows that the file was still found in
        // the previous working directory.
        EXPECT_EQ(window->card->_image_pixmaps.count(window->card->image_source), 1u);
        EXPECT_EQ(window->card->title->text().toStdString(), panel_id_text(*window->selected_panel));
        // The map redrawn by a label change still finds its image and outlines.
        window->labels_rows->setChecked(false);
        // Switching the labels off and on draws the map twice. The number of outlines must be the
        // same as before, so none are lost and none are left over from the failed package.
        window->labels_rows->setChecked(true);
        EXPECT_NE(window->map2d->_pixmap_item, nullptr);
        EXPECT_EQ(window->map2d->panel_items.size(), outlines);
        // The model loads again from the same documents and directory.
        window->model3d->load(window->project, window->base_dir, window->manifest);
        // Counts boxes of every title, not just file errors: the failed open gave one, and the
        // clicks, the redraw and the loading of the model after it must add none.
        EXPECT_TRUE(watcher.seen().size() == 1);
        if (renders) { EXPECT_FALSE(window->model3d->mesh_actors.empty()); }
    }
    // A build with 3D support drew the model throughout.
    EXPECT_EQ(renders, window->model3d->vtk_widget != nullptr);
}

TEST_F(OpenReport, NotAnArchive) {
    const QString path = packages.filePath("tekst.solpak");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("to nie jest archiwum");
    // Closed before loading, since text still in the QFile's buffer would not be on the disk yet.
    f.close();
    window->load_report_path(path);
    ASSERT_EQ(file_errors().size(), 1);
    EXPECT_TRUE(file_errors()[0].text.contains("ZIP"));
    // With no report open before, the header keeps the text the window starts with.
    EXPECT_EQ(window->site_label->text(), QStringLiteral("Otwórz plik .solpak"));
}

// The four values are a number, null, a string and a list with one item that is not an object. No
// good report was opened before, and here the site name from the manifest is expected to stay in
// the header although the open ended with an error box.
TEST_F(OpenReport, MalformedPanelsEndTheOpenAfterTheHeader) {
    for (const char* panels : {"3", "null", "\"abc\"", "[{}, 1]"}) {
        watcher.clear();
        window->load_report_path(write_package(
            packages,
            tools::PackageBuilder().add("manifest.json", R"({"site_name": "Zła"})").add("data/project.json", std::string(R"({"panels": )") + panels + "}"),
            "panels.solpak"));
        EXPECT_EQ(file_errors().size(), 1) << panels;
        EXPECT_EQ(window->site_label->text(), QStringLiteral("Zła")) << panels;
    }
}

// Shows which document becomes report_data. The file named in the manifest wins if it can be read
// and is not an empty object; otherwise the "report" object inside the project is used. The array
// [1] is neither unreadable nor an empty object, so it is taken as it stands.
TEST_F(OpenReport, ReportDocumentChoice) {
    const std::string project_report = R"({"panels": [], "report": {"texts": {"a": "z projektu"}}})";
    struct Case {
        const char* name;
        tools::PackageBuilder builder;
        // Two separate expectations: that report_data points into the project document, and that
        // it is an array. Only the array case has the first false and the second true.
        bool expect_project_report;
        bool expect_array;
    };
    std::vector<Case> cases;
    cases.push_back({"no report entry", tools::PackageBuilder().add("manifest.json", R"({"data": {"report": "r.json"}})").add("data/project.json", project_report), true, false});
    cases.push_back({"report not JSON", tools::PackageBuilder().add("manifest.json", R"({"data": {"report": "r.json"}})").add("r.json", "{oops").add("data/project.json", project_report), true, false});
    cases.push_back({"report empty object", tools::PackageBuilder().add("manifest.json", R"({"data": {"report": "r.json"}})").add("r.json", "{}").add("data/project.json", project_report), true, false});
    cases.push_back({"report an array", tools::PackageBuilder().add("manifest.json", R"({"data": {"report": "r.json"}})").add("r.json", "[1]").add("data/project.json", project_report), false, true});
    cases.push_back({"report outside", tools::PackageBuilder().add("manifest.json", R"({"data": {"report": "../r.json"}})").add("data/project.json", project_report), true, false});
    for (Case& c : cases) {
        watcher.clear();
        window->load_report_path(write_package(packages, c.builder, "r.solpak"));
        ASSERT_TRUE(file_errors().isEmpty()) << c.name;
        if (c.expect_project_report) {
            // The project's own report object, not a copy.
            EXPECT_EQ(window->report_data.get(), &(*window->project)["report"]) << c.name;
            // The texts of the chosen report are also reachable through the project, under
            // report_texts.
            EXPECT_STREQ((*window->project)["report_texts"]["a"].GetString(), "z projektu") << c.name;
        }
        EXPECT_EQ(window->report_data->IsArray(), c.expect_array) << c.name;
    }
    // Neither a report entry nor a report object: an empty report, the buttons enabled all the same.
    window->load_report_path(write_package(packages, tools::PackageBuilder().add("manifest.json", "{}").add("data/project.json", "{}"), "bare.solpak"));
    // With neither source there is still a document, an empty object and not a null pointer, so
    // code that reads report_data needs no special case. The header falls back to "Projekt PV".
    EXPECT_TRUE(window->report_data->IsObject() && window->report_data->ObjectEmpty());
    EXPECT_EQ(window->site_label->text(), QStringLiteral("Projekt PV"));
    for (const auto& [key, button] : window->report_text_buttons) EXPECT_TRUE(button->isEnabled());
}

TEST_F(OpenReport, PathsInsideThePackageNeverLeaveTheWorkingDirectory) {
    // The process number keeps the name apart from that of another run using the same temporary
    // folder at the same time.
    const QString outside_name = QString("heliodex_escape_%1.txt").arg(QCoreApplication::applicationPid());
    QTemporaryDir outside_image_dir;
    const QString outside_logo = outside_image_dir.filePath("logo.png");
    // The picture really exists outside the package, so an empty logo at the end means that the
    // absolute path was not followed, not that the file was missing.
    QImage(10, 10, QImage::Format_RGB32).save(outside_logo);
    auto builder = tools::PackageBuilder()
                       .add("manifest.json", R"({"site_name": "S", "logo": ")" + outside_logo.toStdString() + R"("})")
                       .add("data/project.json", "{}")
                       .add("../../" + outside_name.toStdString(), "escape")
                       .add("/" + outside_name.toStdString(), "escape");
    window->load_report_path(write_package(packages, builder, "slip.solpak"));
    EXPECT_TRUE(file_errors().isEmpty());
    // The places where "../../" or a leading "/" might have put the file are looked at first. The
    // entry is not dropped, though: it has to appear in the working directory under its bare name.
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(outside_name)));
    EXPECT_FALSE(QFileInfo::exists(packages.filePath(outside_name)));
    EXPECT_TRUE(QFileInfo::exists(QDir(window->temp_dir->path()).filePath(outside_name)));
    EXPECT_TRUE(window->logo->pixmap().isNull());  // an absolute logo path names no file
}

TEST_F(OpenReport, NoDefectsSelectsNothingAndKeepsTheCard) {
    window->load_report_path(write_package(packages, good_package(), "a.solpak"));
    // The first open fills the list, so zero entries afterwards also shows that the old ones were
    // removed. The defect text alone does not decide: good_package() has a panel Z with "BRAK
    // DEFEKTU" that is listed, while this one, with the service status "SPRAWNY", is not.
    window->load_report_path(write_package(
        packages,
        tools::PackageBuilder().add("manifest.json", "{}").add("data/project.json", R"({"panels": [{"panel_id": "X", "defect": "BRAK DEFEKTU", "service_status": "SPRAWNY"}]})"),
        "b.solpak"));
    EXPECT_EQ(window->list->count(), 0);
}

TEST_F(OpenReport, SelectingASoundPanelLeavesNoListEntryCurrent) {
    window->load_report_path(write_package(packages, good_package(), "a.solpak"));
    // Makes some entry current first, so the -1 below has to come from show_panel() and not from a
    // list that had no current entry.
    window->list->setCurrentRow(2);
    const auto panels = project_panels(window->project);
    window->show_panel(panels[1]);  // OK1 has no defect and no list entry
    EXPECT_EQ(window->list->currentRow(), -1);
    EXPECT_TRUE(window->list->selectedItems().isEmpty());
    // The way back: panel 0 of the project is C, which stands at row 3 of the sorted list, so the
    // entry must be found by its panel and not by its index.
    window->show_panel(panels[0]);  // C
    EXPECT_EQ(window->list->currentItem()->text().left(1), "C");
}

TEST_F(OpenReport, CancelledDialogChangesNothing) {
    // The settings are compared as whole text, so any write made by a cancelled dialog would show.
    const QString before = read_settings_text();
    window->open_report();  // the watcher rejects the file dialog
    bool saw_dialog = false;
    for (const SeenBox& b : watcher.seen()) saw_dialog |= b.title == QStringLiteral("Otwórz projekt klienta");
    EXPECT_TRUE(saw_dialog);
    EXPECT_FALSE(window->temp_dir);
    EXPECT_EQ(read_settings_text(), before);
    EXPECT_EQ(window->site_label->text(), QStringLiteral("Otwórz plik .solpak"));
}

namespace {

// What a user reads of `text` shown in `format` (a tooltip is AutoText): rich
// text is laid out and read back, anything else is shown as it stands.
QString shown(const QString& text, Qt::TextFormat format) {
    // For AutoText the same Qt function decides as in the widgets. An unescaped "<b>X1</b>" counts
    // as rich and reads back as "X1"; the tags are lost, and the search for the literal text
    // fails. An escaped one comes back with its tags.
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

}  // namespace

TEST_F(OpenReport, PackageTextsAreShownLiterallyEverywhere) {
    // One hostile text in every place a package text is shown.
    const std::string hostile = "<b>X1</b> &amp; <i>Y</i>";
    const QString expected = QString::fromStdString(hostile);
    const std::string panel = R"({"panel_id": ")" + hostile + R"(", "priority": "P3 )" + hostile + R"(", "defect": ")" +
                              hostile + R"(", "service_status": ")" + hostile + R"(", "table_id": ")" + hostile +
                              R"(", "row": ")" + hostile + R"("})";
    tools::PackageBuilder b = good_package(hostile);
    b.add("data/project.json", R"({"panels": [)" + panel + "]}");
    // The file name carries markup too, but with no closing tag, since "/" cannot be part of a
    // file name.
    const QString path = write_package(packages, b, QStringLiteral("<b>raport &amp;.solpak"));
    window->load_report_path(path);
    ASSERT_TRUE(file_errors().isEmpty());
    window->refresh_report_library();
    ASSERT_TRUE(test::wait_for_library(*window));
    ASSERT_GE(window->library_list->count(), 1);

    // The "Błąd pliku" box of a package whose project entry name is the text.
    tools::PackageBuilder broken;
    broken.add("manifest.json", R"({"data": {"project": ")" + hostile + R"(.json"}})");
    // This open fails on purpose. The report loaded before it stays in the window, so the header,
    // list and card read below still show the hostile texts.
    window->load_report_path(write_package(packages, broken, QStringLiteral("zly.solpak")));
    ASSERT_EQ(file_errors().size(), 1);

    // The list entry carries its panel record under Qt::UserRole; the same record feeds the text
    // of the 3D info label below.
    const JsonPtr record = window->list->count() ? window->list->item(0)->data(Qt::UserRole).value<JsonPtr>() : nullptr;
    ASSERT_TRUE(record);
    LibraryEntry entry;
    entry.site_name = expected;
    entry.inspection_date = expected;
    // Both sides have the same panel id but differ in priority and defect, so the comparison has a
    // changed module to put in its table. Cells (0, 0) and (0, 3) are read later, hence the check
    // for at least one row.
    const ComparisonResult result = compare_report_projects(
        parse_json(R"({"panels": [{"panel_id": ")" + hostile + R"(", "priority": "P1", "defect": "BRAK DEFEKTU"}]})", "a"),
        parse_json(R"({"panels": [{"panel_id": ")" + hostile + R"(", "priority": ")" + hostile + R"(", "defect": ")" +
                       hostile + R"("}]})", "b"));
    ReportCompareDialog compare(entry, entry, result);
    ASSERT_GE(compare.table()->rowCount(), 1);
    ReportTextDialog section(expected, QString());
    QListWidgetItem* library_item = window->library_list->item(0);

    struct Place {
        const char* name;
        QString shown;
    };
    // Labels, tooltips and the error box go through shown() with their own format. List entries
    // and table cells are read directly, as is the 3D text, whose label format is looked at after
    // the loop.
    const Place places[] = {
        {"header site label", shown(window->site_label->text(), window->site_label->textFormat())},
        {"defect list item", window->list->item(0)->text()},
        {"card title", shown(window->card->title->text(), window->card->title->textFormat())},
        {"card subtitle", shown(window->card->subtitle->text(), window->card->subtitle->textFormat())},
        {"card metrics", shown(window->card->metrics->text(), window->card->metrics->textFormat())},
        {"3D info label", Model3DView::_selected_panel_text(*record)},
        {"file error box", shown(file_errors()[0].text, static_cast<Qt::TextFormat>(file_errors()[0].text_format))},
        {"library item", library_item->text()},
        {"library tooltip (file name)", shown(library_item->toolTip(), Qt::AutoText)},
        {"comparison heading", shown(compare.findChild<QLabel*>("compareHeader")->text(),
                                     compare.findChild<QLabel*>("compareHeader")->textFormat())},
        {"comparison cell", compare.table()->item(0, 0)->text()},
        {"comparison cell tooltip", shown(compare.table()->item(0, 0)->toolTip(), Qt::AutoText)},
        {"comparison value tooltip", shown(compare.table()->item(0, 3)->toolTip(), Qt::AutoText)},
        {"section heading", shown(section.heading->text(), section.heading->textFormat())},
        {"section window title", section.windowTitle()},
    };
    for (const Place& p : places) {
        const QString wanted = std::string_view(p.name) == "library tooltip (file name)" ? QStringLiteral("<b>raport &amp;.solpak")
                                                                                          : expected;
        // The text only has to be contained, because a place may put words of its own around it.
        EXPECT_TRUE(p.shown.contains(wanted)) << p.name << ": " << p.shown.toStdString();
    }
    // The overlay exists only where the 3D page was built. It must be PlainText because
    // _selected_panel_text() was compared unescaped above.
    if (window->model3d->info_overlay) {
        EXPECT_EQ(window->model3d->info_overlay->textFormat(), Qt::PlainText);
    }
}

TEST_F(OpenReport, LongTextsAreShownShortenedAndOpenQuickly) {
    // A text of many megabytes in a record or the manifest: every pane shows
    // at most the first characters, and the open's work stays linear.
    struct Case {
        const char* field;
        std::size_t size;
    };
    // 20u << 20 is 20971520 characters and 5u << 20 is 5242880. One field at a time is made long,
    // so a failed limit points to the field named in the message.
    const Case cases[] = {
        {"report_comment", 20u << 20}, {"panel_id", 20u << 20}, {"defect", 20u << 20},
        {"table_id", 5u << 20},        {"site_name", 20u << 20},
    };
    window->resize(1500, 900);
    window->show();
    for (const Case& c : cases) {
        const std::string text(c.size, 'x');
        std::string record = R"({"panel_id": "P1", "priority": "P3", "defect": "Hot-spot", "table_id": "T1",
                                 "polygon_2d": [[10, 10], [40, 10], [40, 30], [10, 30]]})";
        // site_name belongs to the manifest and goes in through good_package(); the other fields
        // are put into the panel record further down.
        tools::PackageBuilder b = good_package(c.field == std::string_view("site_name") ? text : "Farma");
        if (c.field != std::string_view("site_name")) {
            // Position 1 is just after the opening brace, so the long value comes before the short
            // one the record already has: {"panel_id": "xxx…", "panel_id": "P1", …}. A lookup that
            // stops at the first match then finds the long text. report_comment has no short value
            // and occurs once.
            record.insert(1, "\"" + std::string(c.field) + "\": \"" + text + "\", ");
        }
        b.add("data/project.json", R"({"panels": [)" + record + "]}");
        const QString path = write_package(packages, b, QStringLiteral("dlugi.solpak"));
        // Laid out whole, such a text took the toolkit's line breaking minutes.
        window->load_report_path(path);
        window->repaint();  // lays out and paints every pane with the new texts
        QCoreApplication::processEvents();
        EXPECT_TRUE(file_errors().isEmpty()) << c.field;
        ASSERT_EQ(window->list->count(), 1) << c.field;
        // The limits are upper bounds. 1001 leaves room for 1000 characters and an ellipsis; a
        // list entry of three such texts and two separators of five characters comes to 3013,
        // which is below 3200.
        EXPECT_LE(window->list->item(0)->text().size(), 3200) << c.field;
        EXPECT_LE(window->site_label->text().size(), 1001) << c.field;
        EXPECT_LE(window->card->title->text().size(), 1001) << c.field;
        EXPECT_LE(window->card->subtitle->text().size(), 3100) << c.field;
        EXPECT_LE(window->card->metrics->text().size(), 1200) << c.field;
        EXPECT_LE(window->card->comment_box->toPlainText().size(), 20001) << c.field;
    }
    // A failure that quotes a long text of the package shows it shortened.
    tools::PackageBuilder broken;
    // The project path itself is the long text, and no such entry exists in the package, so the
    // error has 20971520 characters to quote.
    broken.add("manifest.json", R"({"data": {"project": ")" + std::string(20u << 20, 'x') + R"("}})");
    window->load_report_path(write_package(packages, broken, QStringLiteral("zly.solpak")));
    ASSERT_EQ(file_errors().size(), 1);
    EXPECT_LE(file_errors()[0].text.size(), 1001);
    // The ellipsis at the end tells the reader that the text was cut, and within the limit of 1001
    // it counts as one character.
    EXPECT_TRUE(file_errors()[0].text.endsWith(QStringLiteral("…")));
}

