// The repair log beside a package: what it reads, what it refuses and leaves
// as it was, and that no entry is ever lost, whatever lies in the log's place
// or happens while it is written.
#include "repair_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace heliodex;

namespace {

// A file that cannot be opened gives the same empty bytes as an empty file, so a comparison shows
// that the file is there only when the expected bytes are not empty.
QByteArray read_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need it. A failed one leaves just this helper, and the
// calling test runs on with whatever bytes the file then holds.
void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Equal ids fall together in the set, so comparing its size with the number of entries shows
// whether an id occurs twice.
std::set<QString> ids_of(const std::vector<RepairEntry>& entries) {
    std::set<QString> ids;
    for (const RepairEntry& e : entries) ids.insert(e.id);
    return ids;
}

// The day falls in March 2026, so it must lie between 1 and 31. The crew name has letters outside
// ASCII, so reading it back also checks the encoding of the file.
RepairEntry entry(const QString& panel, RepairState state, int day, const QString& note = QString()) {
    return RepairEntry::make(panel, state, QDate(2026, 3, day), QStringLiteral("Ekipa Łódź"), note);
}

class RepairLogTest : public ::testing::Test {
protected:
    // Each test gets a fresh folder. The cache copy is removed before and after, because a log
    // merges the entries it finds there, and one left over would change the counts.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        package = dir.filePath(QStringLiteral("Farma Zielona.solpak"));
        // The content is no real package. A test can compare these bytes later to show that adding
        // entries leaves the package itself untouched.
        write_bytes(package, "not read by the log");
        sidecar = repair_log_sidecar_path(package);
        QFile::remove(repair_log_cache_path(package));
    }
    void TearDown() override { QFile::remove(repair_log_cache_path(package)); }

    // A small log of two entries, as this program writes it.
    QByteArray sample() {
        // The log is written the normal way, its bytes are taken, and the sidecar is removed
        // again. A test therefore starts with no log and must put the bytes back, whole or
        // changed, before it opens one. The quotes in the note bring escaped characters into the
        // text that the cut test slices.
        RepairLog log(package);
        log.add(entry(QStringLiteral("A-01"), RepairState::Repaired, 2, QStringLiteral("dioda \"bypass\"")));
        log.add(entry(QStringLiteral("A-02"), RepairState::Recheck, 3));
        QByteArray bytes = read_bytes(sidecar);
        QFile::remove(sidecar);
        return bytes;
    }

    // Deletes the folder with its contents when the fixture goes, so both paths below are good for
    // one test.
    QTemporaryDir dir;
    QString package;
    QString sidecar;
};

TEST_F(RepairLogTest, WritesBesideThePackageAndReadsItBack) {
    const QByteArray package_bytes = read_bytes(package);
    RepairLog log(package);
    // With no file there yet, the log is empty, reports no problem and does not turn to the cache.
    // A missing log is thus told apart from a damaged one.
    EXPECT_TRUE(log.entries().empty());
    EXPECT_TRUE(log.problem().isEmpty());
    EXPECT_FALSE(log.uses_cache());
    log.add(entry(QStringLiteral("A-01"), RepairState::Recheck, 1));
    log.add(entry(QStringLiteral("A-01"), RepairState::Repaired, 5, QStringLiteral("wymieniono moduł")));
    log.add(entry(QStringLiteral("B-07"), RepairState::CheckedNoFault, 4));

    EXPECT_EQ(QFileInfo(sidecar).fileName(), QStringLiteral("Farma Zielona.solpak.log.json"));
    EXPECT_EQ(read_bytes(package), package_bytes);
    EXPECT_FALSE(QFileInfo::exists(repair_log_cache_path(package)));

    // A second object has to read the file, so the checks below cover what was stored and not what
    // the first object holds in memory.
    const RepairLog again(package);
    ASSERT_EQ(again.entries().size(), 3u);
    // The expected entry is the later of the two both by date (day 5 against day 1) and by order
    // of adding. The entry for B-07, added last, must not get in the way.
    const RepairEntry* latest = again.latest_for(QStringLiteral("A-01"));
    ASSERT_NE(latest, nullptr);
    EXPECT_EQ(latest->state, RepairState::Repaired);
    EXPECT_EQ(latest->note, QStringLiteral("wymieniono moduł"));
    EXPECT_EQ(latest->crew, QStringLiteral("Ekipa Łódź"));
    EXPECT_EQ(again.entries_for(QStringLiteral("A-01")).size(), 2u);
    EXPECT_EQ(again.latest_for(QStringLiteral("C-01")), nullptr);
    const QByteArray text = read_bytes(sidecar);
    // The space after the colon is part of the expected text, so a change in how the JSON is laid
    // out fails here even if its meaning stays the same.
    EXPECT_TRUE(text.contains("\"format\": \"heliodex-repair-log\"")) << text.constData();
    EXPECT_TRUE(text.contains("\"version\": 1")) << text.constData();
}

