// The library as a portfolio in the main window: the list shown at once from
// the catalogue, brought up to date by the background check without losing
// the user's ticks or selection, the progress line, and the site selector.
#include "library_fixtures.h"
#include "library_portfolio.h"
#include "library_wait.h"
#include "local_catalogue.h"
#include "main_window.h"
#include "modal_watcher.h"
#include "settings.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace heliodex {
namespace {

namespace fs = std::filesystem;
using test::qpath;

// Replaces the whole settings file, so the object passed must hold every setting the test relies
// on. ASSERT_TRUE needs a void function, and its failure ends only this helper, not the caller.
void write_settings(const QJsonObject& settings) {
    QFile f(app_config_path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(settings).toJson());
}

// Raw bytes rather than parsed JSON, so that comparing before and after also notices a rewrite
// that leaves the values the same.
QByteArray settings_bytes() {
    QFile f(app_config_path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Site and date are pasted into the JSON unescaped, so they must not hold quotes or backslashes.
// The counts are fixed at 40 panels and 2 defects, which the expected row texts repeat. The age is
// set last, because writing the file would reset it.
void add_package(const fs::path& file, const std::string& site, const std::string& date, int hours_ago) {
    fs::create_directories(file.parent_path());
    tools::PackageBuilder b;
    b.add("manifest.json",
          R"({"site_name":")" + site + R"(","inspection_date":")" + date + R"(","panel_count":40,"defect_count":2})",
          false);
    b.write(file);
    test::set_age(file, hours_ago);
}

// The reference answer: walks the folder and reads each package directly, without window or
// catalogue. The order is that of collect_solpak_files, and the tests compare it with
// report_library element by element.
std::vector<LibraryEntry> full_scan(const QString& folder) {
    std::vector<LibraryEntry> out;
    for (const QString& path : collect_solpak_files(folder)) out.push_back(read_solpak_metadata(path));
    return out;
}

QStringList item_texts(const QListWidget& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
    return out;
}

// The site selector hides rows and does not remove them, so list.count() stays the same and
// narrowing shows only here.
QStringList visible_texts(const QListWidget& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) {
        if (!list.item(i)->isHidden()) out << list.item(i)->text();
    }
    return out;
}

// Gives each test a folder of six files and settings that point to it. No window is made here,
// because the tests need to change files or settings before or between windows.
class PortfolioTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        root_ = fs::path(tmp_.path().toStdString()) / "portfel";
        add_package(root_ / "a.solpak", "Farma A", "2022-05-14", 1);
        add_package(root_ / "b.solpak", "Farma B", "2023-06-02", 2);
        add_package(root_ / "2024" / "c.solpak", "Farma A", "2024-01-01", 3);
        // The blanks around the name are deliberate: the selector must count this package under
        // "Farma A", while its row keeps the name as written.
        add_package(root_ / "2024" / "d.solpak", " Farma A ", "2024-06-01", 4);
        add_package(root_ / "2024" / "e.solpak", "", "2024-07-01", 5);
        // Not an archive, so it is listed as a damaged package without a name. Together with
        // e.solpak it makes the two under "Bez nazwy".
        std::ofstream(root_ / "2024" / "zly.solpak") << "to nie jest archiwum";
        // Has to be in place before a MainWindow is constructed, since the window starts checking
        // the folder straight away.
        write_settings({{"reports_folder", folder()}});
    }
    QString folder() const { return qpath(root_); }

    // Records modal dialogs; tests that end with seen() being empty require that nothing
    // interrupted the user.
    test::ModalWatcher watcher_;
    QTemporaryDir tmp_;
    fs::path root_;
};

