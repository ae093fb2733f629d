// The list, the map and the filters together, and the desktop habits of the
// main window: shortcuts, recent packages, the empty-filter message, the map
// following the selection, the "most urgent first" order, the library's
// unreadable packages and the work order's decimal comma.
#include "app_fixtures.h"
#include "clickable_polygon.h"
#include "defect_order.h"
#include "defect_search_bar.h"
#include "empty_filter_notice.h"
#include "export_actions.h"
#include "main_window_shortcuts.h"
#include "map2d_view.h"
#include "modal_watcher.h"
#include "panel_rules.h"
#include "sample_package.h"
#include "work_order.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test;

namespace {

DesktopMenus* menus_of(MainWindow& w) { return w.findChild<DesktopMenus*>(); }

// Compares the full title and gives null when no menu has it.
QMenu* menu_titled(MainWindow& w, const QString& title) {
    for (QAction* a : w.menuBar()->actions()) {
        if (a->text() == title) return a->menu();
    }
    return nullptr;
}

QAction* entry_titled(QMenu* menu, const QString& text) {
    // A null menu counts as empty, so a lookup through menu_titled with a wrong title ends in null
    // and a failed assertion, not in a crash.
    for (QAction* a : menu ? menu->actions() : QList<QAction*>()) {
        if (a->text() == text) return a;
    }
    return nullptr;
}

// Ids of the entries that are not hidden, in list order, so it checks both filtering and sorting.
QStringList list_ids(const QListWidget& list) {
    QStringList out;
    for (const JsonPtr& p : shown_defects(list)) out << QString::fromStdString(panel_id_text(*p));
    return out;
}

// A package whose defects have ids that sort differently by code point and naturally.
tools::PackageBuilder numbered_package() {
    // The ids tell the two orders apart: by code point T10 comes before T9, by number after it. T1
    // has no priority, and T11 has a lower-case one that counts as P4 only when case is ignored.
    tools::PackageBuilder b;
    b.add("manifest.json", R"({"site_name": "Farma Numery"})")
        .add("data/project.json", R"({"panels": [
            {"panel_id": "T10", "priority": "P4", "defect": "Hot-spot"},
            {"panel_id": "T2", "priority": "P1", "defect": "Dioda"},
            {"panel_id": "T9", "priority": "P4", "defect": "Hot-spot"},
            {"panel_id": "T1", "defect": "Zabrudzenie"},
            {"panel_id": "T11", "priority": "p4", "defect": "Hot-spot"},
            {"panel_id": "T3", "priority": "P1", "defect": "Dioda"}
        ]})");
    return b;
}

}  // namespace

TEST(NaturalOrder, DigitRunsCompareByValue) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Equal numbers are told apart by their zeros, so "T2" comes before "T02" and the order stays
    // strict. The 20- and 21-digit runs do not fit a 64-bit integer, so runs cannot be compared by
    // converting them. Letters go by code point, which puts "Ż" after "Z".
    for (const Case& c : {Case{"T2", "T10", true}, Case{"T10", "T2", false}, Case{"T2", "T2", false},
                          Case{"T2", "T02", true}, Case{"T02", "T2", false}, Case{"T1-R2", "T1-R10", true},
                          Case{"A", "B", true}, Case{"T2", "T2a", true}, Case{"", "T", true},
                          Case{"T99999999999999999999", "T100000000000000000000", true}, Case{"Ż1", "Z1", false}}) {
        EXPECT_EQ(natural_less(c.a, c.b), c.less) << c.a << " < " << c.b;
    }
}

