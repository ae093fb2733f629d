/*
 * Extends menus the main window has already built: it finds them and their entries by visible
 * text, gives entries shortcuts and inserts new ones among them. The constructor does the wiring;
 * after that, menu signals lead to the recent list, the shortcut dialog or
 * MainWindow::set_most_urgent_first(). The window's app_config is the shared state: the recent
 * list is read from it and pruned in it, and the sort order is stored there. A menu text changed
 * elsewhere must be changed here too, or its entry is no longer found.
 */
#include "main_window_shortcuts.h"

#include "defect_search_bar.h"
#include "main_window.h"
#include "panel_rules.h"
#include "settings.h"
#include "qt_text.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalBlocker>

#include <optional>
#include <string>

namespace heliodex {

namespace {

// Compares the whole text, so a '&' mark in a menu's title would count as a difference. Null means
// no such menu, which callers have to allow for.
QMenu* menu_titled(QMenuBar* bar, const QString& title) {
    for (QAction* a : bar->actions()) {
        if (a->menu() && a->text() == title) return a->menu();
    }
    return nullptr;
}

QAction* entry_titled(QMenu* menu, const QString& text) {
    // Takes the null that menu_titled() may give, so the two lookups can be chained without a
    // check between them.
    if (!menu) return nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text() == text) return a;
    }
    return nullptr;
}

// The paths of the settings' recent list that are texts, in order.
QStringList recent_paths(const JsonValue& config) {
    QStringList out;
    const JsonValue* recent = member(config, "recent_reports");
    if (!recent || !recent->IsArray()) return out;
    for (const auto& e : recent->GetArray()) {
        if (e.IsString()) out << qt_text(std::string(e.GetString(), e.GetStringLength()));
    }
    return out;
}

// A text shown in a menu entry: its '&' no shortcut mark.
QString menu_text(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

}  // namespace

