// The program's start-up as a whole process, for startup_process_bench: with
// no argument it starts as the viewer does (application object, settings,
// main window) and ends once the main window has painted for the first time;
// with --minimal it does the same with a minimal window (the reference). The
// exit status is 0 when the window painted.
#include "main_window.h"
#include "model3d_support.h"
#include "startup.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstring>

namespace {

// Ends the event loop once the watched window has painted: the loop returns
// after the events it is handling now, before any work the program queued
// for after the paint.
class QuitAfterFirstPaint : public QObject {
public:
    explicit QuitAfterFirstPaint(QWidget& window) : window_(window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Paint) {
            window_.removeEventFilter(this);
            QCoreApplication::exit(0);
        }
        return false;
    }

private:
    QWidget& window_;
};

int run_until_painted(QWidget& window) {
    QuitAfterFirstPaint quit(window);
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(1); });
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--minimal") == 0) {
        QApplication app(argc, argv);
        QMainWindow window;
        window.setCentralWidget(new QLabel(QStringLiteral("Heliodex")));
        window.resize(1500, 900);
        window.show();
        return run_until_painted(window);
    }
    heliodex::prepare_3d_surface_format();
    heliodex::HeliodexApplication app(argc, argv);
    heliodex::setup_application(app);
    const auto window = heliodex::show_main_window();
    return run_until_painted(*window);
}
