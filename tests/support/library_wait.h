// Waiting for the report library's background check in a window test.
#pragma once

#include "library_portfolio.h"
#include "main_window.h"

#include <QTest>

namespace heliodex::test {

// Lets the event loop run until the library's check of its folder is over
// (the list is then what a full scan of the folder gives). False on a hang.
inline bool wait_for_library(MainWindow& window, int timeout_ms = 120000) {
    return QTest::qWaitFor([&] { return !window.library_portfolio->checking(); }, timeout_ms);
}

}  // namespace heliodex::test
