/*
 * Checks how the settings file is found, read, repaired and written, through the load and save
 * functions and through the window's list of recent reports. The tests work on a real file under
 * home_dir(), so those that depend on its content first remove it or write the text they need. A
 * load always has to yield a usable document, with defaults where the file cannot be read, and a
 * save writes the known members first in a fixed order. The last tests cover the choice of folder
 * when environment variables are empty or a folder cannot be created.
 */
#include "app_fixtures.h"
#include "modal_watcher.h"
#include "settings.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace heliodex;
using namespace heliodex::test;

namespace {

// Keeps the order of the document, so comparing the result with a list checks the order of the
// members as well as their presence. The value must be an object.
QStringList member_names(const JsonValue& obj) {
    QStringList out;
    for (const auto& m : obj.GetObject()) out << QString::fromUtf8(m.name.GetString());
    return out;
}

// The bytes of a regular file; a mark for anything else.
QByteArray file_bytes(const QString& path) {
    QFile f(path);
    // The file type is asked first: opening a FIFO that has no writer would block.
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return "(no file)";
    return f.readAll();
}

}  // namespace

TEST(Settings, DefaultsWithoutAFile) {
    remove_settings();
    auto config = load_app_config();
    EXPECT_EQ(member_names(*config), QStringList({"reports_folder", "recent_reports", "last_report"}));
    EXPECT_STREQ((*config)["reports_folder"].GetString(), "");
    EXPECT_TRUE((*config)["recent_reports"].IsArray());
    EXPECT_EQ(settings_file(), QDir(home_dir()).filePath(".zeltrak/heliodex/viewer_config.json"));
}

TEST(Settings, UnreadableFilesGiveDefaultsAndAreReplacedByTheNextWrite) {
    // Two ways to be unusable: text that does not parse, and valid JSON that is not an object. A
    // single byte-order mark is accepted, as the next test shows, but a second one is not.
    for (const char* text : {"{not json", "[1, 2]", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "\"text\""}) {
        write_settings_text(text);
        auto config = load_app_config();
        EXPECT_STREQ((*config)["reports_folder"].GetString(), "") << text;
        ASSERT_TRUE(save_app_config(*config));
        // The exact text matters: two spaces of indent, the known members in their order and no
        // newline at the end.
        EXPECT_EQ(read_settings_text(), "{\n  \"reports_folder\": \"\",\n  \"recent_reports\": [],\n  \"last_report\": \"\"\n}");
    }
}

// Files a user or a system may leave in place of the settings: each is read
// when it can be, never hangs the start, and a file that cannot be read is
// kept as viewer_config.json.bak before the first write over it (once: an
// existing backup is never replaced).
TEST(Settings, HostileFilesAreReadOrKeptBeforeTheyAreReplaced) {
    const QByteArray defaults = "{\n  \"reports_folder\": \"\",\n  \"recent_reports\": [],\n  \"last_report\": \"\"\n}";
    // With the outer object this is 601 levels deep. It is well-formed JSON, so it is the depth
    // that makes it unreadable.
    const QByteArray deep = QByteArray("{\"x\": ") + QByteArray(600, '[') + QByteArray(600, ']') + "}";
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;  // puts the file (or other thing) in place
        const char* reports_folder;                     // as read
        bool kept;                                      // found as the backup after the first write
        // Empty means that no backup is put there.
        QByteArray old_backup = {};                     // a backup there before
    };
    // The bytes are captured by value because the returned function runs long after this call has
    // ended. The path is ignored, since write_settings_text() finds the place itself.
    const auto text = [](QByteArray bytes) { return [bytes](const QString&) { write_settings_text(bytes); }; };
    std::vector<Case> cases = {
        {"byte-order mark before an object", text("\xEF\xBB\xBF{\"reports_folder\": \"x\"}"), "x", false},
        {"byte-order mark before malformed JSON", text("\xEF\xBB\xBF{\"reports_folder\": "), "", true},
        {"a lone surrogate escape", text(R"({"reports_folder": "x", "okno": "\ud800"})"), "", true},
        {"600 levels of nesting", text(deep), "", true},
        {"an array", text("[1, 2]"), "", true},
        {"over the size read", text("{\"reports_folder\": \"x\"}" + QByteArray(MAX_SETTINGS_SIZE, ' ')), "", true},
        {"a folder", [](const QString& path) { QDir().mkpath(QDir(path).filePath("x")); }, "", true},
        {"malformed, a backup there before", text("{not json"), "", false, "stara kopia"},
        {"sound, a backup there before", text(R"({"reports_folder": "y"})"), "y", false, "stara kopia"},
    };