DesktopMenus::DesktopMenus(MainWindow& window) : QObject(&window), window_(window) {
    setObjectName("desktopMenus");
    QMenuBar* bar = window.menuBar();
    QMenu* file = menu_titled(bar, QStringLiteral("Plik"));
    QMenu* help = menu_titled(bar, QStringLiteral("Pomoc"));

    auto shortcut = [this](QAction* action, const QKeySequence& keys) {
        // An entry that was not found is skipped and so gets no row in the dialog either. The
        // order of the calls to this lambda is the order of the rows.
        if (!action) return;
        action->setShortcut(keys);
        action->setShortcutVisibleInContextMenu(true);
        shortcut_actions << action;
    };
    QAction* open = entry_titled(file, QStringLiteral("Otwórz .solpak"));
    shortcut(open, QKeySequence(Qt::CTRL | Qt::Key_O));

    // The last packages opened, under the entry that opens one.
    recent_menu = new QMenu(QStringLiteral("Ostatnio otwierane"), file);
    recent_menu->setObjectName("recentReports");
    recent_menu->setToolTipsVisible(true);
    if (file) {
        const QList<QAction*> entries = file->actions();
        const qsizetype at = entries.indexOf(open);
        // With the open entry at index 0 of four, the new menu goes before entry 1. If the open
        // entry is last or not found (indexOf() gives -1), `before` is null and insertMenu()
        // appends.
        QAction* before = at >= 0 && at + 1 < entries.size() ? entries[at + 1] : nullptr;
        file->insertMenu(before, recent_menu);
    }
    connect(recent_menu, &QMenu::aboutToShow, this, &DesktopMenus::fill_recent_menu);
    fill_recent_menu();

    shortcut(entry_titled(file, QStringLiteral("Odśwież bibliotekę")), QKeySequence(Qt::Key_F5));
    shortcut(entry_titled(file, QStringLiteral("Eksportuj usterki…")), QKeySequence(Qt::CTRL | Qt::Key_E));
    shortcut(entry_titled(file, QStringLiteral("Zlecenie serwisowe (PDF)…")), QKeySequence(Qt::CTRL | Qt::Key_P));

    // "Filtry", before the inspections menu: the search field and the order.
    filters_menu = new QMenu(QStringLiteral("Filtry"), bar);
    filters_menu->setObjectName("filtersMenu");
    QMenu* cycles = menu_titled(bar, QStringLiteral("Inspekcje cykliczne"));
    bar->insertMenu(cycles ? cycles->menuAction() : nullptr, filters_menu);
    search_action = filters_menu->addAction(QStringLiteral("Szukaj w usterkach"));
    shortcut(search_action, QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(search_action, &QAction::triggered, this, [this] {
        QLineEdit* field = window_.defect_search ? window_.defect_search->search : nullptr;
        if (!field) return;
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    });
    filters_menu->addSeparator();
    most_urgent_action = filters_menu->addAction(QStringLiteral("Najpilniejsze najpierw"));
    most_urgent_action->setCheckable(true);
    most_urgent_action->setToolTip(QStringLiteral("Usterki P4 na początku listy, numery paneli w kolejności naturalnej"));
    // The flag and the check mark are set before toggled is connected, so restoring the stored
    // order does not run the slot.
    window.most_urgent_first = stored_flag(*window.app_config, MOST_URGENT_FIRST_SETTING);
    most_urgent_action->setChecked(window.most_urgent_first);
    connect(most_urgent_action, &QAction::toggled, this, [this](bool on) { window_.set_most_urgent_first(on); });

    if (file) {
        file->addSeparator();
        quit_action = file->addAction(QStringLiteral("Zakończ"));
        shortcut(quit_action, QKeySequence(Qt::CTRL | Qt::Key_Q));
        connect(quit_action, &QAction::triggered, &window, &QWidget::close);
    }

    shortcuts_action = new QAction(QStringLiteral("Skróty klawiszowe"), help);
    if (help) help->insertAction(entry_titled(help, QStringLiteral("O programie")), shortcuts_action);
    connect(shortcuts_action, &QAction::triggered, this, &DesktopMenus::show_shortcuts);
}

void DesktopMenus::fill_recent_menu() {
    recent_menu->clear();
    const QStringList paths = recent_paths(*window_.app_config);
    int n = 0;
    for (const QString& path : paths) {
        if (n == RECENT_MENU_ENTRIES) break;
        ++n;
        const QFileInfo info(path);
        const QString folder = QDir::toNativeSeparators(info.path());
        // The digit is the entry's key: 1 to 9, then 10 % 10 = 0 for the tenth, so a limit above
        // ten would repeat keys. Both names go in through one arg() call, which keeps a file name
        // containing "%3" from being taken for a place mark.
        QAction* a = recent_menu->addAction(
            QStringLiteral("&%1  %2  —  %3").arg(n % 10).arg(menu_text(info.fileName()), menu_text(folder)));
        a->setToolTip(QDir::toNativeSeparators(path));
        a->setData(path);
        connect(a, &QAction::triggered, this, [this, path] { open_recent(path); });
    }
    if (n == 0) recent_menu->addAction(QStringLiteral("Brak ostatnio otwieranych raportów"))->setEnabled(false);
}

void DesktopMenus::open_recent(const QString& path) {
    // False for a folder too, so such a path is treated as gone.
    if (QFileInfo(path).isFile()) {
        window_.load_report_path(path);
        return;
    }
    // A package that was moved or deleted leaves the list at once.
    JsonDocument& config = *window_.app_config;
    const JsonValue* recent = member(config, "recent_reports");
    if (recent && recent->IsArray()) {
        auto& a = config.GetAllocator();
        JsonValue kept(rapidjson::kArrayType);
        const std::string gone = path.toStdString();
        for (const auto& e : recent->GetArray()) {
            // Drops every element equal to the path, duplicates included, and keeps the rest in
            // order, even those that are not texts: ["a", 7, "b", "b"] without "b" becomes ["a",
            // 7].
            if (e.IsString() && std::string_view(e.GetString(), e.GetStringLength()) == gone) continue;
            // The source array is read-only here, so each element is copied, with the document's
            // own allocator because the new array becomes part of that document.
            kept.PushBack(JsonValue(e, a), a);
        }
        put_setting(config, "recent_reports", std::move(kept));
        save_app_config(config);
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ostatnio otwierane"),
                    QStringLiteral("Nie znaleziono pliku:\n%1\n\nPlik mógł zostać przeniesiony lub usunięty; usunięto go "
                                   "z listy ostatnio otwieranych.")
                        .arg(QDir::toNativeSeparators(path)),
                    QMessageBox::Ok, &window_);
    // A path may hold characters that look like markup; plain text shows them as they are.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void DesktopMenus::show_shortcuts() {
    QString rows;
    for (QAction* a : shortcut_actions) {
        QString name = a->text();
        name.remove(u'&');
        if (name.endsWith(u'…')) name.chop(1);
        // The box shows rich text, so key names and entry texts are escaped before they go into
        // the table.
        rows += QStringLiteral("<tr><td style=\"padding-right:18px\"><b>%1</b></td><td>%2</td></tr>")
                    .arg(a->shortcut().toString(QKeySequence::NativeText).toHtmlEscaped(), name.toHtmlEscaped());
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Skróty klawiszowe"),
                    QStringLiteral("<table>%1</table>").arg(rows), QMessageBox::Ok, &window_);
    box.setTextFormat(Qt::RichText);
    box.exec();
}

void MainWindow::set_most_urgent_first(bool on) {
    if (on == most_urgent_first) return;
    most_urgent_first = on;
    put_setting(*app_config, MOST_URGENT_FIRST_SETTING, JsonValue(on));
    save_app_config(*app_config);  // a failed write keeps the order for this run
    if (list->count() == 0) return;

    // The list in its new order keeps the search, the filters and the
    // selected entry the user had.
    const DefectFilter filter = defect_search->filter();
    fill_defect_list();
    if (!filter.text.isEmpty()) defect_search->search->setText(filter.text);
    if (filter.priority >= 0) defect_search->choose_priority(filter.priority);
    if (!filter.any_status) defect_search->choose_status(filter.status);
    if (!selected_panel) return;
    // Held to the end of the function, so selecting the row again does not reach the list's
    // listeners as a new choice.
    const QSignalBlocker quiet(list);
    const QString id = qt_text(panel_id_text(*selected_panel));
    // The stored numbers count from 1: 5 gives row 4, while an id that is not listed reads as 0
    // and gives -1, which the check below rejects.
    const int row = defect_list_rows.value(id) - 1;
    if (row >= 0 && row < list->count()) {
        list->setCurrentRow(row);
        list->scrollToItem(list->item(row));
    }
}

}  // namespace heliodex
