// The reference of the start-up: a program that links Qt Widgets alone,
// shows a window of the main window's size with one label, and ends after
// its first paint, printing its CPU time ("cpu_ms=N") as the viewer does
// when measured (HELIODEX_EXIT_AFTER_PAINT).
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

class ExitAfterFirstPaint : public QObject {
public:
    explicit ExitAfterFirstPaint(QWidget& window) : window_(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &window_) {
            qApp->removeEventFilter(this);
            std::printf("cpu_ms=%.3f\n", 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
        return false;
    }

private:
    QWidget& window_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Heliodex")));
    window.resize(1500, 900);
    ExitAfterFirstPaint exit(window);
    window.show();
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(1); });
    return QApplication::exec();
}
