// Start-up of the program and the last-resort failure hook.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

namespace heliodex {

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

// The whole program: start-up, main window, event loop. Returns the exit status.
int run_heliodex(int argc, char** argv);

}  // namespace heliodex
