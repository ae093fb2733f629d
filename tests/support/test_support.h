#pragma once

#include <QString>

class QApplication;

namespace heliodex::test {

// The temporary home folder of this test program.
QString home_dir();

// A test program that needs its own kind of application object registers a
// factory from a static initialiser: `static bool r = set_application_factory(...)`.
using ApplicationFactory = QApplication* (*)(int& argc, char** argv);
bool set_application_factory(ApplicationFactory factory);

}  // namespace heliodex::test
