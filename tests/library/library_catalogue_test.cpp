// The library's catalogue and its check of the folder: whatever the
// catalogue holds, the checked list is the list of a full scan, only changed
// packages are read, and a catalogue file that is damaged, foreign, locked,
// read-only, full or deleted costs speed, never the list.
#include "library_check.h"
#include "library_fixtures.h"
#include "local_catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace heliodex {
namespace {

namespace fs = std::filesystem;
using test::qpath;

// The yardstick of these tests: it reads every package and knows nothing of the catalogue. The
// vectors are compared with ==, so a checked list must have the same order as
// collect_solpak_files, not just the same entries.
std::vector<LibraryEntry> full_scan(const QString& folder) {
    std::vector<LibraryEntry> out;
    for (const QString& path : collect_solpak_files(folder)) out.push_back(read_solpak_metadata(path));
    return out;
}

// Leaves out what a CataloguedPackage holds besides its entry, so that a checked or stored list
// can be compared with a full scan.
std::vector<LibraryEntry> entries_of(const std::vector<CataloguedPackage>& packages) {
    std::vector<LibraryEntry> out;
    out.reserve(packages.size());
    for (const CataloguedPackage& p : packages) out.push_back(p.entry);
    return out;
}

// The texts are pasted in without escaping, so site and date must hold no quotes or backslashes.
// Equal lengths of all three values give manifests of equal length, which the same-size case
// relies on.
std::string manifest(const std::string& site, const std::string& date, int defects = 1) {
    return R"({"site_name":")" + site + R"(","inspection_date":")" + date + R"(","panel_count":40,"defect_count":)" +
           std::to_string(defects) + "}";
}

// A package whose archive size depends only on the length of its manifest.
void write_stored(const fs::path& file, const std::string& manifest_text) {
    fs::create_directories(file.parent_path());
    tools::PackageBuilder b;
    b.add("manifest.json", manifest_text, false);
    b.write(file);
}

// GoogleTest makes a new fixture for each test, so each one starts from its own temporary folder
// with the same 14 files and no index yet. The index lies in cache/, beside the scanned folder and
// not inside it, so a walk of root_ does not meet it.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        root_ = fs::path(tmp_.path().toStdString()) / "raporty";
        index_ = tmp_.filePath("cache/library-index.sqlite");
        // 12 packages over three folders, two of them damaged.
        for (int i = 0; i < 12; ++i) {
            // r0 to r3 lie in the root, r4 to r7 in 2023 and r8 to r11 in 2024/wiosna. The cases
            // below name files by these places.
            const fs::path sub = i < 4 ? root_ : root_ / (i < 8 ? "2023" : "2024/wiosna");
            const fs::path file = sub / ("r" + std::to_string(i) + ".solpak");
            // Odd numbers are Farma A and even ones Farma B, with days 10 to 21. So r0 is Farma B
            // of 2023-05-10, which the same-size case replaces with a name of equal length.
            write_stored(file, manifest(i % 2 ? "Farma A" : "Farma B", "2023-05-" + std::to_string(10 + i)));
            test::set_age(file, 100 - i);
        }
        // One file is text and no archive, the other is empty. Both still count as entries, which
        // makes 14 in all, and both are read again by each check: the 2 that the expected read
        // counts start from. The folder 2023 exists by now, made in the loop.
        std::ofstream(root_ / "uszkodzony.solpak") << "to nie jest archiwum";
        std::ofstream(root_ / "2023" / "pusty.solpak");
    }
    QString folder() const { return qpath(root_); }

    // Checks the folder against what `catalogue` holds and stores the result.
    LibraryCheck check(ReportCatalogue& catalogue, const LibraryCheckProgress& progress = {}) {
        // Without a stored listing the check starts from an empty one and has to read everything.
        // The result is stored only when the check ran to its end; a list from a stopped check or
        // a vanished folder would replace a good listing with a short or empty one.
        std::atomic<bool> stop{false};
        const auto known = catalogue.listing(folder()).value_or(std::vector<CataloguedPackage>{});
        LibraryCheck result = check_library_folder(folder(), known, stop, progress);
        if (!result.folder_gone && !result.stopped) catalogue.store_listing(folder(), result.packages);
        return result;
    }

    QTemporaryDir tmp_;
    fs::path root_;
    QString index_;
};