TEST(DesktopHabits, MenusShowTheShortcutsBesideTheirEntries) {
    QTemporaryDir folder;
    ModalWatcher watcher;
    auto w = make_window(folder.path());
    struct Case {
        const char* menu;
        const char* entry;
        QKeySequence keys;
    };
    const Case cases[] = {
        {"Plik", "Otwórz .solpak", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"Plik", "Odśwież bibliotekę", QKeySequence(Qt::Key_F5)},
        {"Plik", "Eksportuj usterki…", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"Plik", "Zlecenie serwisowe (PDF)…", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"Plik", "Zakończ", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"Filtry", "Szukaj w usterkach", QKeySequence(Qt::CTRL | Qt::Key_F)},
    };
    for (const Case& c : cases) {
        QAction* a = entry_titled(menu_titled(*w, QString::fromUtf8(c.menu)), QString::fromUtf8(c.entry));
        ASSERT_TRUE(a) << c.entry;
        EXPECT_EQ(a->shortcut(), c.keys) << c.entry;
    }
    // The recent packages right under the open entry, "Zakończ" last.
    const QList<QAction*> file = menu_titled(*w, QStringLiteral("Plik"))->actions();
    EXPECT_EQ(file[1]->text(), QStringLiteral("Ostatnio otwierane"));
    EXPECT_TRUE(file[1]->menu());
    EXPECT_EQ(file.last()->text(), QStringLiteral("Zakończ"));
    const QList<QAction*> help = menu_titled(*w, QStringLiteral("Pomoc"))->actions();
    ASSERT_EQ(help.size(), 2);
    EXPECT_EQ(help[0]->text(), QStringLiteral("Skróty klawiszowe"));

    // The box is modal, so the call returns only once the watcher has dealt with it; its title and
    // text are then read from what the watcher recorded.
    menus_of(*w)->show_shortcuts();
    ASSERT_EQ(watcher.seen().size(), 1);
    EXPECT_EQ(watcher.seen()[0].title, QStringLiteral("Skróty klawiszowe"));
    for (const char* s : {"Ctrl+O", "Ctrl+F", "Ctrl+E", "Ctrl+P", "F5", "Ctrl+Q", "Szukaj w usterkach", "Zakończ"}) {
        EXPECT_TRUE(watcher.seen()[0].text.contains(QString::fromUtf8(s))) << s;
    }
}

TEST(DesktopHabits, KeysReachTheSearchFieldAndQuit) {
    QTemporaryDir folder;
    ModalWatcher watcher;
    auto w = make_window(folder.path());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->activateWindow();
    // Shortcuts reach only an active window, and activation may come later than the request, so
    // the test waits for it.
    QTRY_VERIFY(w->isActiveWindow());
    w->defect_search->search->setText(QStringLiteral("hot"));
    // Focus is put on the list first, so that the field can have it afterwards only through
    // Ctrl+F.
    w->list->setFocus();
    QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(w->defect_search->search->hasFocus());
    EXPECT_EQ(w->defect_search->search->selectedText(), QStringLiteral("hot"));  // typing replaces the search
    QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(w->isVisible());
}

TEST(DesktopHabits, RecentPackagesAreTheLastTenAndAVanishedOneLeaves) {
    remove_settings();
    QTemporaryDir packages;
    ModalWatcher watcher;
    auto w = make_window(packages.path());
    DesktopMenus* menus = menus_of(*w);
    // The menu is filled by a direct call, here and before each later check, as the test never
    // opens it.
    menus->fill_recent_menu();
    ASSERT_EQ(menus->recent_menu->actions().size(), 1);
    EXPECT_FALSE(menus->recent_menu->actions()[0]->isEnabled());  // "Brak ostatnio otwieranych raportów"

    QStringList paths;
    // Twelve packages are opened for ten places. With r11 first, place 9 holds r2 (11 - 9), and r0
    // and r1 drop out of the menu.
    for (int i = 0; i < 12; ++i) {
        paths << write_package(packages, good_package("Farma " + std::to_string(i)), QStringLiteral("r%1.solpak").arg(i));
        w->load_report_path(paths.last());
    }
    menus->fill_recent_menu();
    QList<QAction*> entries = menus->recent_menu->actions();
    ASSERT_EQ(entries.size(), RECENT_MENU_ENTRIES);
    EXPECT_EQ(entries[0]->data().toString(), paths[11]);  // newest first
    EXPECT_TRUE(entries[0]->text().contains(QStringLiteral("r11.solpak")));
    EXPECT_EQ(entries[9]->data().toString(), paths[2]);

    // An entry opens its package.
    w->load_report_path(paths[0]);
    menus->fill_recent_menu();
    // Opening r0 moved it to the front and r11 to place 1, so this entry opens r11 again.
    menus->recent_menu->actions()[1]->trigger();
    EXPECT_EQ(w->opened_report_path, paths[11]);
    EXPECT_TRUE(watcher.seen().isEmpty());

    // A vanished package: a message, and gone from the menu and the settings.
    ASSERT_TRUE(QFile::remove(paths[5]));
    menus->fill_recent_menu();
    QAction* gone = nullptr;
    for (QAction* a : menus->recent_menu->actions()) {
        // Filling the menu still lists r5 although its file is gone; the entry is dropped only
        // when it is chosen.
        if (a->data().toString() == paths[5]) gone = a;
    }
    ASSERT_TRUE(gone);
    gone->trigger();
    ASSERT_EQ(watcher.seen().size(), 1);
    EXPECT_EQ(watcher.seen()[0].title, QStringLiteral("Ostatnio otwierane"));
    EXPECT_TRUE(watcher.seen()[0].text.contains(QStringLiteral("r5.solpak")));
    EXPECT_EQ(w->opened_report_path, paths[11]);  // the open report stays
    menus->fill_recent_menu();
    for (QAction* a : menus->recent_menu->actions()) EXPECT_NE(a->data().toString(), paths[5]);
    // r5 is gone and the menu still has ten entries: r2 moves up into the last place. More paths
    // therefore have to be kept than the menu shows.
    EXPECT_EQ(menus->recent_menu->actions().size(), RECENT_MENU_ENTRIES);
    EXPECT_FALSE(read_settings_text().contains(QStringLiteral("r5.solpak")));
    // Nothing beyond the three members is written unless the user asks for it.
    EXPECT_FALSE(read_settings_text().contains(QString::fromLatin1(MOST_URGENT_FIRST_SETTING)));
}

