// Working directories: marked and locked while a viewer lives; those left by
// viewers that ended without cleaning up are removed at the next start, and
// nothing else is.
#include "working_dir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace heliodex;

namespace {

// Makes the parent folders first, so callers can name nested paths directly. A failed ASSERT
// leaves only this helper; the calling test goes on with the failure recorded.
void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// ReadWrite keeps the file's contents, where WriteOnly alone would truncate them; the time can be
// set only on an open file.
void make_old(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
}

// A directory as a viewer leaves it: the marker, a file and a folder of the package.
void left_behind(const QString& dir) {
    // Process 1 exists on a running Unix system, yet folders with this marker are expected to be
    // removed: the process id in the marker alone does not keep a folder.
    write_file(QDir(dir).filePath(WORKING_DIR_MARKER), QByteArray(WORKING_DIR_MARKER_TITLE) + "\npid: 1\n");
    write_file(QDir(dir).filePath("data/project.json"), "{}");
    write_file(QDir(dir).filePath("media/big.bin"), QByteArray(1 << 20, 'z'));
}

// Points the system's temporary folder at `folder` while it lives.
class TempFolder {
public:
    // Sets three names because systems differ in which they read: Unix takes TMPDIR, Windows TMP
    // or TEMP. The old values are saved before being overwritten.
    explicit TempFolder(const QString& folder) {
        for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
            saved_.push_back({name, qgetenv(name)});
            qputenv(name, folder.toUtf8());
        }
    }
    ~TempFolder() {
        for (const auto& [name, value] : saved_) qputenv(name, value);
    }

private:
    // The names are string literals, so the stored pointers stay valid for the whole run.
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

}  // namespace

