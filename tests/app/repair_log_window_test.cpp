// The repair log in the main window: the card's section writes beside the
// package, the defect list shows the logged state beside the package's own,
// the crew's name is remembered, and a refused log is named and left alone.
#include "app_fixtures.h"
#include "defect_search_bar.h"
#include "library_wait.h"

#include "panel_card.h"
#include "repair_log.h"
#include "repair_log_controls.h"
#include "repair_log_section.h"
#include "repair_marks.h"
#include "layer_legend.h"
#include "settings.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test;

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so the result alone
// does not tell the two apart.
QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Picks the row whose text starts with the id followed by two spaces, so "A" does not also match a
// row for "A1". It calls the window's click handler directly, without a mouse event. An id that is
// not found fails the test but does not stop it: the caller runs on with the earlier selection.
void select(MainWindow& w, const QString& id) {
    for (int i = 0; i < w.list->count(); ++i) {
        if (w.list->item(i)->text().startsWith(id + QStringLiteral("  "))) {
            w.list_clicked(w.list->item(i));
            return;
        }
    }
    ADD_FAILURE() << "no entry " << id.toStdString();
}

// Reads rows hidden by a filter too, since it never asks whether a row is shown.
QStringList list_texts(const MainWindow& w) {
    QStringList texts;
    for (int i = 0; i < w.list->count(); ++i) texts << w.list->item(i)->text();
    return texts;
}

