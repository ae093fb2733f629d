// The busy pointer over the whole program while an operation of some length runs.
#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace heliodex {

// Shows the busy pointer from construction to destruction (nesting allowed).
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace heliodex