// A first window leaves a catalogue, the folder changes, and a second window must show the old
// list first and the true one after its check.
TEST_F(PortfolioTest, TheListShowsAtOnceAndTheCheckUpdatesItKeepingTicksAndSelection) {
    {
        // Runs its check to the end so the catalogue is complete, then closes with the block,
        // before the files change.
        MainWindow first;
        ASSERT_TRUE(test::wait_for_library(first));
        ASSERT_EQ(first.library_list->count(), 6);
    }
    // Between two runs: one package renamed by its site, one new, one gone.
    add_package(root_ / "b.solpak", "Farma B (po remoncie)", "2023-06-02", 2);
    // One package added and one removed keep the total at six, so the count alone cannot tell the
    // old list from the new; texts and paths have to be compared.
    add_package(root_ / "2024" / "f.solpak", "Farma C", "2024-08-01", 0);
    fs::remove(root_ / "2024" / "c.solpak");

    MainWindow window;
    // At once, before the folder has been walked: the list as it was.
    ASSERT_TRUE(window.library_portfolio->checking());
    // Still the six old rows. The test has not run the event loop since the constructor, and the
    // old name of b.solpak in the next line shows that the row was not read from the changed file.
    ASSERT_EQ(window.library_list->count(), 6);
    EXPECT_EQ(window.library_list->item(1)->text(), "Farma B\n2023-06-02  •  2 usterek  •  40 paneli");
    EXPECT_TRUE(window.library_portfolio->progress_label->isVisibleTo(&window));
    EXPECT_TRUE(window.library_portfolio->progress_label->text().startsWith("Sprawdzanie biblioteki…"));
    // The user ticks and selects meanwhile.
    window.library_list->item(0)->setCheckState(Qt::Checked);  // a.solpak, unchanged
    QString selected;
    for (int i = 0; i < window.library_list->count(); ++i) {
        // Row i of the list and element i of report_library describe the same package; the test
        // leans on this to find a row by file name.
        if (window.report_library[static_cast<size_t>(i)].file_name == "d.solpak") {
            window.library_list->setCurrentRow(i);  // moves up a row once c.solpak is gone
            selected = window.report_library[static_cast<size_t>(i)].path;
        }
    }
    // Guards against d.solpak not being found, in which case nothing would have been selected.
    ASSERT_FALSE(selected.isEmpty());

    ASSERT_TRUE(test::wait_for_library(window));
    const std::vector<LibraryEntry> expected = full_scan(folder());
    // Fatal, as is the count after it, because the loop below indexes both lists by the same row
    // number.
    ASSERT_EQ(window.report_library, expected);
    ASSERT_EQ(window.library_list->count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(window.library_list->item(i)->text(), library_entry_text(expected[static_cast<size_t>(i)]));
        EXPECT_EQ(test::tooltip_text(window.library_list->item(i)->toolTip()), expected[static_cast<size_t>(i)].path);
    }
    EXPECT_EQ(window.library_list->item(0)->checkState(), Qt::Checked);
    // Ticks are kept by path, so the set must hold just the ticked package and nothing left from
    // the old rows.
    EXPECT_EQ(window.compare_report_paths, QSet<QString>{expected[0].path});
    ASSERT_TRUE(window.library_list->currentItem());
    // Compares the path and not the row number, since the selected package has moved.
    EXPECT_EQ(window.library_list->currentItem()->data(Qt::UserRole).value<LibraryEntry>().path, selected);
    EXPECT_FALSE(window.library_portfolio->progress_label->isVisibleTo(&window));
    EXPECT_TRUE(watcher_.seen().isEmpty());
}