TEST(RepairLogWindow, LogsBesideThePackageAndShowsItBesideThePackagesState) {
    remove_settings();
    QTemporaryDir dir;
    const QString package = write_package(dir, good_package(), QStringLiteral("farma.solpak"));
    // Taken before a window opens the package, to compare with the bytes after an entry has been
    // saved.
    const QByteArray package_bytes = bytes_of(package);
    // The baseline: the list's texts while nothing is logged. The window lives only inside the
    // lambda, so it is gone before the next one opens.
    const QStringList plain = [&] {
        auto w = open_window_at(dir.path(), package, QSize(1500, 900));
        return list_texts(*w);
    }();
    {
        auto w = open_window_at(dir.path(), package, QSize(1500, 900));
        RepairLogSection& s = *w->repair_log->section;
        select(*w, QStringLiteral("C"));
        EXPECT_EQ(s.state_label->text(), QStringLiteral("Brak wpisów dla tego modułu."));
        EXPECT_EQ(s.package_label->text(), QStringLiteral("Stan serwisowy według pakietu: -"));
        EXPECT_TRUE(s.save_btn->isEnabled());
        EXPECT_EQ(s.date_edit->date(), QDate::currentDate());
        s.state_box->setCurrentIndex(s.state_box->findText(QStringLiteral("naprawiono")));
        s.crew_edit->setText(QStringLiteral("Jan Kowalski"));
        s.note_edit->setText(QStringLiteral("wymieniono moduł"));
        // Saves through the button, as a user would; the other tests call save_entry() directly.
        s.save_btn->click();
        // isVisibleTo() asks whether the notice would show if the section did, so the answer does
        // not depend on the window being on screen.
        EXPECT_FALSE(s.notice->isVisibleTo(&s)) << s.notice->text().toStdString();
        EXPECT_TRUE(s.state_label->text().startsWith(QStringLiteral("Stan w dzienniku: naprawiono\n")));
        EXPECT_TRUE(s.state_label->text().contains(QStringLiteral("Jan Kowalski  •  wymieniono moduł")));
        EXPECT_TRUE(s.note_edit->text().isEmpty());
        // The package's own state stays as the package says.
        EXPECT_TRUE(w->card->subtitle->text().endsWith(QStringLiteral("  •  -")));
    }
    EXPECT_EQ(bytes_of(package), package_bytes);
    // Read back from disk after the window has closed, so the entry is checked in the file and not
    // in the window's memory.
    const RepairLogFile file = read_repair_log_file(repair_log_sidecar_path(package));
    ASSERT_EQ(file.entries.size(), 1u);
    EXPECT_EQ(file.entries[0].panel_id, QStringLiteral("C"));
    EXPECT_TRUE(read_settings_text().contains(QStringLiteral("\"repair_crew\": \"Jan Kowalski\"")));

    // Opened again with the settings as left: the list entry of C carries
    // its logged state, every other entry is as before, and the name is
    // remembered.
    auto w = std::make_unique<MainWindow>();
    wait_for_library(*w);
    w->load_report_path(package);
    const QStringList marked = list_texts(*w);
    // Must stop the test on a mismatch, because the loop below indexes both lists by the size of
    // the first.
    ASSERT_EQ(marked.size(), plain.size());
    for (int i = 0; i < plain.size(); ++i) {
        if (plain[i].startsWith(QStringLiteral("C  "))) {
            EXPECT_EQ(marked[i], plain[i] + QStringLiteral("  •  dziennik: naprawiono"));
        } else {
            EXPECT_EQ(marked[i], plain[i]);
        }
    }
    EXPECT_EQ(w->repair_log->section->crew_edit->text(), QStringLiteral("Jan Kowalski"));

    // The filters offer the log's states, beside the package's statuses.
    auto menu_texts = [&] {
        QStringList texts;
        for (const QAction* a : w->defect_search->filter_menu->actions()) texts << a->text();
        return texts;
    };
    EXPECT_TRUE(menu_texts().contains(QStringLiteral("Dziennik napraw")));
    // The ids of the rows a filter leaves visible. The id is the text before the first double
    // space: "A  •  P0  •  Pęknięcie" gives "A".
    auto shown_ids = [&] {
        QStringList ids;
        for (int i = 0; i < w->list->count(); ++i) {
            if (!w->list->isRowHidden(i)) ids << w->list->item(i)->text().section(QStringLiteral("  "), 0, 0);
        }
        return ids;
    };
    // Each choice replaces the one before. Only C has an entry, and it is Repaired, so this shows
    // C alone, Recheck shows nothing, NO_REPAIR_ENTRY shows all rows but C, and ANY_REPAIR brings
    // every row back.
    w->defect_search->choose_repair(static_cast<int>(RepairState::Repaired));
    EXPECT_EQ(shown_ids(), QStringList{QStringLiteral("C")});
    EXPECT_EQ(w->defect_search->filters->text(), QStringLiteral("Filtry (1)"));
    w->defect_search->choose_repair(static_cast<int>(RepairState::Recheck));
    EXPECT_TRUE(shown_ids().isEmpty());
    w->defect_search->choose_repair(NO_REPAIR_ENTRY);
    EXPECT_EQ(shown_ids().size(), plain.size() - 1);
    EXPECT_FALSE(shown_ids().contains(QStringLiteral("C")));
    w->defect_search->choose_repair(ANY_REPAIR);
    EXPECT_EQ(shown_ids().size(), plain.size());

    // The service layer: C's badge in its logged state's colour, in that
    // layer only.
    EXPECT_EQ(w->repair_log->map_marks(), nullptr);
    w->layer_mode->setCurrentText(QStringLiteral("Serwis"));
    // Both assertions guard the lines below, which dereference the pointer and take the first
    // mark.
    ASSERT_NE(w->repair_log->map_marks(), nullptr);
    ASSERT_EQ(w->repair_log->map_marks()->marks().size(), 1u);
    // The middle of the outline: (10 + 40) / 2 = 25 and (10 + 30) / 2 = 20.
    EXPECT_EQ(w->repair_log->map_marks()->marks()[0].centre, QPointF(25, 20));  // C's outline, 10..40 x 10..30
    EXPECT_EQ(w->repair_log->map_marks()->marks()[0].colour, QColor(QStringLiteral("#5fc77a")));
    QStringList legend;
    for (const LegendEntry& e : w->legends->map_legend_widget->content().entries) legend << e.text;
    // The legend names all three log states although only one is in use, between the package's own
    // statuses and the selected panel.
    EXPECT_EQ(legend, (QStringList{"sprawny, naprawiony, wymieniony", "inny status lub brak", "dziennik: naprawiono",
                                   "dziennik: sprawdzono — bez usterki", "dziennik: do ponownej kontroli",
                                   "wybrany panel"}));
    w->layer_mode->setCurrentText(QStringLiteral("P0–P4"));
    EXPECT_EQ(w->repair_log->map_marks(), nullptr);
}