TEST_F(CatalogueTest, TheCheckedListIsTheFullScanAndOnlyChangesAreRead) {
    LocalCatalogue catalogue(index_);
    const LibraryCheck first = check(catalogue);
    ASSERT_EQ(entries_of(first.packages), full_scan(folder()));
    EXPECT_EQ(first.manifests_read, 14);
    ASSERT_TRUE(catalogue.problem().isEmpty()) << catalogue.problem().toStdString();
    // What the catalogue shows at once is what was stored.
    EXPECT_EQ(entries_of(catalogue.listing(folder()).value()), entries_of(first.packages));

    struct Case {
        const char* what;
        std::function<void()> change;
        int reads;  // manifests read by the check that follows; damaged entries are always read again
    };
    const auto path = [&](const char* rel) { return root_ / rel; };
    // The cases build on each other: each changes the folder as the one before left it, and the
    // check stores its result for the next. The count is the two damaged files plus each package
    // that is new or changed. A moved or renamed file counts as new, though its size and time stay
    // the same. In the last case the repaired file was one of the two read anyway, so the count
    // stays 2.
    const Case cases[] = {
        {"nothing changed", [] {}, 2},
        {"replaced, same size, new time",
         [&] {
             // "Farma C" is as long as "Farma B" and the date is the same, so only the time can
             // give the change away. The assertion guards that premise; inside a lambda it leaves
             // just the lambda, not the test.
             const auto before = fs::file_size(path("r0.solpak"));
             write_stored(path("r0.solpak"), manifest("Farma C", "2023-05-10"));
             ASSERT_EQ(fs::file_size(path("r0.solpak")), before);
         },
         3},
        {"replaced, new size, same time",
         [&] {
             // Writing gives the file a new time, so the old one is put back afterwards and only
             // the size tells of the change.
             const auto when = fs::last_write_time(path("r1.solpak"));
             write_stored(path("r1.solpak"), manifest("Farma A - nowa nazwa", "2023-05-11", 7));
             fs::last_write_time(path("r1.solpak"), when);
         },
         3},
        {"renamed", [&] { fs::rename(path("r2.solpak"), path("r2-nowy.solpak")); }, 3},
        {"moved between sub-folders", [&] { fs::rename(path("2023/r5.solpak"), path("2024/r5.solpak")); }, 3},
        {"deleted", [&] { fs::remove(path("2024/wiosna/r9.solpak")); }, 2},
        {"added", [&] { write_stored(path("2024/nowy.solpak"), manifest("Farma D", "2024-06-01")); }, 3},
        {"a damaged one repaired", [&] { write_stored(path("uszkodzony.solpak"), manifest("Farma E", "2024-07-01")); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // A new object has only the file to go by, so what it knows was really stored and not just
        // remembered by the earlier one.
        LocalCatalogue reopened(index_);  // as at the next start
        const LibraryCheck result = check(reopened);
        EXPECT_EQ(entries_of(result.packages), full_scan(folder()));
        EXPECT_EQ(result.manifests_read, c.reads);
        EXPECT_EQ(entries_of(reopened.listing(folder()).value()), entries_of(result.packages));
    }
}

TEST_F(CatalogueTest, PackagesAddedWhileTheCheckRunsShowByTheNextOne) {
    LocalCatalogue catalogue(index_);
    check(catalogue);
    int added = 0;
    // One added before the walk (seen by this check) and one after it (not
    // seen: the list is then that of a full scan made before it came).
    const LibraryCheck during = check(catalogue, [&](int, int total) {
        // The progress call comes many times, and added lets each package be written once. A
        // negative total means the walk has not been made yet. The comma keeps the increment under
        // the if together with the write.
        if (total < 0 && added == 0) write_stored(root_ / "przed.solpak", manifest("Farma F", "2024-08-01")), ++added;
        if (total >= 0 && added == 1) {
            // Scanned before po.solpak is written: 14 files and przed.solpak make the 15 this
            // check should list.
            const std::vector<LibraryEntry> before = full_scan(folder());
            write_stored(root_ / "po.solpak", manifest("Farma G", "2024-08-02"));
            ++added;
            EXPECT_EQ(before.size(), 15u);
        }
    });
    ASSERT_EQ(added, 2);
    EXPECT_EQ(during.packages.size(), 15u);
    const LibraryCheck next = check(catalogue);
    EXPECT_EQ(entries_of(next.packages), full_scan(folder()));
    EXPECT_EQ(next.packages.size(), 16u);
    // przed.solpak is not read again, because the check before stored it.
    EXPECT_EQ(next.manifests_read, 3);  // the new one and the two damaged
}

TEST_F(CatalogueTest, AFolderThatGoesDuringTheCheckGivesNoList) {
    LocalCatalogue catalogue(index_);
    check(catalogue);
    std::atomic<bool> stop{false};
    bool removed = false;
    const LibraryCheck result =
        check_library_folder(folder(), catalogue.listing(folder()).value(), stop, [&](int, int total) {
            // remove_all returns how many files and folders it deleted, so removed becomes true
            // only when something really went. A total of zero or more means the list of paths is
            // already known, and the reading then fails on files that were there a moment ago.
            if (total >= 0 && !removed) removed = fs::remove_all(root_) > 0;  // walked, not yet read
        });
    ASSERT_TRUE(removed);
    EXPECT_TRUE(result.folder_gone);
    EXPECT_TRUE(result.packages.empty());
}

TEST_F(CatalogueTest, AStoppedCheckEndsAtOnce) {
    LocalCatalogue catalogue(index_);
    std::atomic<bool> stop{false};
    // No known packages are passed, so all 14 would be read. Setting stop at the second one must
    // end the check with exactly 2 read, which needs the flag to be looked at between packages.
    const LibraryCheck result = check_library_folder(folder(), {}, stop, [&](int done, int) {
        if (done == 2) stop = true;
    });
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.manifests_read, 2);
}

// Damage done to the catalogue's file between two runs, or while it is in use.
TEST_F(CatalogueTest, AFaultyCatalogueNeverChangesTheList) {
    struct Case {
        const char* what;
        std::function<void(const QString& file)> damage;
        LocalCatalogue::Options options;
        // True where the file's content is unharmed and merely cannot be written: intact,
        // read-only and full disk. In the other cases the listing must be refused, not shown in
        // part.
        bool listed_at_once;  // the stored listing still shows before the check
        // Compared word for word, so a changed message in the catalogue has to be changed here
        // too. It stays empty when a damaged file could simply be made anew.
        QString problem;      // the line for the library pane after the store ("" none)
    };
    const auto cut_at = [](qint64 size) {
        // size is captured by value because the returned function runs long after cut_at has
        // returned. The cut at 4096 * 2 + 17 leaves 8209 bytes, not a multiple of 4096.
        return [size](const QString& file) { QFile f(file); ASSERT_TRUE(f.open(QIODevice::ReadWrite)); f.resize(size); };
    };
    const auto set_pragma = [](const char* sql) {
        return [sql](const QString& file) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "tamper");
                db.setDatabaseName(file);
                ASSERT_TRUE(db.open());
                QSqlQuery(db).exec(QString::fromLatin1(sql));
                db.close();
            }
            QSqlDatabase::removeDatabase("tamper");
        };
    };
    const Case cases[] = {
        {"intact", [](const QString&) {}, {}, true, ""},
        {"cut to nothing", cut_at(0), {}, false, ""},
        {"cut to its header", cut_at(100), {}, false, ""},
        {"cut after its first pages", cut_at(4096 * 2 + 17), {}, false, ""},
        {"filled with garbage",
         [](const QString& file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray(20000, '\x5a'));
         },
         {}, false, ""},
        {"of a newer format", set_pragma("PRAGMA user_version=2"), {}, false, ""},
        {"of another program", set_pragma("PRAGMA application_id=7"), {}, false, ""},
        {"deleted", [](const QString& file) { QFile::remove(file); }, {}, false, ""},
        {"a folder in its place",
         [](const QString& file) { QFile::remove(file); QDir().mkpath(file); },
         {}, false, "Indeks biblioteki jest niedostępny — lista jest odczytywana z folderu."},
        {"read-only", [](const QString&) {}, {0, true, 250}, true,
         "Nie udało się zapisać indeksu biblioteki: plik jest tylko do odczytu."},
        {"on a full disk",
         [&](const QString&) {
             // More than the pages it has now (the most it may have) can hold.
             for (int i = 0; i < 80; ++i) write_stored(root_ / "duzo" / (std::to_string(i) + ".solpak"), manifest("Farma", "2024"));
         },
         {1, false, 250}, true,
         "Nie udało się zapisać indeksu biblioteki: brak miejsca na dysku."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round starts without a file, so no damage carries over, not even the folder put in
        // the file's place.
        QDir(tmp_.filePath("cache")).removeRecursively();
        {
            // The block closes this catalogue before its file is damaged. It has the default
            // options; c.options apply only to the one opened afterwards.
            LocalCatalogue first(index_);
            check(first);
        }
        // Taken before the damage and before zmiana.solpak is written, because the stored listing
        // knows of neither that package nor the 80 added by the full-disk case.
        const std::vector<LibraryEntry> expected = full_scan(folder());  // what the catalogue holds
        c.damage(index_);
        // One package changed, so that the store has something to write.
        write_stored(root_ / "2024" / "zmiana.solpak", manifest("Farma H", "2024-09-01"));
        LocalCatalogue catalogue(index_, c.options);
        const auto at_once = catalogue.listing(folder());
        EXPECT_EQ(at_once.has_value(), c.listed_at_once);
        if (at_once) { EXPECT_EQ(entries_of(*at_once), expected); }
        const LibraryCheck result = check(catalogue);
        EXPECT_EQ(entries_of(result.packages), full_scan(folder()));
        // Asked after check, whose store is what fails in the read-only and full-disk cases. Asked
        // earlier, the message about saving could not be there yet.
        EXPECT_EQ(catalogue.problem(), c.problem);
        // Brings the folder back to its 14 files for the next round.
        fs::remove(root_ / "2024" / "zmiana.solpak");
        fs::remove_all(root_ / "duzo");
    }
}