TEST(RepairStateTest, TextsAndKeys) {
    EXPECT_EQ(repair_state_text(RepairState::Repaired), QStringLiteral("naprawiono"));
    EXPECT_EQ(repair_state_text(RepairState::CheckedNoFault), QStringLiteral("sprawdzono — bez usterki"));
    EXPECT_EQ(repair_state_text(RepairState::Recheck), QStringLiteral("do ponownej kontroli"));
    // Key and state must turn into each other without loss for the listed states. The text shown
    // to the user is no key, as the next check states.
    for (RepairState s : REPAIR_STATES) EXPECT_EQ(repair_state_from_key(repair_state_key(s)), s);
    EXPECT_EQ(repair_state_from_key("naprawiono"), std::nullopt);
}

// Cut at every byte: a cut log is refused and left as it is, or (cut only
// after its last brace) read whole; no entry it held is ever lost.
TEST_F(RepairLogTest, TruncatedAtEveryByteIsRefusedOrReadNeverLost) {
    const QByteArray whole = sample();
    ASSERT_GT(whole.size(), 100);
    // The lambda puts the whole log in place before the read starts, so the ids to compare with
    // come from the same reader as the later checks.
    const std::set<QString> original = ids_of(read_repair_log_file([&] {
                                                   write_bytes(sidecar, whole);
                                                   return sidecar;
                                               }())
                                                   .entries);
    ASSERT_EQ(original.size(), 2u);
    int read_whole = 0;
    // Starts with no bytes at all, which must be refused like any other cut, and ends one byte
    // short of the whole text.
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const QByteArray part = whole.left(cut);
        write_bytes(sidecar, part);
        RepairLog log(package);
        if (!log.problem().isEmpty()) {
            EXPECT_TRUE(log.problem().contains(QStringLiteral("uszkodzony"))) << log.problem().toStdString();
            // Refusing to read is not enough: an add that went ahead would replace the damaged
            // text, and with it entries that might still be rescued by hand. The next two checks
            // show that the bytes stay and that the entry is not diverted to the cache.
            EXPECT_THROW(log.add(entry(QStringLiteral("Z-1"), RepairState::Repaired, 9)), RepairLogError);
            EXPECT_EQ(read_bytes(sidecar), part);
            EXPECT_FALSE(QFileInfo::exists(repair_log_cache_path(package)));
        } else {
            ++read_whole;
            EXPECT_EQ(ids_of(log.entries()), original);
            // Where the cut log reads whole, it must also be writable: two old entries and the new
            // one make three, and both old ids are still among them.
            log.add(entry(QStringLiteral("Z-1"), RepairState::Repaired, 9));
            std::set<QString> after = ids_of(read_repair_log_file(sidecar).entries);
            EXPECT_EQ(after.size(), 3u);
            for (const QString& id : original) EXPECT_EQ(after.count(id), 1u);
        }
    }
    // The text ends in a brace and a line break. Leaving out the last byte drops just the line
    // break, while a shorter cut also loses the closing brace and is no longer valid JSON.
    EXPECT_EQ(read_whole, 1);  // only the cut of the last line break reads
}