TEST(DesktopHabits, AFilterThatMatchesNothingSaysSoAndClears) {
    remove_settings();
    QTemporaryDir packages;
    ModalWatcher watcher;
    auto w = make_window(packages.path());
    // A child of a hidden window never counts as visible, so the window has to be shown before the
    // notice can be checked.
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* notice = w->list->findChild<EmptyFilterNotice*>();
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->isVisible());  // an empty list before any open is no filter result
    w->load_report_path(write_package(packages, good_package(), "a.solpak"));
    ASSERT_EQ(w->list->count(), 5);
    EXPECT_FALSE(notice->isVisible());

    struct Step {
        const char* text;
        int priority;
        bool empty;
    };
    // The cases cover text alone, priority alone and both together, and the notice has to come and
    // go between them. The last step matches nothing on purpose: the notice must be showing for
    // the checks and the click below.
    for (const Step& s : {Step{"xyz", -1, true}, Step{"", -1, false}, Step{"", 3, true}, Step{"dioda", 0, false},
                          Step{"dioda", 2, true}}) {
        w->defect_search->search->setText(QString::fromUtf8(s.text));
        w->defect_search->choose_priority(s.priority);
        EXPECT_EQ(notice->isVisible(), s.empty) << s.text << " " << s.priority;
    }
    EXPECT_EQ(notice->message->text(), QStringLiteral("Brak usterek spełniających warunki."));
    EXPECT_TRUE(w->list->viewport()->rect().contains(notice->geometry()));
    EXPECT_GT(notice->clear->width(), 0);
    // One click has to clear the text and the priority class together, since "dioda" and class 2
    // are both still set.
    QTest::mouseClick(notice->clear, Qt::LeftButton);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(w->defect_search->search->text().isEmpty());
    EXPECT_FALSE(w->defect_search->filter().active());
    EXPECT_EQ(list_ids(*w->list), QStringList({"N", "A", "B", "C", "Z"}));
}