TEST(RepairLogWindow, FiltersOfferNoLogStatesWhileTheLogIsEmpty) {
    QTemporaryDir dir;
    const QString package = write_package(dir, good_package(), QStringLiteral("farma.solpak"));
    auto w = open_window_at(dir.path(), package, QSize(1500, 900));
    for (const QAction* a : w->defect_search->filter_menu->actions()) {
        EXPECT_NE(a->text(), QStringLiteral("Dziennik napraw"));
    }
    // The first entry brings them.
    select(*w, QStringLiteral("A"));
    // The form is saved as it stands, with no state chosen. The Repaired filter below finds the
    // entry, so that is the state the form starts with.
    ASSERT_TRUE(w->repair_log->section->save_entry());
    w->defect_search->choose_repair(static_cast<int>(RepairState::Repaired));
    int shown = 0;
    // Adds one for each row that is not hidden.
    for (int i = 0; i < w->list->count(); ++i) shown += !w->list->isRowHidden(i);
    EXPECT_EQ(shown, 1);
}

TEST(RepairLogWindow, RefusedLogIsNamedAndNeverWritten) {
    QTemporaryDir dir;
    const QString package = write_package(dir, good_package(), QStringLiteral("farma.solpak"));
    const QString sidecar = repair_log_sidecar_path(package);
    // Well-formed JSON with a version the reader does not accept, so the refusal comes from the
    // version number; the notice checked below speaks of a newer version.
    const QByteArray garbage = R"({"format":"heliodex-repair-log","version":7,"entries":[]})";
    {
        // The inner scope closes the file, which flushes it, before the window opens and reads it.
        QFile f(sidecar);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    auto w = open_window_at(dir.path(), package, QSize(1500, 900));
    RepairLogSection& s = *w->repair_log->section;
    select(*w, QStringLiteral("C"));
    EXPECT_TRUE(s.notice->isVisibleTo(&s));
    EXPECT_TRUE(s.notice->text().contains(QStringLiteral("nowsza wersja"))) << s.notice->text().toStdString();
    EXPECT_FALSE(s.save_btn->isEnabled());
    EXPECT_EQ(s.state_label->text(), QStringLiteral("Nie odczytano dziennika napraw (poniżej dlaczego)."));
    // Called past the disabled button: the method itself has to refuse and report false, and the
    // file must keep its bytes.
    EXPECT_FALSE(s.save_entry());
    EXPECT_EQ(bytes_of(sidecar), garbage);
}

}  // namespace

namespace {

// Another viewer on the share logs a module: the next selection shows it,
// in the card and in the list.
TEST(RepairLogWindow, AnotherViewersEntryShowsAtTheNextSelection) {
    QTemporaryDir dir;
    const QString package = write_package(dir, good_package(), QStringLiteral("farma.solpak"));
    // Opened before any entry exists, so what shows later cannot come from loading the package.
    auto w = open_window_at(dir.path(), package, QSize(1500, 900));
    // A second log object on the same package stands in for the other viewer; the window is not
    // told of its entry.
    RepairLog other(package);
    other.add(RepairEntry::make(QStringLiteral("A"), RepairState::Recheck, QDate(2026, 4, 1), QStringLiteral("Ekipa B"),
                                QString()));
    select(*w, QStringLiteral("A"));
    EXPECT_TRUE(w->repair_log->section->state_label->text().startsWith(
        QStringLiteral("Stan w dzienniku: do ponownej kontroli")));
    // Compares a whole row, not a part of one: the package's own text comes first and the logged
    // state is appended.
    EXPECT_TRUE(list_texts(*w).contains(QStringLiteral("A  •  P0  •  Pęknięcie  •  dziennik: do ponownej kontroli")))
        << list_texts(*w).join(QLatin1Char('|')).toStdString();
}

}  // namespace