TEST_F(PortfolioTest, TheSiteSelectorNarrowsTheListAndIsKeptOnlyWhenChanged) {
    const QByteArray settings_before = settings_bytes();
    // Held by pointer so that a second window can take its place later in the test.
    auto window = std::make_unique<MainWindow>();
    ASSERT_TRUE(test::wait_for_library(*window));
    QComboBox* sites = window->library_portfolio->site_selector;
    QStringList texts;
    for (int i = 0; i < sites->count(); ++i) texts << sites->itemText(i);
    // Farma A gets 3 from a, c and d, its padded spelling included; the unnamed and the damaged
    // package share the last entry.
    EXPECT_EQ(texts, (QStringList{"Obiekt: wszystkie", "Farma A (3)", "Farma B (1)", "Bez nazwy (2)"}));
    EXPECT_EQ(sites->currentIndex(), 0);
    EXPECT_TRUE(sites->isVisibleTo(window.get()));
    EXPECT_EQ(visible_texts(*window->library_list).size(), 6);
    EXPECT_EQ(settings_bytes(), settings_before);  // showing it writes nothing

    sites->setCurrentIndex(1);
    // Qt sends activated only when the user picks an entry, not on setCurrentIndex, so the test
    // emits it to stand in for the user.
    emit sites->activated(1);
    const QStringList farm_a = visible_texts(*window->library_list);
    ASSERT_EQ(farm_a.size(), 3);
    for (const QString& t : farm_a) EXPECT_TRUE(t.startsWith("Farma A") || t.startsWith(" Farma A")) << t.toStdString();
    // Two inspections of the site tick as before; the hidden ones are untouched.
    int ticked = 0;
    // Hidden rows are skipped, and the loop stops at two ticks, enough for a comparison.
    for (int i = 0; i < window->library_list->count() && ticked < 2; ++i) {
        if (window->library_list->item(i)->isHidden()) continue;
        window->library_list->item(i)->setCheckState(Qt::Checked);
        ++ticked;
    }
    EXPECT_EQ(window->compare_report_paths.size(), 2);
    EXPECT_TRUE(watcher_.seen().isEmpty());
    const QJsonObject stored = QJsonDocument::fromJson(settings_bytes()).object();
    // The plain site name is stored, without the count shown in the selector, so the choice still
    // matches when the number of packages changes.
    EXPECT_EQ(stored.value(LIBRARY_SITE_SETTING).toString(), "Farma A");
    // Saving the site must leave the other settings in the file as they were.
    EXPECT_EQ(stored.value("reports_folder").toString(), folder());

    // The next window starts narrowed to it; "wszystkie" brings all back.
    window = std::make_unique<MainWindow>();
    ASSERT_TRUE(test::wait_for_library(*window));
    // The earlier selector was destroyed along with its window, so the pointer has to be fetched
    // again.
    sites = window->library_portfolio->site_selector;
    EXPECT_EQ(sites->currentText(), "Farma A (3)");
    EXPECT_EQ(visible_texts(*window->library_list), farm_a);
    sites->setCurrentIndex(0);
    emit sites->activated(0);
    EXPECT_EQ(visible_texts(*window->library_list), item_texts(*window->library_list));
    // A missing key would give an undefined value, for which isNull() is false; so the key must be
    // present and hold JSON null.
    EXPECT_TRUE(QJsonDocument::fromJson(settings_bytes()).object().value(LIBRARY_SITE_SETTING).isNull());
}

TEST_F(PortfolioTest, ChangingTheFolderStopsTheCheckOfTheOldOne) {
    // Three hundred extra packages give the first check enough work to be still under way when the
    // folder changes.
    for (int i = 0; i < 300; ++i) add_package(root_ / "seria" / (std::to_string(i) + ".solpak"), "Farma S", "2024", 9);
    const fs::path other = fs::path(tmp_.path().toStdString()) / "inny";
    add_package(other / "z.solpak", "Farma Z", "2020-02-02", 1);
    MainWindow window;
    ASSERT_TRUE(window.library_portfolio->checking());
    auto& cfg = *window.app_config;
    const std::string path = qpath(other).toStdString();
    // Passing the allocator makes rapidjson copy the text, so the document does not depend on the
    // local string. The window's settings in memory are changed, not the file.
    cfg["reports_folder"].SetString(path.c_str(), static_cast<rapidjson::SizeType>(path.size()), cfg.GetAllocator());
    window.refresh_report_library();
    ASSERT_TRUE(test::wait_for_library(window));
    // Only the new folder's list; nothing of the old check comes late.
    QTest::qWait(200);
    // Size first and fatal, because the next line reads element 0. An entry of the old folder
    // arriving late would make it larger than one.
    ASSERT_EQ(window.report_library.size(), 1u);
    EXPECT_EQ(window.report_library[0].site_name, "Farma Z");
    EXPECT_EQ(window.library_list->count(), 1);
}

