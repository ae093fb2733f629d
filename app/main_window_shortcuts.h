// The desktop habits of the main window's menus: keyboard shortcuts shown
// beside the entries, "Plik → Ostatnio otwierane" and "Plik → Zakończ", the
// "Filtry" menu (search field, "most urgent first" order) and "Pomoc →
// Skróty klawiszowe". The entries of the other menus keep their texts and
// order; these are added among them.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;

namespace heliodex {

class MainWindow;

// The settings member of the "most urgent first" order; written only once
// the user has changed the order.
inline constexpr const char* MOST_URGENT_FIRST_SETTING = "defects_most_urgent_first";
// Entries of the recent menu, from the settings' recent list.
inline constexpr int RECENT_MENU_ENTRIES = 10;

class DesktopMenus : public QObject {
    Q_OBJECT
public:
    // Adds the entries and shortcuts to the menus `window` has built.
    explicit DesktopMenus(MainWindow& window);

    // Fills the recent menu from the settings (done each time it opens).
    void fill_recent_menu();
    // Opens a recent package; one that is gone leaves the list with a message.
    void open_recent(const QString& path);
    // The dialog listing the shortcuts.
    void show_shortcuts();

    QMenu* recent_menu = nullptr;
    QMenu* filters_menu = nullptr;
    QAction* search_action = nullptr;
    QAction* most_urgent_action = nullptr;
    QAction* quit_action = nullptr;
    QAction* shortcuts_action = nullptr;
    // Every entry that has a shortcut, in the order the dialog lists them.
    QList<QAction*> shortcut_actions;

private:
    MainWindow& window_;
};

}  // namespace heliodex