// What else may lie in the log's place: each is refused with its own
// message, nothing is written anywhere, and the file stays byte for byte.
TEST_F(RepairLogTest, ForeignDamagedAndNewerLogsAreRefusedAndLeftAlone) {
    // A valid entry from which the cases below derive theirs by replacing one part, so that the
    // part replaced is the reason for the refusal.
    const QByteArray good_entry =
        R"({"id":"x1","panel_id":"A","state":"repaired","date":"2026-01-02","crew":"","note":"","logged_at":"2026-01-02T10:00:00.000Z"})";
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* says;
    };
    // The garbage has its length given, 20 bytes, because it holds zero bytes and would otherwise
    // end after the eighth. In the bad date case the quote in the search text matters: it matches
    // the date field but not the time stamp, where a T follows the day. The good entry stands
    // first there, so the message has to name entry 2, counted from one. Its id is changed to x2
    // to keep the two entries from sharing one.
    const Case cases[] = {
        {"garbage", QByteArray("\x89PNG\r\n\x1a\n\0\0\xff\xfe garbage", 20), "uszkodzony"},
        {"empty file", QByteArray(), "uszkodzony"},
        {"array", "[]", "nie jest dziennikiem"},
        {"other program's JSON", R"({"format":"other","entries":[]})", "nie jest dziennikiem"},
        {"no format", R"({"version":1,"entries":[]})", "nie jest dziennikiem"},
        {"newer version", R"({"format":"heliodex-repair-log","version":2,"entries":[]})", "nowsza wersja"},
        {"version a text", R"({"format":"heliodex-repair-log","version":"x","entries":[]})", "uszkodzony"},
        {"no entries", R"({"format":"heliodex-repair-log","version":1})", "uszkodzony"},
        {"unknown state", R"({"format":"heliodex-repair-log","version":1,"entries":[)" +
                              QByteArray(good_entry).replace("repaired", "fixed") + "]}",
         "uszkodzony"},
        {"bad date", R"({"format":"heliodex-repair-log","version":1,"entries":[)" + good_entry + "," +
                         QByteArray(good_entry).replace("x1", "x2").replace("2026-01-02\"", "2026-13-40\"") + "]}",
         "wpis nr 2"},
        {"entry without id", R"({"format":"heliodex-repair-log","version":1,"entries":[)" +
                                 QByteArray(good_entry).replace(R"("id":"x1",)", "") + "]}",
         "uszkodzony"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(sidecar, c.bytes);
        RepairLog log(package);
        // Holds for the bad date case too, although its first entry is valid: a log is taken whole
        // or not at all.
        EXPECT_TRUE(log.entries().empty());
        EXPECT_TRUE(log.problem().contains(QString::fromUtf8(c.says))) << log.problem().toStdString();
        try {
            log.add(entry(QStringLiteral("A"), RepairState::Repaired, 1));
            // Records the failure and goes on, so the checks after the try block still tell what
            // became of the file.
            ADD_FAILURE() << "written over a refused log";
        } catch (const RepairLogError& e) {
            // The refusal on writing gives the same words as the one on reading, so the user sees
            // one reason and not two.
            EXPECT_EQ(e.message(), log.problem());
        }
        EXPECT_EQ(read_bytes(sidecar), c.bytes);
        // A refused log does not make the program fall back to the cache, unlike one that merely
        // cannot be written.
        EXPECT_FALSE(QFileInfo::exists(repair_log_cache_path(package)));
    }
}

TEST_F(RepairLogTest, FolderInItsPlaceIsRefusedAndLeftAlone) {
    // Creates a folder under the very name of the log file.
    ASSERT_TRUE(QDir().mkpath(sidecar));
    write_bytes(sidecar + QStringLiteral("/inside.txt"), "kept");
    RepairLog log(package);
    EXPECT_TRUE(log.problem().contains(QStringLiteral("folder"))) << log.problem().toStdString();
    EXPECT_THROW(log.add(entry(QStringLiteral("A"), RepairState::Repaired, 1)), RepairLogError);
    EXPECT_TRUE(QFileInfo(sidecar).isDir());
    // Lists everything inside, so a helper file dropped into the folder during the failed add
    // would show up as well.
    EXPECT_EQ(QDir(sidecar).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"inside.txt"});
    EXPECT_EQ(read_bytes(sidecar + QStringLiteral("/inside.txt")), QByteArray("kept"));
}