#ifdef Q_OS_UNIX
    // Added apart from the table because mkfifo() exists on Unix alone.
    cases.push_back({"a FIFO", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }, "", true});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remove_settings();
        const QString path = settings_file();
        const QString backup = path + ".bak";
        // Clears a folder standing where the file belongs, which removing a file would not do.
        QDir(path).removeRecursively();
        if (!c.old_backup.isEmpty()) {
            QFile b(backup);
            ASSERT_TRUE(b.open(QIODevice::WriteOnly));
            b.write(c.old_backup);
        }
        c.make(path);
        const QFileInfo original(path);
        // Measured before the save puts a new file at this path. A folder or FIFO has no size to
        // compare and counts as -1, the same mark the check of the backup uses. The deeply nested
        // text, for instance, must be found again with 6 + 600 + 600 + 1 = 1207 bytes.
        const qint64 original_size = original.isFile() ? original.size() : -1;

        // A pipe with no writer would block the read for good: the read runs
        // aside, and a read still waiting after a generous time fails the
        // case and is let go by opening the pipe's other end.
        auto read = std::async(std::launch::async, [] { return load_app_config(); });
        if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the settings read hangs";
            // Opening and closing the writing end gives the reader an end of file. Without it
            // get() below would wait for good.
            QFile writer(path);
            writer.open(QIODevice::WriteOnly);
            writer.close();
        }
        const JsonDocPtr config = read.get();
        EXPECT_STREQ((*config)["reports_folder"].GetString(), c.reports_folder);

        ASSERT_TRUE(save_app_config(*config));
        if (c.kept) {
            const QFileInfo kept(backup);
            ASSERT_TRUE(kept.exists() || kept.isSymLink());
            EXPECT_EQ(kept.isFile() ? kept.size() : -1, original_size);
        } else if (!c.old_backup.isEmpty()) {
            // The backup from before must still hold its own bytes, whether the settings were
            // malformed or sound.
            QFile b(backup);
            ASSERT_TRUE(b.open(QIODevice::ReadOnly));
            EXPECT_EQ(b.readAll(), c.old_backup);
        } else {
            EXPECT_FALSE(QFileInfo::exists(backup));
        }
        // An empty expected folder marks the cases that fall back to defaults, so the saved file
        // must be exactly the default text.
        if (!*c.reports_folder) {
            EXPECT_EQ(read_settings_text().toUtf8(), defaults);
        }
        // Once: a second unreadable file is written over, the backup kept as it is.
        const bool had_backup = QFileInfo::exists(backup);
        const QByteArray first_backup = file_bytes(backup);
        // With a backup in place this broken text is lost and the backup stays; without one, as
        // after the case "x", it becomes the backup. A backup that is a folder or FIFO reads as
        // "(no file)" both times.
        write_settings_text("{broken again");
        ASSERT_TRUE(save_app_config(*load_app_config()));
        EXPECT_EQ(file_bytes(backup), had_backup ? first_backup : QByteArray("{broken again"));
        // The backup may be a file, a FIFO or a folder, and the two calls cover these between
        // them. The next case must start without one.
        QFile::remove(backup);
        QDir(backup).removeRecursively();
    }
}

TEST(Settings, OtherMembersSurviveAndFollowTheKnownOnes) {
    // In the raw string the doubled backslash is a JSON escape for one, and saving has to escape
    // it again. recent_reports is left out on purpose, to be filled in as an empty list.
    write_settings_text(R"({"okno": {"x": 1}, "last_report": "a.solpak", "reports_folder": "D:\\Raporty ąę"})");
    auto config = load_app_config();
    EXPECT_EQ(member_names(*config), QStringList({"reports_folder", "recent_reports", "last_report", "okno"}));
    ASSERT_TRUE(save_app_config(*config));
    EXPECT_EQ(read_settings_text(), QString::fromUtf8("{\n  \"reports_folder\": \"D:\\\\Raporty ąę\",\n  \"recent_reports\": [],\n"
                                                      "  \"last_report\": \"a.solpak\",\n  \"okno\": {\n    \"x\": 1\n  }\n}"));
}

