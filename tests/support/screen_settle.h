// The look-at programs (the *_screenshot tools) let the window settle before
// each picture: queued events, timers and the library's worker get their
// turn, with short pauses between the rounds.
#pragma once

#include <QApplication>
#include <QThread>

namespace heliodex::test {

inline void settle(int rounds = 30) {
    for (int i = 0; i < rounds; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

}  // namespace heliodex::test