TEST_F(CatalogueTest, ASecondViewerHoldingTheFileCostsOnlySpeed) {
    {
        LocalCatalogue first(index_);
        check(first);
    }
    const std::vector<LibraryEntry> expected = full_scan(folder());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other_viewer");
        db.setDatabaseName(index_);
        ASSERT_TRUE(db.open());
        QSqlQuery hold(db);
        // Takes the lock without changing anything, as another window would in the middle of a
        // write. It lasts until the ROLLBACK below.
        ASSERT_TRUE(hold.exec("BEGIN EXCLUSIVE"));
        LocalCatalogue catalogue(index_, {0, false, 50});
        EXPECT_FALSE(catalogue.listing(folder()).has_value());
        EXPECT_EQ(catalogue.problem(),
                  "Indeks biblioteki jest zajęty przez inne okno programu — lista jest odczytywana z folderu.");
        std::atomic<bool> stop{false};
        // Called directly with no known packages: the listing cannot be had, so the list comes
        // from reading the whole folder and must still be complete.
        const LibraryCheck result = check_library_folder(folder(), {}, stop);
        EXPECT_EQ(entries_of(result.packages), expected);
        // The store has to report failure and leave the file as it was, which the comparison after
        // the release confirms.
        EXPECT_FALSE(catalogue.store_listing(folder(), result.packages));
        hold.exec("ROLLBACK");
        // Released: the stored listing is there again, untouched.
        EXPECT_EQ(entries_of(catalogue.listing(folder()).value()), expected);
        // The same object recovers without being reopened, and a listing that succeeds clears the
        // earlier message.
        EXPECT_TRUE(catalogue.problem().isEmpty());
        db.close();
    }
    // Comes after the block, since db and the query hold must be destroyed before the connection
    // is removed.
    QSqlDatabase::removeDatabase("other_viewer");
}