TEST(Settings, RecentListKeepsThirtyNewestWithoutDuplicates) {
    QTemporaryDir folder;
    ModalWatcher watcher;
    auto window = make_window(folder.path());
    // Opens r0 to r30, one more than the list holds. The newest goes to the front, so r30 comes
    // first, r1 last, and r0 drops out.
    for (int i = 0; i < 31; ++i) window->remember_opened_report(QString("/raporty/r%1.solpak").arg(i));
    auto config = load_app_config();
    const auto& recent = (*config)["recent_reports"];
    ASSERT_EQ(recent.Size(), 30u);
    EXPECT_STREQ(recent[0].GetString(), "/raporty/r30.solpak");
    EXPECT_STREQ(recent[29].GetString(), "/raporty/r1.solpak");
    // The same report as r10 under another spelling. It is normalised before it is compared, so
    // the entry moves to the front and the length stays at 30.
    window->remember_opened_report("/raporty//./r10.solpak/");
    // This lets go of the document that `recent` refers into, so the lines below look the member
    // up afresh.
    config = load_app_config();
    EXPECT_EQ((*config)["recent_reports"].Size(), 30u);
    EXPECT_STREQ((*config)["recent_reports"][0].GetString(), "/raporty/r10.solpak");
    EXPECT_STREQ((*config)["recent_reports"][1].GetString(), "/raporty/r30.solpak");
    EXPECT_STREQ((*config)["last_report"].GetString(), "/raporty/r10.solpak");
    int count = 0;
    for (const auto& e : (*config)["recent_reports"].GetArray()) count += QString(e.GetString()) == "/raporty/r10.solpak";
    EXPECT_EQ(count, 1);
}

TEST(Settings, NativePathForm) {
#ifndef Q_OS_WIN
    // Doubled slashes, "." parts and a slash at the end go, while ".." and letter case stay.
    // Dropping "a/.." could name another place if a is a symbolic link.
    const std::pair<const char*, const char*> cases[] = {
        {"/a//b/./c.solpak", "/a/b/c.solpak"}, {"/a/b/", "/a/b"}, {"a/../b.solpak", "a/../b.solpak"},
        {"./x.solpak", "x.solpak"},            {"/Raporty/X.SOLPAK", "/Raporty/X.SOLPAK"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(native_path(in), QString(out)) << in;
#else
    EXPECT_EQ(native_path("C:/Raporty//a/./b.solpak"), "C:\\Raporty\\a\\b.solpak");
#endif
}

TEST(Settings, WindowsFolderRules) {
    // The environment belongs to the whole process, so the values are put back at the end. The
    // checks are EXPECT and not ASSERT, so a failed one does not skip that.
    const QByteArray appdata = qgetenv("APPDATA"), local = qgetenv("LOCALAPPDATA");
    QTemporaryDir a, l;
    qputenv("APPDATA", a.path().toUtf8());
    qputenv("LOCALAPPDATA", l.path().toUtf8());
    EXPECT_EQ(app_config_dir_for(true), QDir(a.path()).filePath("ZELTRAK/Heliodex"));
    // An empty variable counts as not set: the choice moves on to LOCALAPPDATA, and after that to
    // the home folder.
    qputenv("APPDATA", "");
    EXPECT_EQ(app_config_dir_for(true), QDir(l.path()).filePath("ZELTRAK/Heliodex"));
    EXPECT_TRUE(QDir(QDir(l.path()).filePath("ZELTRAK/Heliodex")).exists());
    qputenv("LOCALAPPDATA", "");
    EXPECT_EQ(app_config_dir_for(true), QDir(home_dir()).filePath("ZELTRAK/Heliodex"));
    qputenv("APPDATA", appdata);
    qputenv("LOCALAPPDATA", local);
}

TEST(Settings, FolderThatCannotBeMadeMovesTheFileHome) {
    QDir(home_dir()).removeRecursively();
    QDir().mkpath(home_dir());
    // A plain file with the name of the settings folder makes creating that folder fail, whatever
    // rights the user has.
    QFile blocker(QDir(home_dir()).filePath(".zeltrak"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(app_config_path(), QDir(home_dir()).filePath("viewer_config.json"));
    auto config = load_app_config();
    EXPECT_TRUE(save_app_config(*config));
    EXPECT_TRUE(QFile::exists(QDir(home_dir()).filePath("viewer_config.json")));
    // Both files have to go, or later tests would still find the usual folder blocked.
    QFile::remove(QDir(home_dir()).filePath("viewer_config.json"));
    blocker.remove();
}