TEST(DesktopHabits, SelectingADefectPansAZoomedMapToItsOutline) {
    remove_settings();
    QTemporaryDir packages;
    ModalWatcher watcher;
    tools::SampleOptions options;
    options.with_model = false;
    options.with_images = false;
    tools::write_sample_package(std::filesystem::path(packages.filePath("farma.solpak").toStdString()), options);
    auto w = make_window(packages.path());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->load_report_path(packages.filePath("farma.solpak"));
    ASSERT_GE(w->list->count(), 4);
    Map2DView& map = *w->map2d;
    // Pending layout and fitting are finished first, so that they cannot change the scale after
    // the zoom.
    QApplication::processEvents();
    map.scale(8, 8);
    const QTransform zoomed = map.transform();
    // True only if the whole outline, mapped from scene to viewport pixels, lies inside the
    // viewport. An unknown id gives false.
    auto shows = [&map](const QString& id) {
        ClickablePolygon* o = map.panel_items.value(id);
        return o && map.viewport()->rect().contains(map.mapFromScene(o->sceneBoundingRect()).boundingRect());
    };
    auto id_at = [&](int row) {
        return QString::fromStdString(panel_id_text(*w->list->item(row)->data(Qt::UserRole).value<JsonPtr>()));
    };
    // Each way of choosing an entry: a click, then the key that moves to the next one.
    for (int row = 0; row < 2; ++row) {
        // Moves the map away from the outline: to the bottom right corner, or to the top left one
        // if the outline is visible there. Without this the map might show it already and the test
        // would prove nothing.
        map.centerOn(map.sceneRect().bottomRight());
        if (shows(id_at(row))) map.centerOn(map.sceneRect().topLeft());
        ASSERT_FALSE(shows(id_at(row))) << row;
        if (row == 0) {
            // Loading has already made row 0 current, so this click changes no selection and still
            // has to pan the map. The key press in the other branch does change the current row.
            QTest::mouseClick(w->list->viewport(), Qt::LeftButton, {}, w->list->visualItemRect(w->list->item(0)).center());
        } else {
            w->list->setFocus();
            QTest::keyClick(w->list, Qt::Key_Down);
        }
        EXPECT_EQ(w->list->currentRow(), row);
        EXPECT_TRUE(shows(id_at(row))) << row;
        // The scroll position is not part of the view's transform, so an equal transform means
        // that the zoom was kept.
        EXPECT_EQ(map.transform(), zoomed) << row;  // panned only
    }
    // An outline already in view moves nothing, whichever way it is chosen again.
    const int h = map.horizontalScrollBar()->value();
    const int v = map.verticalScrollBar()->value();
    // The 3 pixels serve as a marker: if choosing the outline again centred the map, the bar would
    // not stay at h - 3.
    map.horizontalScrollBar()->setValue(h - 3);  // still in view, a few pixels off
    ASSERT_TRUE(shows(id_at(1)));
    w->show_panel(w->selected_panel);
    QTest::mouseClick(w->list->viewport(), Qt::LeftButton, {}, w->list->visualItemRect(w->list->item(1)).center());
    EXPECT_EQ(map.horizontalScrollBar()->value(), h - 3);
    EXPECT_EQ(map.verticalScrollBar()->value(), v);
}

TEST(DesktopHabits, MostUrgentFirstOrdersTheListTheExportAndTheWorkOrder) {
    remove_settings();
    QTemporaryDir packages;
    ModalWatcher watcher;
    auto w = make_window(packages.path());
    // In the ordinary order T1 comes first because its priority is empty, then the P1 entries,
    // then "P4" with T10 before T9, since "1" sorts before "9". T11 is last because "p4" sorts
    // after "P4".
    w->load_report_path(write_package(packages, numbered_package(), "n.solpak"));
    // The ordinary order: by priority text, ids by code point.
    EXPECT_EQ(list_ids(*w->list), QStringList({"T1", "T2", "T3", "T10", "T9", "T11"}));
    // The setting must not be written before the user has made a choice.
    EXPECT_FALSE(read_settings_text().contains(QString::fromLatin1(MOST_URGENT_FIRST_SETTING)));

    w->defect_search->search->setText(QStringLiteral("hot"));
    // Rows count hidden entries too: T9 is row 4 of the full list, although the search shows only
    // three.
    w->list_clicked(w->list->item(4));  // T9
    menus_of(*w)->most_urgent_action->trigger();
    EXPECT_TRUE(w->most_urgent_first);
    EXPECT_TRUE(read_settings_text().contains(QStringLiteral("\"defects_most_urgent_first\": true")));
    EXPECT_EQ(w->defect_search->search->text(), QStringLiteral("hot"));  // the search stays
    EXPECT_EQ(list_ids(*w->list), QStringList({"T9", "T10", "T11"}));
    // Sorting again moves T9 from row 4 to the front, and the selection has to follow the entry,
    // not the row. The part before the first separator is the id.
    EXPECT_EQ(w->list->currentItem()->text().section(QStringLiteral("  •  "), 0, 0), QStringLiteral("T9"));
    w->defect_search->search->clear();
    // P4 first with its ids in natural order, T11's "p4" counting as the same class, then P1, and
    // the entry without a priority last.
    const QStringList urgent = {"T9", "T10", "T11", "T2", "T3", "T1"};
    EXPECT_EQ(list_ids(*w->list), urgent);
    QStringList work_order;
    // The work order does its own sequencing, which has to keep the list's order here.
    for (const JsonPtr& p : work_order_sequence(shown_defects(*w->list))) {
        work_order << QString::fromStdString(panel_id_text(*p));
    }
    EXPECT_EQ(work_order, urgent);

    QTemporaryDir out;
    const QString csv = out.filePath("usterki.csv");
    watcher.set_answer([&](QWidget* d) { choose_file(d, csv); });
    export_defects(*w);
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList exported;
    // The first line is the header, and the id is the first field of each following line.
    for (const QString& line : QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts).mid(1)) {
        exported << line.section(u';', 0, 0);
    }
    EXPECT_EQ(exported, urgent);

    // The choice is kept: a new window lists the same way; unticked, the
    // ordinary order is back.
    auto again = std::make_unique<MainWindow>();
    // The action is ticked before a report is loaded, so the new window took the choice from the
    // settings and not from the first window.
    EXPECT_TRUE(menus_of(*again)->most_urgent_action->isChecked());
    again->load_report_path(write_package(packages, numbered_package(), "m.solpak"));
    EXPECT_EQ(list_ids(*again->list), urgent);
    // Triggering the ticked action unticks it. The setting is then written as false and not
    // removed.
    menus_of(*again)->most_urgent_action->trigger();
    EXPECT_EQ(list_ids(*again->list), QStringList({"T1", "T2", "T3", "T10", "T9", "T11"}));
    EXPECT_TRUE(read_settings_text().contains(QStringLiteral("\"defects_most_urgent_first\": false")));
}

