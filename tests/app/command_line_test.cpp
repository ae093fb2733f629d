/*
 * Table tests for the command line: what parse_command_line makes of the arguments, what
 * without_toolkit_options removes beforehand, and the fixed texts. The two functions are used in
 * that order, Qt's options first set aside and the rest then parsed. Both take the program's name
 * as the first element, which the tables leave out and the loops put in front.
 */
#include "command_line.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace heliodex;

namespace {

// One row of the parsing table: the arguments and the whole result expected from them.
struct Case {
    const char* name;
    QStringList args;  // after the program's name
    CommandLine::Action action;
    QString package;  // relative to the current folder; empty: none
    // Can be set although the action is not Invalid: "--zle --version" still answers with the
    // version, yet reports the unknown option.
    QString problem;
};

}  // namespace

TEST(CommandLine, ReadsWhatTheUserAsked) {
    const Case cases[] = {
        {"nothing", {}, CommandLine::Action::Run, {}, {}},
        {"a package", {"farma.solpak"}, CommandLine::Action::Run, "farma.solpak", {}},
        {"help", {"--help"}, CommandLine::Action::Help, {}, {}},
        {"short help", {"-h"}, CommandLine::Action::Help, {}, {}},
        {"version", {"--version"}, CommandLine::Action::Version, {}, {}},
        {"short version", {"-v"}, CommandLine::Action::Version, {}, {}},
        {"help wins over a package", {"farma.solpak", "--help"}, CommandLine::Action::Help, {}, {}},
        {"help wins over a bad option", {"--zle", "--version"}, CommandLine::Action::Version, {}, "nieznana opcja --zle"},
        {"unknown option", {"--zle", "farma.solpak"}, CommandLine::Action::Invalid, {}, "nieznana opcja --zle"},
        {"two packages", {"a.solpak", "b.solpak"}, CommandLine::Action::Invalid, {},
         QStringLiteral("można podać tylko jeden plik .solpak")},
        {"a file named like an option", {"--", "--help"}, CommandLine::Action::Run, "--help", {}},
        {"a lone dash is a file", {"-"}, CommandLine::Action::Run, "-", {}},
    };
    for (const Case& c : cases) {
        // Names the failing row in the output, as the rows share the same checks.
        SCOPED_TRACE(c.name);
        const CommandLine got = parse_command_line(QStringList{"heliodex"} + c.args);
        EXPECT_EQ(got.action, c.action);
        EXPECT_EQ(got.problem, c.problem);
        // A relative name is resolved against the current folder, so in /home/x "farma.solpak" is
        // expected as /home/x/farma.solpak, with the platform's separators. Without a package the
        // expected path stays empty, not the folder itself.
        const QString expected = c.package.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::current().absoluteFilePath(c.package));
        EXPECT_EQ(got.package, expected);
    }
}

// An option that takes a value goes together with the next argument: from "-style fusion -platform
// offscreen farma.solpak" only the package remains. One joined by "=" goes alone, so "--bogus"
// after it stays. A value option at the very end is dropped without its value, and after "--"
// nothing is touched.
TEST(CommandLine, TheToolkitsOwnOptionsAreSetAsideBeforeReading) {
    const struct {
        const char* name;
        QStringList args;  // after the program's name
        QStringList kept;
    } cases[] = {
        {"none", {"farma.solpak"}, {"farma.solpak"}},
        {"with a value", {"-style", "fusion", "-platform", "offscreen", "farma.solpak"}, {"farma.solpak"}},
        {"two dashes", {"--platform", "xcb", "--reverse"}, {}},
        {"joined value", {"-style=fusion", "--bogus"}, {"--bogus"}},
        {"alone", {"-reverse", "-widgetcount", "-h"}, {"-h"}},
        {"a value at the end", {"--help", "-style"}, {"--help"}},
        {"ours stay", {"--help", "-v", "--zle"}, {"--help", "-v", "--zle"}},
        {"nothing after the end of options", {"--", "-style", "fusion"}, {"--", "-style", "fusion"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(without_toolkit_options(QStringList{"heliodex"} + c.args), QStringList{"heliodex"} + c.kept);
    }
    // An empty list, without even a program name, must come back empty.
    EXPECT_EQ(without_toolkit_options({}), QStringList());
    // An unknown option is refused whatever toolkit options surround it.
    EXPECT_EQ(parse_command_line(without_toolkit_options({"heliodex", "-style", "fusion", "--bogus"})).action,
              CommandLine::Action::Invalid);
}

// The current folder must not be put in front of a path that is already absolute; the file need
// not exist, as nothing here creates it.
TEST(CommandLine, AbsolutePathKept) {
    const QString path = QDir::toNativeSeparators(QDir::temp().absoluteFilePath("raporty/farma.solpak"));
    EXPECT_EQ(parse_command_line({"heliodex", path}).package, path);
}

TEST(CommandLine, Texts) {
    // Compared in full, line break included, so a change of the version number has to be made here
    // as well.
    EXPECT_EQ(version_text(), QStringLiteral("Heliodex 1.4.4\n"));
    // The usage line must come first; of the rest, just the mention of one option is checked,
    // which leaves the wording free.
    EXPECT_TRUE(help_text().startsWith(QStringLiteral("Użycie: heliodex [PLIK.solpak]\n")));
    EXPECT_TRUE(help_text().contains(QStringLiteral("--version")));
}
