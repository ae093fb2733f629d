// The program's command line: one report package to open, or a request for
// the help or version text. The toolkit's own options (-platform, -style, …)
// are taken out by the application object before the rest is read.
//
// Read by hand rather than with QCommandLineParser on purpose: the parser
// words its own messages for an unknown option, lays out the help text its
// own way, and its help and version answers want an application object and
// end the process; the program's help, version and error texts are fixed
// Polish texts, printed before any window system is needed.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace heliodex {

struct CommandLine {
    enum class Action { Run, Help, Version, Invalid };
    Action action = Action::Run;
    QString package;  // absolute path of the package to open; empty when none
    QString problem;  // what is wrong with an invalid command line
};

// Reads the arguments, the program's name first. A request for help or the
// version wins over anything else on the line (before "--", after which
// every argument is a file); an unknown option or a second file makes the
// line invalid.
CommandLine parse_command_line(const QStringList& arguments);

// `arguments` without the toolkit's own options and their values (-platform
// NAME, -style NAME, -style=NAME, -reverse, …, also written with two dashes),
// as the application object takes them out; nothing after "--". So the line
// can be read, and a wrong one refused, before any window system is needed.
QStringList without_toolkit_options(const QStringList& arguments);

// The arguments as the system passed them, before an application object
// exists (a request for help must work where no window can be shown).
QStringList raw_arguments(int argc, char** argv);

QString help_text();
QString version_text();

// Prints the help or version text (standard output) or the problem with the
// help text (error output); returns the exit status. Nothing for Run.
std::optional<int> answer_without_window(const CommandLine& command);

}  // namespace heliodex