TEST(DesktopHabits, AnUnreadablePackageIsMarkedInTheLibrary) {
    remove_settings();
    QTemporaryDir packages;
    ModalWatcher watcher;
    // Both files are in the folder before the window is built, as the library is checked straight
    // afterwards with no refresh.
    write_package(packages, good_package(), "dobry.solpak");
    QFile broken(packages.filePath("zly.solpak"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("to nie jest archiwum");
    broken.close();
    auto w = make_window(packages.path());
    ASSERT_EQ(w->library_list->count(), 2);
    int marked = 0;
    for (int i = 0; i < 2; ++i) {
        QListWidgetItem* item = w->library_list->item(i);
        // The row order is not assumed; the file name in the tooltip tells which entry is the
        // unreadable one. An icon has to be there for that entry and missing for the other.
        const bool unreadable = item->toolTip().contains(QStringLiteral("zly.solpak"));
        EXPECT_EQ(!item->icon().isNull(), unreadable) << item->text().toStdString();
        if (unreadable) {
            ++marked;
            EXPECT_EQ(item->text(), QStringLiteral("Bez nazwy\n-  •  0 usterek  •  0 paneli"));
        }
    }
    // Guards the loop: if neither tooltip named the file and neither entry had an icon, the checks
    // inside would pass without testing anything.
    EXPECT_EQ(marked, 1);
}

TEST(DesktopHabits, TheWorkOrderWritesTemperaturesWithADecimalComma) {
    remove_settings();
    QTemporaryDir packages;
    ModalWatcher watcher;
    auto w = make_window(packages.path());
    w->load_report_path(write_package(packages, good_package(), "a.solpak"));
    const QString pdf = packages.filePath("zlecenie.pdf");
    // The answer for the save dialog has to be in place before the export, which waits in that
    // dialog.
    watcher.set_answer([&](QWidget* d) { choose_file(d, pdf); });
    export_work_order(*w);
    ASSERT_TRUE(QFile::exists(pdf));
    QProcess p;
    // The text is read back with the external tool pdftotext; "-" sends it to standard output. If
    // the tool cannot be started the wait returns false and the test fails.
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    // The difference is the highest reading less the reference, 60 - 40 = 20, and whole numbers
    // are still written with one decimal.
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Panel C: 30 / 35 / 60, Tref 40, ΔT 20.
    for (const char* s : {"30,0 °C", "35,0 °C", "60,0 °C", "40,0 °C", "20,0 °C"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
    }
    // Finding the comma forms does not rule out a second place that prints the same value with a
    // point, so that form is checked separately.
    EXPECT_FALSE(text.contains(QStringLiteral("60.0 °C")));
}
