#pragma once

#include <QString>
#include <QTextDocument>

class QApplication;

namespace heliodex::test {

// The temporary home folder of this test program.
QString home_dir();

// A test program that needs its own kind of application object registers a
// factory from a static initialiser: `static bool r = set_application_factory(...)`.
// The text a tooltip shows: tooltips that hold package texts are rich text
// holding the escaped text, so they are compared by what they display.
inline QString tooltip_text(const QString& tooltip) {
    QTextDocument doc;
    doc.setHtml(tooltip);
    return doc.toPlainText();
}

// The processor time this process has used so far, user and system, over all
// its threads, in seconds. Tests that guard against a hang bound this, not the
// wall clock: a loaded machine stretches the one and not the other.
double process_cpu_seconds();

using ApplicationFactory = QApplication* (*)(int& argc, char** argv);
bool set_application_factory(ApplicationFactory factory);

}  // namespace heliodex::test