TEST(WorkingDir, MarkedAndLockedWhileItLivesAndGoneAfter) {
    QTemporaryDir folder;
    // Declared after the folder, so the environment is put back before the folder itself is
    // deleted.
    const TempFolder temp(folder.path());
    QString path;
    {
        // The inner block ends the object's life while `path`, declared outside, stays to show
        // that the directory went with it.
        WorkingDir dir;
        path = dir.path();
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith("solpak_"));
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
        EXPECT_TRUE(dir.marked());
        QFile marker(QDir(path).filePath(WORKING_DIR_MARKER));
        ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
        const QByteArray text = marker.readAll();
        EXPECT_TRUE(text.startsWith(QByteArray(WORKING_DIR_MARKER_TITLE) + "\npid: " +
                                    QByteArray::number(QCoreApplication::applicationPid()) + "\n"))
            << text.toStdString();
        EXPECT_TRUE(QFileInfo::exists(QDir(path).filePath(WORKING_DIR_LOCK)));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(WorkingDir, OnlyTheViewersOwnThatNoOneHoldsAreRemoved) {
    QTemporaryDir folder;
    const TempFolder temp(folder.path());
    // This file lies inside the swept folder, in a directory with neither the name prefix nor a
    // marker. It is also the target of the links made below, so it shows whether a removal
    // followed them.
    const QString outside = folder.filePath("outside/keep.txt");
    write_file(outside, "keep");
    // Owns the live viewers until the end of the test, so their locks are held during both sweeps.
    // It is declared before the cases, whose functions add to it by reference.
    std::vector<std::unique_ptr<WorkingDir>> live;
    struct Case {
        const char* name;
        std::function<QString()> make;  // makes the entry; gives its path
        bool removed;
    };
    const auto in_folder = [&](const char* name) { return folder.filePath(QString::fromLatin1(name)); };
    std::vector<Case> cases = {
        {"left by a viewer whose process is gone", [&] {
             const QString d = in_folder("solpak_gone01");
             left_behind(d);
             // The lock holds a process id, an application name and this machine's host name. The
             // id is 2^31 - 2, chosen to belong to no running process, so the lock has no living
             // owner.
             write_file(QDir(d).filePath(WORKING_DIR_LOCK), "2147483646\nheliodex\n" + QSysInfo::machineHostName().toUtf8() + "\n");
             return d; }, true},
        {"left with a lock no one can read, an hour old", [&] {
             const QString d = in_folder("solpak_old001");
             left_behind(d);
             // This text gives no process id to look up, so the file's age is what is left to
             // judge by; it is set an hour back on the next line.
             write_file(QDir(d).filePath(WORKING_DIR_LOCK), "?");
             make_old(QDir(d).filePath(WORKING_DIR_LOCK));
             return d; }, true},
        {"left without its lock", [&] {
             const QString d = in_folder("solpak_nolock");
             left_behind(d);
             return d; }, true},
        {"held by a live viewer", [&] {
             // A real object rather than an imitation: TempFolder makes it land in the swept
             // folder, among the leftovers and with the same name prefix.
             live.push_back(std::make_unique<WorkingDir>());
             write_file(QDir(live.back()->path()).filePath("data/project.json"), "{}");
             return live.back()->path(); }, false},
        {"no marker", [&] {
             const QString d = in_folder("solpak_other1");
             write_file(QDir(d).filePath("data/project.json"), "{}");
             return d; }, false},
        {"a marker of other words", [&] {
             const QString d = in_folder("solpak_other2");
             write_file(QDir(d).filePath(WORKING_DIR_MARKER), "Something else\n");
             return d; }, false},
        {"the marker a folder", [&] {
             const QString d = in_folder("solpak_other3");
             QDir().mkpath(QDir(d).filePath(WORKING_DIR_MARKER));
             return d; }, false},
        {"a marked folder of another name", [&] {
             // The contents are the same as in the removed cases; the missing "solpak_" prefix
             // alone must save it.
             const QString d = in_folder("heliodex_other");
             left_behind(d);
             return d; }, false},
        {"a file of the name", [&] {
             const QString d = in_folder("solpak_file01");
             write_file(d, QByteArray(WORKING_DIR_MARKER_TITLE));
             return d; }, false},
    };
#ifdef Q_OS_UNIX
    // Old enough for its lock to look stale; the live viewer's hold decides.
    cases.push_back({"held by a live viewer for an hour", [&] {
                         live.push_back(std::make_unique<WorkingDir>());
                         make_old(QDir(live.back()->path()).filePath(WORKING_DIR_LOCK));
                         return live.back()->path(); }, false});
    cases.push_back({"a link to a marked folder", [&] {
                         // Returns the target, not the link: the check is that the marked folder
                         // behind the link keeps its contents. The target's own name has no
                         // prefix, so only the link could lead the sweep to it.
                         const QString target = in_folder("target");
                         left_behind(target);
                         const QString d = in_folder("solpak_link01");
                         QFile::link(target, d);
                         return target; }, false});
    cases.push_back({"left by a viewer, a link inside to a file outside", [&] {
                         const QString d = in_folder("solpak_links1");
                         left_behind(d);
                         // Removing this directory must delete the two links themselves. Following
                         // either would destroy the kept file, which is checked after the sweep.
                         QFile::link(outside, QDir(d).filePath("media/link.txt"));
                         QFile::link(QFileInfo(outside).absolutePath(), QDir(d).filePath("media/folder"));
                         return d; }, true});
#endif
    QStringList paths;
    int expected = 0;
    // Every entry is made before the single sweep, so the cases also show that removing one leaves
    // its neighbours alone. With the Unix cases, four removals are expected, otherwise three.
    for (const Case& c : cases) {
        paths << c.make();
        ASSERT_TRUE(QFileInfo::exists(paths.back())) << c.name;
        expected += c.removed;
    }
    EXPECT_EQ(remove_stale_working_dirs(folder.path()), expected);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(QFileInfo::exists(paths[int(i)]), !cases[i].removed) << cases[i].name;
        // A directory that still exists could have been emptied, so its contents are checked too.
        // Hidden entries count, since a name starting with a dot is still content.
        if (!cases[i].removed && QFileInfo(paths[int(i)]).isDir()) {
            EXPECT_FALSE(QDir(paths[int(i)]).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) << cases[i].name;
        }
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    // Nothing is left to remove a second time; the live one goes with its viewer.
    EXPECT_EQ(remove_stale_working_dirs(folder.path()), 0);
    // Read before `clear()`, which destroys the object that knows the path.
    const QString live_path = live.front()->path();
    live.clear();
    EXPECT_FALSE(QFileInfo::exists(live_path));
}