TEST_F(PortfolioTest, ACatalogueHeldByAnotherViewerCostsALineNotTheList) {
    {
        MainWindow first;  // leaves a catalogue behind
        ASSERT_TRUE(test::wait_for_library(first));
    }
    const QByteArray settings_before = settings_bytes();
    {
        // A named connection keeps this second user of the file apart from Qt's default
        // connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other_viewer");
        db.setDatabaseName(LocalCatalogue::default_file());
        ASSERT_TRUE(db.open());
        QSqlQuery hold(db);
        // The lock is taken before the window exists and held until the ROLLBACK, so both opening
        // and checking meet a busy catalogue.
        ASSERT_TRUE(hold.exec("BEGIN EXCLUSIVE"));
        MainWindow window;
        ASSERT_TRUE(test::wait_for_library(window));
        // Without the catalogue the list must still be complete and equal to a direct reading of
        // the folder.
        EXPECT_EQ(window.report_library, full_scan(folder()));
        EXPECT_EQ(window.library_info->text(),
                  "Folder raportów:\n" + QDir::toNativeSeparators(QDir::cleanPath(folder())) +
                      "\nIndeks biblioteki jest zajęty przez inne okno programu — lista jest odczytywana z folderu.");
        // Releases the lock while the window stays open, so the refresh shows that the same window
        // recovers without a restart.
        hold.exec("ROLLBACK");
        // Free again: the next refresh has no line to show.
        window.refresh_report_library();
        ASSERT_TRUE(test::wait_for_library(window));
        EXPECT_EQ(window.library_info->text(), "Folder raportów:\n" + QDir::toNativeSeparators(QDir::cleanPath(folder())));
        db.close();
    }
    // Placed after the block because Qt wants every QSqlDatabase and QSqlQuery on a connection
    // gone before it is removed.
    QSqlDatabase::removeDatabase("other_viewer");
    EXPECT_EQ(settings_bytes(), settings_before);
    EXPECT_TRUE(watcher_.seen().isEmpty());
}

// A large portfolio with damaged packages among them; its catalogue lives in
// the test home's cache folder like the program's own.
TEST(PortfolioLarge, TenThousandPackagesWithAHundredDamaged) {
    QTemporaryDir tmp;
    const fs::path root = fs::path(tmp.path().toStdString()) / "biblioteka";
    for (int i = 0; i < 10000; ++i) {
        const fs::path file = root / ("obiekt_" + std::to_string(i % 40)) / ("inspekcja_" + std::to_string(i) + ".solpak");
        // Damages files 7, 107, up to 9907, a hundred in all. They fall only in groups 7 and 27,
        // fifty in each, and a group has 250 files, so each of the 40 sites keeps readable
        // packages.
        if (i % 100 == 7) {
            fs::create_directories(file.parent_path());
            std::ofstream(file) << "uszkodzony " << i;
        } else {
            add_package(file, "Farma " + std::to_string(i % 40), "2024-05-01", i % 1000);
        }
    }
    write_settings({{"reports_folder", qpath(root)}});
    test::ModalWatcher watcher;
    MainWindow window;
    // Latched inside the wait below: the total shows in the progress line only while the check
    // runs, so it has to be caught on the way.
    bool counted = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The thousands are separated by a no-break space, so a plain space here would not
            // match.
            counted = counted || window.library_portfolio->progress_label->text().endsWith(QStringLiteral(" z 10\u00a0000"));
            return !window.library_portfolio->checking();
        },
        600000));
    EXPECT_TRUE(counted) << window.library_portfolio->progress_label->text().toStdString();
    ASSERT_EQ(window.library_list->count(), 10000);
    int marked = 0;
    // Adds one for each row that has an icon; only damaged packages are expected to carry one.
    for (int i = 0; i < window.library_list->count(); ++i) marked += !window.library_list->item(i)->icon().isNull();
    EXPECT_EQ(marked, 100);
    EXPECT_EQ(window.report_library, full_scan(qpath(root)));
    // "Obiekt: wszystkie", the 40 sites and "Bez nazwy" make 42 entries.
    EXPECT_EQ(window.library_portfolio->site_selector->count(), 1 + 40 + 1);  // every site, and the damaged ones
    EXPECT_TRUE(watcher.seen().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(LocalCatalogue::default_file()));
}

}  // namespace
}  // namespace heliodex
