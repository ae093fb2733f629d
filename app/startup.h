// Start-up of the program and the last-resort failure hook.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace heliodex {

class MainWindow;

// The application object: every event handler runs guarded, so a failure
// that escapes one reaches exception_hook and the event loop goes on.
class HeliodexApplication : public QApplication {
public:
    HeliodexApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Reports a failure no operation handled: a critical box "Heliodex — błąd"
// without parent (or standard output when no box can be shown), then the
// error output. Returns the text it reported.
QString exception_hook(std::exception_ptr failure);

// Formats a failure: its kind, its description and the call trace.
QString format_failure(std::exception_ptr failure);

// Gives the application its names, style sheet, icon and (on Windows) id.
void setup_application(QApplication& app);

// Builds the main window and shows it; the 3D support is settled once the
// event loop runs (before any package is opened from it): the OpenGL check
// loads the graphics driver, the slowest step of the start-up, and the
// window need not wait for it.
std::unique_ptr<MainWindow> show_main_window();

// The whole program: start-up, main window, event loop. Returns the exit status.
int run_heliodex(int argc, char** argv);

}  // namespace heliodex
