/*
 * Turns the program's arguments into one decision: run, print a text, or refuse the line. The
 * steps fit together in this order: raw_arguments() decodes argv, without_toolkit_options() drops
 * what Qt reads for itself, parse_command_line() fills a CommandLine, and answer_without_window()
 * prints and gives an exit status or lets the run go on. None of them needs an application object.
 * Without the second step, an option such as -platform would be refused as unknown.
 */
#include "command_line.h"

#include "app_style.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace heliodex {

namespace {

// On Windows the console is attached once, at the first call, and both standard streams are
// reopened onto it; without a parent console the text is dropped. The bytes are in the system's
// local encoding, and the flush puts them out before the caller goes on.
void print(std::FILE* stream, const QString& text) {
#ifdef Q_OS_WIN
    // The program has no console of its own; when started from one, the
    // text goes to it.
    static const bool attached = [] {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
        return true;
    }();
    if (!attached) return;
#endif
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

// Only the first problem found is kept, and it is judged after help and version: "-x --help" still
// gives Help, while "-x a.solpak b.solpak" is Invalid with the message about -x. `package` is
// filled for Run alone, and the file is not checked for existence.
CommandLine parse_command_line(const QStringList& arguments) {
    CommandLine out;
    bool help = false, version = false, options_end = false;
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!options_end && arg == QStringLiteral("--")) {
            options_end = true;
        } else if (!options_end && (arg == QStringLiteral("-h") || arg == QStringLiteral("--help"))) {
            help = true;
        } else if (!options_end && (arg == QStringLiteral("-v") || arg == QStringLiteral("--version"))) {
            version = true;
        } else if (!options_end && arg.size() > 1 && arg.startsWith('-')) {
            // A lone "-" does not get here: it counts as a file.
            if (out.problem.isEmpty()) out.problem = QStringLiteral("nieznana opcja %1").arg(arg);
        } else if (!arg.isEmpty()) {
            // Empty arguments are dropped; after the first "--" a second one is a file name too.
            files << arg;
        }
    }
    if (files.size() > 1 && out.problem.isEmpty()) {
        out.problem = QStringLiteral("można podać tylko jeden plik .solpak");
    }
    if (help) {
        out.action = CommandLine::Action::Help;
    } else if (version) {
        out.action = CommandLine::Action::Version;
    } else if (!out.problem.isEmpty()) {
        out.action = CommandLine::Action::Invalid;
    } else if (!files.isEmpty()) {
        // A relative path names a file of the folder the program was started
        // in; the settings remember it in full, as the open dialog gives it.
        out.package = QDir::toNativeSeparators(QFileInfo(files.front()).absoluteFilePath());
    }
    return out;
}

QStringList without_toolkit_options(const QStringList& arguments) {
    // The options the application object and its platform plugins read, with
    // a value in the next argument or without one.
    static const QStringList with_value{
        QStringLiteral("-platform"),      QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
        QStringLiteral("-plugin"),        QStringLiteral("-qwindowgeometry"),    QStringLiteral("-qwindowtitle"),
        QStringLiteral("-qwindowicon"),   QStringLiteral("-geometry"),           QStringLiteral("-title"),
        QStringLiteral("-icon"),          QStringLiteral("-session"),            QStringLiteral("-style"),
        QStringLiteral("-stylesheet"),    QStringLiteral("-display"),            QStringLiteral("-name"),
        QStringLiteral("-visual"),        QStringLiteral("-fontengine"),         QStringLiteral("-dialogs")};
    static const QStringList alone{QStringLiteral("-reverse"), QStringLiteral("-widgetcount"),
                                   QStringLiteral("-testability"), QStringLiteral("-nograb"), QStringLiteral("-dograb"),
                                   QStringLiteral("-sync")};
    // One argument holds both name and value here, so the "=" is part of the match and the next
    // argument is not skipped.
    static const QStringList joined{QStringLiteral("-style="), QStringLiteral("-stylesheet="),
                                    QStringLiteral("-qmljsdebugger="), QStringLiteral("-platform="),
                                    QStringLiteral("-dialogs=")};
    QStringList out;
    if (arguments.isEmpty()) return out;
    out << arguments.front();  // the program's name
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QStringLiteral("--")) {
            // The "--" itself stays in, since parse_command_line() needs it to take what follows
            // as files.
            out << arguments.mid(i);
            break;
        }
        // "--style" is read as "-style".
        const QString name = arg.startsWith(QStringLiteral("--")) ? arg.mid(1) : arg;
        if (with_value.contains(name)) {
            // With "-style fusion a.solpak" only a.solpak is left; when the value is missing at
            // the end of the line, the loop just ends.
            ++i;  // its value goes with it
        } else if (alone.contains(name) ||
                   std::any_of(joined.begin(), joined.end(), [&name](const QString& j) { return name.startsWith(j); })) {
            // taken out
        } else {
            out << arg;
        }
    }
    return out;
}

QStringList raw_arguments(int argc, char** argv) {
    QStringList out;
    for (int i = 0; i < argc; ++i) out << QString::fromLocal8Bit(argv[i]);
    return out;
}

QString help_text() {
    return QStringLiteral(
        "Użycie: heliodex [PLIK.solpak]\n"
        "\n"
        "Przeglądarka raportów z inspekcji termowizyjnych farm fotowoltaicznych.\n"
        "Podany plik .solpak zostanie otwarty zaraz po uruchomieniu programu.\n"
        "\n"
        "Opcje:\n"
        "  -h, --help       wyświetla ten opis i kończy działanie\n"
        "  -v, --version    wyświetla wersję programu i kończy działanie\n"
        "  --               kolejny argument jest plikiem, nawet gdy zaczyna się od „-”\n");
}

QString version_text() { return app_title() + QLatin1Char('\n'); }

// An empty result tells the caller to go on with the run; 0 means the request was answered and 2
// that the line was refused.
std::optional<int> answer_without_window(const CommandLine& command) {
    switch (command.action) {
    case CommandLine::Action::Help: print(stdout, help_text()); return 0;
    case CommandLine::Action::Version: print(stdout, version_text()); return 0;
    case CommandLine::Action::Invalid:
        print(stderr, QStringLiteral("heliodex: %1\n\n").arg(command.problem) + help_text());
        return 2;
    case CommandLine::Action::Run: break;
    }
    return std::nullopt;
}

}  // namespace heliodex