// A read-only log is read; a new entry goes to the cache where the system
// refuses the write (it lets an administrator write there), and the log shows
// the entries of both places.
TEST_F(RepairLogTest, ReadOnlyLogIsReadAndNothingIsLost) {
    const QByteArray bytes = sample();
    write_bytes(sidecar, bytes);
    ASSERT_TRUE(QFile::setPermissions(sidecar, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Asked after the permissions are changed, because an administrator may write in spite of
    // them. The result picks which of the two outcomes below is expected.
    const bool system_refuses = !QFileInfo(sidecar).isWritable();
    RepairLog log(package);
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_TRUE(log.problem().isEmpty());
    // Known as soon as the log is opened, before an entry is added.
    EXPECT_EQ(log.uses_cache(), system_refuses);
    log.add(entry(QStringLiteral("A-09"), RepairState::CheckedNoFault, 8));
    EXPECT_EQ(log.entries().size(), 3u);
    // A newly opened log has to find the same three entries, wherever the third one went.
    EXPECT_EQ(RepairLog(package).entries().size(), 3u);
    if (system_refuses) {
        EXPECT_EQ(read_bytes(sidecar), bytes);
        // The cache receives the new entry alone and no copy of the two in the sidecar; merging on
        // reading brings them together, 2 + 1 = 3.
        EXPECT_EQ(read_repair_log_file(repair_log_cache_path(package)).entries.size(), 1u);
        EXPECT_TRUE(log.uses_cache());
    } else {
        EXPECT_EQ(read_repair_log_file(sidecar).entries.size(), 3u);
    }
    // Gives the write permission back so that the temporary folder can be cleared, as some systems
    // do not delete a read-only file.
    QFile::setPermissions(sidecar, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A package in a folder no one can write (here: a "folder" that is a file):
// the entries live in the cache, under a name that says nothing of the path.
TEST_F(RepairLogTest, UnwritableFolderKeepsTheLogInTheCache) {
    // With a plain file under this name, no path below it can be created, whatever rights the user
    // has. That makes the test work for an administrator too.
    write_bytes(dir.filePath(QStringLiteral("plik")), "x");
    const QString inside = dir.filePath(QStringLiteral("plik/Farma.solpak"));
    const QString cache = repair_log_cache_path(inside);
    // The fixture clears the cache of its own package and not of this one, so the test removes the
    // copy itself, before and after.
    QFile::remove(cache);
    RepairLog log(inside);
    EXPECT_TRUE(log.uses_cache());
    log.add(entry(QStringLiteral("A"), RepairState::Repaired, 1));
    EXPECT_EQ(RepairLog(inside).entries().size(), 1u);
    EXPECT_TRUE(QFileInfo(cache).isFile());
    EXPECT_FALSE(QFileInfo(cache).fileName().contains(QStringLiteral("Farma")));
    // Two packages must not share a cache file, or their entries would mix.
    EXPECT_NE(cache, repair_log_cache_path(package));
    QFile::remove(cache);
}

TEST_F(RepairLogTest, LockHeldByAnotherTimesOutWithAMessage) {
    const QByteArray bytes = sample();
    write_bytes(sidecar, bytes);
    // Must be the same lock name as the log uses, or the two would not exclude each other.
    QLockFile other(sidecar + QStringLiteral(".lock"));
    ASSERT_TRUE(other.tryLock(0));
    RepairLog log(package);
    // Keeps the test short; the add gives up after a tenth of a second.
    log.lock_timeout_ms = 100;
    try {
        log.add(entry(QStringLiteral("A"), RepairState::Repaired, 1));
        ADD_FAILURE() << "written without the lock";
    } catch (const RepairLogError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("zapisywany przez inny program"))) << e.what();
    }
    EXPECT_EQ(read_bytes(sidecar), bytes);
    other.unlock();
    // The same object works again once the lock is free. Three entries in the end, two from the
    // sample and one from this call, show that the failed add left nothing to be written later.
    log.add(entry(QStringLiteral("A"), RepairState::Repaired, 1));
    EXPECT_EQ(RepairLog(package).entries().size(), 3u);
}

// Two viewers writing one log at once, each a process of its own: every
// entry of both is there.
TEST_F(RepairLogTest, TwoWritersAtOnceKeepEveryEntry) {
    constexpr int kEach = 25;
    // Both are started before the first wait, so their writes can overlap.
    QProcess a, b;
    a.start(QStringLiteral(REPAIR_LOG_WRITER), {package, QString::number(kEach), QStringLiteral("a")});
    b.start(QStringLiteral(REPAIR_LOG_WRITER), {package, QString::number(kEach), QStringLiteral("b")});
    for (QProcess* p : {&a, &b}) {
        // Longer than the 60 seconds the writer itself waits for the lock, so a writer that gives
        // up can report its error before this limit.
        ASSERT_TRUE(p->waitForFinished(120'000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
    }
    const RepairLogFile file = read_repair_log_file(sidecar);
    ASSERT_EQ(file.state, RepairLogFile::State::Read) << file.problem.toStdString();
    // Two writers with 25 entries give 50. The count of entries shows that none was overwritten,
    // and the count of ids that none stands twice.
    EXPECT_EQ(file.entries.size(), 2u * kEach);
    EXPECT_EQ(ids_of(file.entries).size(), 2u * kEach);
    for (const char* tag : {"a", "b"}) {
        for (int i = 0; i < kEach; ++i) {
            // The panel name repeats the pattern used by the writer program, from Ta-0 to Tb-24,
            // and the two must be changed together.
            EXPECT_NE(RepairLog(package).latest_for(QStringLiteral("T%1-%2").arg(tag).arg(i)), nullptr) << tag << i;
        }
    }
}

// A viewer that dies after writing the new text but before putting it in
// place leaves the old log as it was, and the next write goes through.
TEST_F(RepairLogTest, CrashBetweenWriteAndRenameLeavesTheOldLog) {
    const QByteArray bytes = sample();
    write_bytes(sidecar, bytes);
    QProcess p;
    // The writer aborts in the callback it hands to add, which is how the process ends between the
    // two steps.
    p.start(QStringLiteral(REPAIR_LOG_WRITER), {package, QStringLiteral("crash")});
    ASSERT_TRUE(p.waitForFinished(120'000));
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(read_bytes(sidecar), bytes);
    // Whatever the dead process left behind must neither count as a problem nor hold up the next
    // add.
    RepairLog log(package);
    EXPECT_TRUE(log.problem().isEmpty());
    EXPECT_EQ(log.entries().size(), 2u);
    log.add(entry(QStringLiteral("A"), RepairState::Repaired, 1));
    EXPECT_EQ(RepairLog(package).entries().size(), 3u);
}

// Two copies of one log that went their own ways (the share and the cache)
// are read as one, each entry once.
TEST_F(RepairLogTest, CopiesAreMergedByEntryId) {
    const QByteArray bytes = sample();
    write_bytes(sidecar, bytes);
    const QString cache = repair_log_cache_path(package);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cache).absolutePath()));
    // The cache copy keeps the two entries with their ids and gains a third. Merging 2 and 3
    // entries must give 3 and not 5.
    std::vector<RepairEntry> cached = read_repair_log_file(sidecar).entries;
    cached.push_back(entry(QStringLiteral("K-1"), RepairState::Recheck, 20));
    write_bytes(cache, QByteArray::fromStdString(repair_log_json(cached)));
    const RepairLog log(package);
    EXPECT_EQ(log.entries().size(), 3u);
    // True although the sidecar can be written, because the cache holds an entry that the sidecar
    // lacks.
    EXPECT_TRUE(log.uses_cache());
    EXPECT_EQ(log.entries().back().panel_id, QStringLiteral("K-1"));
}

}  // namespace

namespace {

// Another viewer's entry is seen at the next look, without reopening.
TEST_F(RepairLogTest, AnotherViewersEntryIsSeenWhenTheFileChanges) {
    RepairLog mine(package);
    // Nothing has changed since the log was opened, and a file that is still missing is no change
    // either.
    EXPECT_FALSE(mine.reload_if_changed());
    RepairLog theirs(package);
    theirs.add(entry(QStringLiteral("B-1"), RepairState::Repaired, 2));
    EXPECT_TRUE(mine.reload_if_changed());
    EXPECT_NE(mine.latest_for(QStringLiteral("B-1")), nullptr);
    // The reload before this one took the new state of the file as its base, so the same change is
    // not reported twice.
    EXPECT_FALSE(mine.reload_if_changed());
}

}  // namespace