TEST_F(CatalogueTest, AFileDeletedWhileInUseIsMadeAgain) {
    LocalCatalogue catalogue(index_);
    const LibraryCheck first = check(catalogue);
    ASSERT_TRUE(QFile::remove(index_));
    // The open catalogue has to notice that its file is gone and must not answer from memory or
    // from a handle it still holds.
    EXPECT_FALSE(catalogue.listing(folder()).has_value());  // nothing kept any more
    const LibraryCheck again = check(catalogue);
    EXPECT_EQ(entries_of(again.packages), entries_of(first.packages));
    EXPECT_TRUE(QFileInfo::exists(index_));
    // A second catalogue reads the new file, which shows that the listing was written there and is
    // not just kept by the first object.
    EXPECT_EQ(entries_of(LocalCatalogue(index_).listing(folder()).value()), entries_of(first.packages));
}

TEST_F(CatalogueTest, TheFileStaysSmall) {
    for (int i = 0; i < 500; ++i) {
        const fs::path file = root_ / "seria" / ("inspekcja_farma_slonce_" + std::to_string(i) + ".solpak");
        write_stored(file, manifest("Farma Słońce " + std::to_string(i % 7), "2024-03-01"));
    }
    LocalCatalogue catalogue(index_);
    check(catalogue);
    ASSERT_TRUE(catalogue.problem().isEmpty()) << catalogue.problem().toStdString();
    // 500 packages and the fixture's 14 make 514 entries, at no more than 300 bytes each on
    // average: 154200 bytes for the whole file, SQLite's own pages included.
    EXPECT_LE(QFileInfo(index_).size(), 514 * 300);
}

}  // namespace
}  // namespace heliodex
