// "Widok → Podsumowanie inspekcji": the summary window of the open report,
// kept up to date with the defect list's filter and the severity classes;
// a click on one of its bars sets the matching filter of the defect list.
#pragma once

#include "inspection_summary.h"
#include "summary_charts.h"

#include <QObject>

class QAction;
class QMenu;

namespace heliodex {

class MainWindow;
class SummaryWindow;

// The figures of the window's open report for the entries its defect list
// shows now.
InspectionSummary current_summary(const MainWindow& window);
// The site, date and irradiance above the summary's charts, for the open
// report; the irradiance marked "(nieczytelne)" when no value can be read
// from it.
SummaryHeading current_summary_heading(const MainWindow& window);

class SummaryControls : public QObject {
    Q_OBJECT
public:
    SummaryControls(MainWindow& window, QMenu* view_menu);

    // Opens the window (made at the first call), or says why it cannot.
    void show_summary();
    // Asks for a file and writes the window's picture into it.
    void save_picture();

    QAction* action = nullptr;
    SummaryWindow* summary_window = nullptr;  // none until first shown

private:
    void refresh();
    MainWindow& window_;
};

SummaryControls* install_summary_controls(MainWindow& window, QMenu* view_menu);

}  // namespace heliodex
