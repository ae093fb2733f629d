// The report library in the main window: refresh, ticks and their messages,
// start-up restore, folder choice, double click and the comparison boxes.
#include "library_fixtures.h"
#include "library_wait.h"
#include "main_window.h"
#include "modal_watcher.h"
#include "panel_rules.h"
#include "report_compare_dialog.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace heliodex {
namespace {

namespace fs = std::filesystem;
using test::ModalWatcher;
using test::qpath;

// It returns void because ASSERT_TRUE can only be used in such a function. A test calls it before
// making a MainWindow, which takes the folder from this file at start-up.
void write_settings(const QJsonObject& settings) {
    QFile f(app_config_path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(settings).toJson());
}

// A file that cannot be opened gives an empty object, so a key looked up in it reads as an empty
// string.
QJsonObject read_settings() {
    QFile f(app_config_path());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// The texts are pasted in without escaping, so they must hold no quotes or backslashes. The counts
// are fixed at 4 panels and 1 defect although the fixture's projects hold two panels, which shows
// that the list takes its figures from the manifest.
std::string manifest(const std::string& site, const std::string& date) {
    return R"({"site_name":")" + site + R"(","inspection_date":")" + date + R"(","panel_count":4,"defect_count":1})";
}

// A library folder whose list order is fixed by the packages' ages:
// 0 a (Farma A, 2022), 1 b (Farma A, 2023), 2 c (Farma A , 2024),
// 3 d (Farma B), 4 e (no site), 5 f (farma a), 6 broken (not a ZIP archive).
class LibraryWindowTest : public ::testing::Test {
protected:
    // The order matters: packages and settings must be on disk before the window is made, and the
    // listing finishes later, so the tests may touch the list only after the wait.
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        root_ = fs::path(tmp_.path().toStdString()) / "raporty";
        // The two project texts differ in ways the comparison test counts on: panel 1 goes from
        // 61.2 to 55.0 and from 40.0 to 40.8, and panel 2 goes from no defect to HOTSPOT.
        const std::string older = R"({"panels":[{"panel_id":"1","defect":"X","temperature":{"max_c":61.2,"avg_c":40.0}},
                                                {"panel_id":"2","defect":"BRAK DEFEKTU"}]})";
        const std::string newer = R"({"panels":[{"panel_id":"1","defect":"X","temperature":{"max_c":55.0,"avg_c":40.8}},
                                                {"panel_id":"2","defect":"HOTSPOT"}]})";
        add("a.solpak", manifest("Farma A", "2022-05-14"), older, 1);
        add("b.solpak", manifest("Farma A", "2023-06-02"), newer, 2);
        // The trailing blank is intended: this site must still count as Farma A when ticks are
        // paired.
        add("c.solpak", manifest("Farma A ", "2024-01-01"), newer, 3);
        add("d.solpak", manifest("Farma B", "2023-01-01"), newer, 4);
        add("e.solpak", manifest("", "2021-01-01"), older, 5);
        add("f.solpak", manifest("farma a", "2021-01-01"), older, 6);
        // Its seven hours make it the oldest file, which keeps it at row 6, behind the readable
        // packages.
        std::ofstream(root_ / "broken.solpak") << "not a zip";
        test::set_age(root_ / "broken.solpak", 7);
        write_settings({{"reports_folder", folder()}});
        window_ = std::make_unique<MainWindow>();
        ASSERT_TRUE(test::wait_for_library(*window_));
    }
    void add(const std::string& name, const std::string& m, const std::string& project, int hours_ago) {
        test::write_package(root_ / name, m, project);
        test::set_age(root_ / name, hours_ago);
    }
    QString folder() const { return qpath(root_); }
    // A row outside the list gives a null pointer, which the callers do not check, so the list's
    // length has to be known first.
    QListWidgetItem* item(int row) const { return window_->library_list->item(row); }
    // Changing the state in code makes the list emit itemChanged just as a click does, so the
    // window's tick handler runs before this call returns, together with the message box it may
    // show.
    void tick(int row) { item(row)->setCheckState(Qt::Checked); }
    void untick(int row) { item(row)->setCheckState(Qt::Unchecked); }
    QStringList ticked_rows() const {
        QStringList rows;
        for (int i = 0; i < window_->library_list->count(); ++i) {
            if (item(i)->checkState() == Qt::Checked) rows << QString::number(i);
        }
        return rows;
    }
    // Turns list rows into package paths, the form in which the window keeps its selection. This
    // relies on row i of the list being entry i of report_library, which the refresh test checks.
    QSet<QString> paths(std::initializer_list<int> rows) const {
        QSet<QString> out;
        for (int r : rows) out.insert(window_->report_library.at(static_cast<size_t>(r)).path);
        return out;
    }

    // The watcher is declared first so that it exists before the window and outlives it: members
    // are destroyed in reverse order. A box shown while the window starts would otherwise wait for
    // a user.
    ModalWatcher watcher_;
    QTemporaryDir tmp_;
    fs::path root_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(LibraryWindowTest, RefreshFillsTheListWithUntickedEntries) {
    EXPECT_TRUE(watcher_.seen().isEmpty());
    EXPECT_EQ(window_->library_info->text(),
              "Folder raportów:\n" + QDir::toNativeSeparators(QDir::cleanPath(folder())));
    // These two are assertions that end the test, because the loop below indexes both containers
    // up to row 6.
    ASSERT_EQ(window_->library_list->count(), 7);
    ASSERT_EQ(window_->report_library.size(), 7u);
    const QStringList files{"a.solpak", "b.solpak", "c.solpak", "d.solpak", "e.solpak", "f.solpak", "broken.solpak"};
    for (int i = 0; i < 7; ++i) {
        const LibraryEntry& e = window_->report_library[static_cast<size_t>(i)];
        EXPECT_EQ(e.file_name, files[i]);
        QListWidgetItem* it = item(i);
        EXPECT_EQ(it->text(), library_entry_text(e));
        EXPECT_EQ(test::tooltip_text(it->toolTip()), e.path);
        EXPECT_EQ(it->data(Qt::UserRole).value<LibraryEntry>().path, e.path);
        // The flags are compared as a whole, so an extra one, such as editing or dragging, would
        // fail the test too.
        EXPECT_EQ(it->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        EXPECT_EQ(it->checkState(), Qt::Unchecked);
    }
    EXPECT_EQ(item(0)->text(), "Farma A\n2022-05-14  •  1 usterek  •  4 paneli");
    // The broken file still has its row, with the placeholder name and zero counts, so the user
    // can see that it is there.
    EXPECT_EQ(item(6)->text(), "Bez nazwy\n-  •  0 usterek  •  0 paneli");
    EXPECT_TRUE(window_->compare_report_paths.isEmpty());
}

// The steps build on each other: each starts from the ticks the one before left, so reordering or
// removing one changes the meaning of those after it. With rows 0 and 2 ticked, row 3 breaks both
// rules, the site and the count, and the expected message shows that the site is checked first.
TEST_F(LibraryWindowTest, TickingKeepsAtMostTwoReportsOfOneSite) {
    struct Step {
        const char* what;
        int row;
        bool tick;
        QStringList ticked_after;
        QString message;  // empty: no box
    };
    const Step steps[] = {
        {"first", 0, true, {"0"}, {}},
        {"same site with a trailing blank", 2, true, {"0", "2"}, {}},
        {"third of the same site", 1, true, {"0", "2"}, "Do jednego porównania wybierz maksymalnie dwa raporty."},
        {"another site is refused before the count", 3, true, {"0", "2"},
         "Do porównania zaznacz raporty tej samej lokalizacji.\n\nPierwszy obiekt: Farma A\nTen raport: Farma B"},
        {"letter case makes another site", 5, true, {"0", "2"},
         "Do porównania zaznacz raporty tej samej lokalizacji.\n\nPierwszy obiekt: Farma A\nTen raport: farma a"},
        {"untick the first", 0, false, {"2"}, {}},
        {"empty site pairs with any", 4, true, {"2", "4"}, {}},
        {"untick both", 2, false, {"4"}, {}},
        {"empty site as the base pairs with any", 3, true, {"3", "4"}, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        watcher_.clear();
        s.tick ? tick(s.row) : untick(s.row);
        EXPECT_EQ(ticked_rows(), s.ticked_after);
        QSet<QString> expected;
        // The expected rows are written as numbers in text, so they are turned back into indexes
        // to find the paths.
        for (const QString& r : s.ticked_after) expected.insert(window_->report_library[r.toUInt()].path);
        EXPECT_EQ(window_->compare_report_paths, expected);
        if (s.message.isEmpty()) {
            EXPECT_TRUE(watcher_.seen().isEmpty());
        } else {
            // Exactly one box is expected. Taking back a refused tick changes the item once more,
            // and that second change must not bring a message of its own.
            ASSERT_EQ(watcher_.seen().size(), 1);
            EXPECT_EQ(watcher_.seen()[0].title, "Porównanie raportów");
            EXPECT_EQ(watcher_.seen()[0].text, s.message);
            EXPECT_EQ(watcher_.seen()[0].icon, QMessageBox::Information);
        }
    }
}

TEST_F(LibraryWindowTest, BaseSiteIsTheFirstTickedEntryInListOrder) {
    tick(4);  // no site, ticked first but listed last of the two
    tick(1);  // Farma A
    ASSERT_EQ(window_->compare_report_paths, paths({1, 4}));
    watcher_.clear();
    // Against the base Farma A (list order) this is another site; against the
    // first ticked entry it would have paired and failed on the count.
    tick(3);
    ASSERT_EQ(watcher_.seen().size(), 1);
    EXPECT_EQ(watcher_.seen()[0].text,
              "Do porównania zaznacz raporty tej samej lokalizacji.\n\nPierwszy obiekt: Farma A\nTen raport: Farma B");
    EXPECT_EQ(window_->compare_report_paths, paths({1, 4}));
    EXPECT_EQ(item(3)->checkState(), Qt::Unchecked);
}

// Ticks belong to the list as it was shown. After a refresh both the stored paths and the check
// marks must be gone, without a message for the rows that lost them.
TEST_F(LibraryWindowTest, RefreshClearsTheTicks) {
    tick(0);
    tick(1);
    ASSERT_EQ(window_->compare_report_paths.size(), 2);
    window_->refresh_report_library();
    ASSERT_TRUE(test::wait_for_library(*window_));
    EXPECT_TRUE(window_->compare_report_paths.isEmpty());
    EXPECT_TRUE(ticked_rows().isEmpty());
    EXPECT_EQ(window_->library_list->count(), 7);
    EXPECT_TRUE(watcher_.seen().isEmpty());
}

// Each case changes the folder in the window's settings in memory only and then refreshes. The
// settings file keeps the real folder throughout, which is what the last check of the test relies
// on.
TEST_F(LibraryWindowTest, MessageItemsForMissingFolderFileAndNoFolder) {
    struct Case {
        QString setting;
        QString info;
        QString message;  // empty: no item at all
    };
    const QString file = qpath(root_ / "a.solpak");
    const QString missing = qpath(root_ / "brak");
    // A path that exists but is a file is not reported as missing: the scan simply finds nothing
    // in it, so the text is the one for a folder without packages. Without a folder the list stays
    // empty, with no message item.
    const Case cases[] = {
        {missing, "Folder raportów:\n" + QDir::toNativeSeparators(missing), "Wybrany folder nie istnieje."},
        {file, "Folder raportów:\n" + QDir::toNativeSeparators(file), "Brak plików .solpak w wybranym folderze."},
        {"", "Folder raportów: nie wybrano", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        // One tick beforehand gives the refresh something to clear; otherwise the check for an
        // empty selection would hold trivially.
        tick(0);
        auto& cfg = *window_->app_config;
        const std::string s = c.setting.toStdString();
        // Passing the allocator makes rapidjson copy the text, which is needed because s ends with
        // this round of the loop while the settings live on.
        cfg["reports_folder"].SetString(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), cfg.GetAllocator());
        window_->refresh_report_library();
        ASSERT_TRUE(test::wait_for_library(*window_));
        EXPECT_EQ(window_->library_info->text(), c.info);
        EXPECT_TRUE(window_->report_library.empty());
        EXPECT_TRUE(window_->compare_report_paths.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_EQ(window_->library_list->count(), 0);
        } else {
            ASSERT_EQ(window_->library_list->count(), 1);
            QListWidgetItem* msg = item(0);
            EXPECT_EQ(msg->text(), c.message);
            // The message item carries neither an entry nor a check state. An item without the
            // check state role is drawn without a box, so it cannot be ticked.
            EXPECT_FALSE(msg->data(Qt::UserRole).isValid());
            EXPECT_FALSE(msg->data(Qt::CheckStateRole).isValid());
            EXPECT_FALSE(msg->flags() & Qt::ItemIsUserCheckable);
            // Neither the tick handler nor a double click does anything with it.
            window_->library_item_check_changed(msg);
            window_->open_library_item(msg);
            EXPECT_TRUE(window_->compare_report_paths.isEmpty());
        }
        EXPECT_TRUE(watcher_.seen().isEmpty());
        // Back to the real folder for the next case.
        const std::string f = folder().toStdString();
        cfg["reports_folder"].SetString(f.c_str(), static_cast<rapidjson::SizeType>(f.size()), cfg.GetAllocator());
        window_->refresh_report_library();
        ASSERT_TRUE(test::wait_for_library(*window_));
    }
    EXPECT_EQ(read_settings().value("reports_folder").toString(), folder());  // refreshing never writes
}

// Opening a report and selecting reports for comparison are separate: even an open that ends in an
// error box must leave rows 0 and 1 ticked.
TEST_F(LibraryWindowTest, DoubleClickOpensThroughTheOrdinaryOpenAndKeepsTheTicks) {
    tick(0);
    tick(1);
    window_->open_library_item(item(6));  // the broken package: the open reports it
    ASSERT_EQ(watcher_.seen().size(), 1);
    EXPECT_EQ(watcher_.seen()[0].title, "Błąd pliku");
    EXPECT_EQ(window_->compare_report_paths, paths({0, 1}));
    EXPECT_EQ(ticked_rows(), (QStringList{"0", "1"}));
}

// The selection is set directly, past the tick handler, because ticking would refuse the third
// report and the second site. This way the comparison's own checks are reached.
TEST_F(LibraryWindowTest, CompareRefusals) {
    struct Case {
        const char* what;
        QSet<QString> chosen;
        QString title;
        QString text;
        int icon;
    };
    // The cases follow the checks in turn: first the count must be two, then both paths must have
    // an entry in the library, then the sites must agree. The pair with the unknown path passes
    // the count and fails only at the lookup.
    const Case cases[] = {
        {"none ticked", {}, "Porównanie raportów",
         "Zaznacz checkbox przy dokładnie dwóch raportach tej samej lokalizacji.", QMessageBox::Information},
        {"one ticked", paths({0}), "Porównanie raportów",
         "Zaznacz checkbox przy dokładnie dwóch raportach tej samej lokalizacji.", QMessageBox::Information},
        {"three ticked", paths({0, 1, 2}), "Porównanie raportów",
         "Zaznacz checkbox przy dokładnie dwóch raportach tej samej lokalizacji.", QMessageBox::Information},
        {"path without entry", {window_->report_library[0].path, "/nie/ma.solpak"}, "Porównanie raportów",
         "Nie udało się odczytać danych zaznaczonych raportów.", QMessageBox::Warning},
        {"different sites", paths({0, 3}), "Różne lokalizacje", "Zaznaczone raporty pochodzą z różnych lokalizacji.",
         QMessageBox::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        watcher_.clear();
        window_->compare_report_paths = c.chosen;
        window_->compare_selected_reports();
        ASSERT_EQ(watcher_.seen().size(), 1);
        EXPECT_EQ(watcher_.seen()[0].title, c.title);
        EXPECT_EQ(watcher_.seen()[0].text, c.text);
        EXPECT_EQ(watcher_.seen()[0].icon, c.icon);
        // A refusal leaves the selection as it was, so the user can correct it without starting
        // again.
        EXPECT_EQ(window_->compare_report_paths, c.chosen);
    }
}

// The broken package has an empty site, so it passes both the tick rule and the site check. Only
// reading its contents fails, and the box must then name the file, since two were chosen.
TEST_F(LibraryWindowTest, UnreadablePackageEndsTheComparisonWithItsOwnDescription) {
    tick(0);
    tick(6);  // no site: pairs with Farma A
    ASSERT_EQ(window_->compare_report_paths, paths({0, 6}));
    watcher_.clear();
    window_->compare_selected_reports();
    ASSERT_EQ(watcher_.seen().size(), 1);
    EXPECT_EQ(watcher_.seen()[0].title, "Błąd porównania");
    EXPECT_EQ(watcher_.seen()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(watcher_.seen()[0].text.contains("broken.solpak")) << watcher_.seen()[0].text.toStdString();
    EXPECT_EQ(window_->compare_report_paths, paths({0, 6}));
}

TEST_F(LibraryWindowTest, ComparisonShowsTheOlderReportFirstAndKeepsTheTicks) {
    tick(1);  // 2023, ticked first: the order comes from the dates
    tick(0);  // 2022
    QString header;
    std::vector<QStringList> rows;
    watcher_.clear();
    // The answer runs while the comparison dialog is open inside compare_selected_reports, which
    // is when its header and table can be read. The texts are copied into the local variables,
    // because the checks come after the dialog has closed.
    watcher_.set_answer([&](QWidget* w) {
        if (auto* d = qobject_cast<ReportCompareDialog*>(w)) {
            header = d->findChild<QLabel*>("compareHeader")->text();
            for (int r = 0; r < d->table()->rowCount(); ++r) {
                QStringList row;
                for (int col = 0; col < 4; ++col) row << d->table()->item(r, col)->text();
                rows.push_back(row);
            }
            d->accept();
        }
    });
    window_->compare_selected_reports();
    ASSERT_EQ(watcher_.seen().size(), 1);
    EXPECT_EQ(watcher_.seen()[0].title, "Porównanie inspekcji cyklicznych");
    EXPECT_EQ(header, "<b>Porównanie raportów</b><br>Farma A<br>2022-05-14  →  2023-06-02");
    // Panel 2 comes first although the packages list it second: a new defect goes before a mere
    // change of temperature. For panel 1 the differences are newer minus older, 55.0 - 61.2 = -6.2
    // and 40.8 - 40.0 = +0.8.
    const std::vector<QStringList> expected{
        {"2", "NOWA USTERKA", "Brak", "HOTSPOT"},
        {"1", "TEMPERATURA", "Tmax: 61.2°C; Tavg: 40.0°C", "Tmax: 55.0°C (-6.2); Tavg: 40.8°C (+0.8)"},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(window_->compare_report_paths, paths({0, 1}));
    EXPECT_EQ(ticked_rows(), (QStringList{"0", "1"}));
}

// The comparison's rows lead to a panel only when the newer report, b, is the open one. With a
// open the same double click must leave nothing selected.
TEST_F(LibraryWindowTest, ADoubleClickedComparisonRowShowsItsPanelWhenTheNewerReportIsOpen) {
    tick(0);  // 2022
    tick(1);  // 2023: the newer one
    struct Case {
        const char* open;  // the report open in the window
        const char* expected;  // the panel id shown after a double click on the first row
    };
    const Case cases[] = {{"a.solpak", ""}, {"b.solpak", "2"}};
    for (const Case& c : cases) {
        window_->load_report_path(qpath(root_ / c.open));
        // A null panel clears the selection, so that a panel still shown from loading or from the
        // case before cannot pass for the result of the double click.
        window_->show_panel(JsonPtr());
        QString first_row;
        watcher_.clear();
        watcher_.set_answer([&](QWidget* w) {
            if (auto* d = qobject_cast<ReportCompareDialog*>(w)) {
                first_row = d->table()->item(0, 0)->text();
                // The table's signal is emitted directly instead of simulating mouse events; row 0
                // is the new defect of panel 2.
                emit d->table()->cellDoubleClicked(0, 3);
                d->accept();
            }
        });
        window_->compare_selected_reports();
        ASSERT_EQ(watcher_.seen().size(), 1) << c.open;
        EXPECT_EQ(first_row, "2");
        const QString shown = window_->selected_panel ? QString::fromStdString(panel_id_text(*window_->selected_panel)) : "";
        EXPECT_EQ(shown, QString::fromUtf8(c.expected)) << c.open;
        // Pointers are compared, not ids: the selected panel must be the very record of the open
        // project, here the second one, and not a copy read for the comparison.
        if (*c.expected) { EXPECT_EQ(window_->selected_panel.get(), project_panels(window_->project)[1].get()); }
    }
}

// Covers the whole path of a choice: the dialog's folder goes to the settings file, the list is
// read anew from it, and the tick made in the former folder is dropped. The second part cancels
// the dialog and expects the stored folder and the list unchanged.
TEST_F(LibraryWindowTest, ChoosingAFolderStoresItAndRefreshes) {
    const fs::path other = fs::path(tmp_.path().toStdString()) / "inne";
    test::write_package(other / "z.solpak", manifest("Farma Z", "2020-02-02"));
    const QString chosen = qpath(other);
    tick(0);
    watcher_.clear();
    watcher_.set_answer([&](QWidget* w) {
        if (auto* fd = qobject_cast<QFileDialog*>(w)) {
            fd->setDirectory(chosen);
            fd->selectFile(chosen);
            // QFileDialog declares accept as protected, so the call goes through QDialog; being
            // virtual, it still ends in the file dialog's own version.
            static_cast<QDialog*>(fd)->accept();  // QFileDialog::accept validates the choice
        }
    });
    window_->choose_reports_folder();
    ASSERT_TRUE(test::wait_for_library(*window_));
    ASSERT_EQ(watcher_.seen().size(), 1);
    EXPECT_EQ(watcher_.seen()[0].title, "Wskaż folder z raportami .solpak");
    // The path is cleaned before comparing, since the same folder may be written with a trailing
    // slash or doubled separators.
    EXPECT_EQ(QDir::cleanPath(read_settings().value("reports_folder").toString()), chosen);
    ASSERT_EQ(window_->report_library.size(), 1u);
    EXPECT_EQ(window_->report_library[0].site_name, "Farma Z");
    EXPECT_TRUE(window_->compare_report_paths.isEmpty());

    // Cancelling changes nothing.
    watcher_.set_answer({});
    watcher_.clear();
    window_->choose_reports_folder();
    ASSERT_TRUE(test::wait_for_library(*window_));
    ASSERT_EQ(watcher_.seen().size(), 1);
    EXPECT_EQ(QDir::cleanPath(read_settings().value("reports_folder").toString()), chosen);
    EXPECT_EQ(window_->report_library.size(), 1u);
}

TEST(LibraryStartup, EmptyFolderSettingAsksAndNoLeavesTheLibraryEmpty) {
    write_settings({{"reports_folder", ""}});
    // The watcher must be ready before the window is made, because the question comes up during
    // start-up without further action by the test.
    ModalWatcher watcher;
    watcher.answer_with(QMessageBox::No);
    MainWindow window;
    ASSERT_TRUE(test::wait_for_library(window));
    ASSERT_EQ(watcher.seen().size(), 1);
    EXPECT_EQ(watcher.seen()[0].title, "Biblioteka raportów");
    EXPECT_EQ(watcher.seen()[0].text, "Czy chcesz teraz wskazać folder, w którym przechowywane są pliki .solpak?");
    EXPECT_EQ(watcher.seen()[0].icon, QMessageBox::Question);
    EXPECT_EQ(window.library_info->text(), "Folder raportów: nie wybrano");
    EXPECT_EQ(window.library_list->count(), 0);
}

TEST(LibraryStartup, YesOpensTheFolderChoiceAndCancellingKeepsNoFolder) {
    // Here the key is absent altogether, while the test above stores an empty text; both count as
    // no folder and lead to the question.
    write_settings({});
    ModalWatcher watcher;
    watcher.answer_with(QMessageBox::Yes);  // the folder dialog is then rejected
    MainWindow window;
    ASSERT_TRUE(test::wait_for_library(window));
    // Two modal windows in a fixed order are expected: the question and, after Yes, the folder
    // choice. Cancelling the second must leave the stored setting empty.
    ASSERT_EQ(watcher.seen().size(), 2);
    EXPECT_EQ(watcher.seen()[0].title, "Biblioteka raportów");
    EXPECT_EQ(watcher.seen()[1].title, "Wskaż folder z raportami .solpak");
    EXPECT_EQ(window.library_info->text(), "Folder raportów: nie wybrano");
    EXPECT_EQ(window.library_list->count(), 0);
    EXPECT_TRUE(read_settings().value("reports_folder").toString().isEmpty());
}

TEST(LibraryStartup, StoredFolderThatIsGoneIsRefreshedWithoutAQuestion) {
    QTemporaryDir tmp;
    // The path lies in a real temporary folder but is never created. Only an empty setting brings
    // the question; a remembered folder that is missing is kept and explained by an item in the
    // list.
    const QString gone = tmp.filePath("usuniety");
    write_settings({{"reports_folder", gone}});
    ModalWatcher watcher;
    MainWindow window;
    ASSERT_TRUE(test::wait_for_library(window));
    EXPECT_TRUE(watcher.seen().isEmpty());
    ASSERT_EQ(window.library_list->count(), 1);
    EXPECT_EQ(window.library_list->item(0)->text(), "Wybrany folder nie istnieje.");
}

TEST(LibraryStartup, StoredFolderWithLongNumbersInAManifestIsListed) {
    // Numbers that a faulty full-precision conversion once crashed on, read
    // at every start from the remembered folder.
    QTemporaryDir tmp;
    const fs::path root(tmp.path().toStdString());
    // Both counts are valid JSON numbers far too small for a double: the first has 350 zeros after
    // the point, about 1e-351, and the second is about 1.3e-334, while the smallest positive
    // double is about 4.9e-324. They come out as zero, hence the two zeros in the expected text.
    test::write_package(root / "a.solpak",
                        R"({"site_name":"Farma A","inspection_date":"2023-05-14","panel_count":0.)" +
                            std::string(350, '0') +
                            R"(1,"defect_count":128.74836467836484838364836483643636483648e-336})",
                        R"({"panels":[]})");
    write_settings({{"reports_folder", qpath(root)}});
    ModalWatcher watcher;
    MainWindow window;
    ASSERT_TRUE(test::wait_for_library(window));
    EXPECT_TRUE(watcher.seen().isEmpty());
    ASSERT_EQ(window.library_list->count(), 1);
    EXPECT_EQ(window.library_list->item(0)->text(), "Farma A\n2023-05-14  •  0 usterek  •  0 paneli");
}

}  // namespace
}  // namespace heliodex
