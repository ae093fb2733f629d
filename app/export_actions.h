// The "Plik" menu entries that take the defects out of the viewer: the
// spreadsheet or CSV export, the printable work order and the picture of
// the current view.
#pragma once

#include "json.h"

#include <QString>

#include <vector>

class QListWidget;
class QMenu;

namespace heliodex {

class MainWindow;

// Adds the entries, after a separator, to the window's "Plik" menu.
void install_export_actions(MainWindow& window, QMenu* file_menu);

// The panel records of the defect list's entries that are shown (a search
// leaves the others hidden), from the top.
std::vector<JsonPtr> shown_defects(const QListWidget& list);

// A file name made of the site's name: characters that no file system takes
// become "_"; `fallback` when nothing is left.
QString file_name_part(const QString& site, const QString& fallback);

// The actions themselves; each asks for a file and reports in a message box.
void export_defects(MainWindow& window);
void export_work_order(MainWindow& window);

}  // namespace heliodex
