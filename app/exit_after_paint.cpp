#include "exit_after_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace heliodex {

namespace {

// Watches the paints of the whole application: after an open the window
// itself may stay as it was while the views inside it repaint.
class ExitAfterPaint : public QObject {
public:
    explicit ExitAfterPaint(QWidget& window) : QObject(&window), window_(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &window_ && !done_) {
            done_ = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // The paint being handled finishes before the loop returns.
            const double ms = 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
            std::printf("cpu_ms=%.3f\n", ms);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
        return false;
    }

private:
    QWidget& window_;
    bool done_ = false;
};

}  // namespace

bool exit_after_paint_requested() { return qEnvironmentVariableIsSet("HELIODEX_EXIT_AFTER_PAINT"); }

void exit_after_next_paint(QWidget& window) { new ExitAfterPaint(window); }

}  // namespace heliodex
