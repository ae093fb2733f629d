// Collecting the packages of a library folder.
#include "library_entry.h"
#include "library_fixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace heliodex {
namespace {

namespace fs = std::filesystem;
using test::qpath;
using test::set_age;
using test::write_package;

// Each test gets a fresh temporary folder, and the scanned root lies one level below it, so a test
// can also put packages beside the root.
class ScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        root_ = fs::path(tmp_.path().toStdString()) / "raporty";
        fs::create_directories(root_);
    }
    // A package `rel` below the root, `hours_ago` old.
    fs::path add(const std::string& rel, int hours_ago) {
        const fs::path p = root_ / rel;
        write_package(p, R"({"site_name":"Farma"})");
        // The age is set last because writing the package gives the file a new modification time.
        set_age(p, hours_ago);
        return p;
    }
    QString root() const { return qpath(root_); }
    QString in_root(const QString& rel) const { return QDir(root()).filePath(rel); }

    QTemporaryDir tmp_;
    fs::path root_;
};

// The ages in hours give b (5) before a (10) on the top level. The sub-folders then form one
// common list, c (1), e (3), f (7), d (20), so a newer file below never moves ahead of an older
// one above. The two extra files do not end in .solpak and must not appear.
TEST_F(ScanTest, TopLevelNewestFirstThenAllSubFoldersTogetherNewestFirst) {
    add("a.solpak", 10);
    add("b.solpak", 5);
    add("sub1/c.solpak", 1);
    add("sub2/d.solpak", 20);
    add("sub2/deeper/e.solpak", 3);
    add("sub1/f.solpak", 7);
    std::ofstream(root_ / "notes.zip") << "x";
    std::ofstream(root_ / "sub1" / "g.solpak.bak") << "x";

    const QStringList expected{in_root("b.solpak"),      in_root("a.solpak"),      in_root("sub1/c.solpak"),
                               in_root("sub2/deeper/e.solpak"), in_root("sub1/f.solpak"), in_root("sub2/d.solpak")};
    EXPECT_EQ(collect_solpak_files(root()), expected);
}

TEST_F(ScanTest, NameMatchingFollowsThePlatform) {
    add("upper.SOLPAK", 1);
    add("lower.solpak", 2);
#ifdef Q_OS_WIN
    EXPECT_EQ(collect_solpak_files(root()), (QStringList{in_root("upper.SOLPAK"), in_root("lower.solpak")}));
#else
    EXPECT_EQ(collect_solpak_files(root()), QStringList{in_root("lower.solpak")});
#endif
}

// The inner package is newer than old.solpak (2 hours against 30) yet comes after it, because it
// belongs to the sub-folder part of the list.
TEST_F(ScanTest, FolderNamedLikeAPackageIsCollectedAndSearched) {
    add("old.solpak", 30);
    add("x.solpak/inner.solpak", 2);
    set_age(root_ / "x.solpak", 1);  // after its content was written
    const QStringList found = collect_solpak_files(root());
    EXPECT_EQ(found, (QStringList{in_root("x.solpak"), in_root("old.solpak"), in_root("x.solpak/inner.solpak")}));
    // The folder is listed by its name alone; that it is no package shows only on reading, as an
    // error in the entry.
    EXPECT_TRUE(read_solpak_metadata(found.front()).error.has_value());
}

TEST_F(ScanTest, MissingFolderOrAFileInsteadOfAFolderGivesNothing) {
    EXPECT_TRUE(collect_solpak_files(qpath(root_ / "missing")).isEmpty());
    const fs::path file = root_ / "plik.solpak";
    write_package(file, "{}");
    EXPECT_TRUE(collect_solpak_files(qpath(file)).isEmpty());
}

class ScanLinkTest : public ScanTest {
protected:
    void SetUp() override {
        ScanTest::SetUp();
        std::error_code ec;
        // The target does not exist, and a dangling link is enough to learn whether links can be
        // made. The error_code overload reports a refusal without throwing, so the tests are
        // skipped and do not fail.
        fs::create_symlink(root_ / "nowhere", root_ / "probe", ec);
        if (ec) GTEST_SKIP() << "symbolic links cannot be made here";
        fs::remove(root_ / "probe");
    }
};

// The same file is reachable as link.solpak and as sub/real.solpak. The top level is collected
// first, so the link's path is the one that stays.
TEST_F(ScanLinkTest, PackageReachableTwiceIsListedOnceAtItsFirstPosition) {
    add("top.solpak", 10);
    const fs::path target = add("sub/real.solpak", 1);
    fs::create_symlink(target, root_ / "link.solpak");
    // The link takes the target's time: it is the newest top-level package.
    EXPECT_EQ(collect_solpak_files(root()), (QStringList{in_root("link.solpak"), in_root("top.solpak")}));
}

TEST_F(ScanLinkTest, LinksToFoldersAreNotDescendedInto) {
    add("own.solpak", 1);
    const fs::path outside = fs::path(tmp_.path().toStdString()) / "elsewhere";
    write_package(outside / "far.solpak", "{}");
    fs::create_directory_symlink(outside, root_ / "linked");
    EXPECT_EQ(collect_solpak_files(root()), QStringList{in_root("own.solpak")});
}

// The dead link is last among the top-level packages only; the sub-folder's package still follows
// it.
TEST_F(ScanLinkTest, DanglingLinkDoesNotStopTheScanAndIsListedLast) {
    add("a.solpak", 5);
    fs::create_symlink(root_ / "vanished.solpak", root_ / "dead.solpak");
    add("b.solpak", 1);
    add("sub/c.solpak", 2);
    const QStringList found = collect_solpak_files(root());
    EXPECT_EQ(found, (QStringList{in_root("b.solpak"), in_root("a.solpak"), in_root("dead.solpak"),
                                  in_root("sub/c.solpak")}));
    const LibraryEntry dead = read_solpak_metadata(in_root("dead.solpak"));
    EXPECT_TRUE(dead.error.has_value());
    EXPECT_EQ(library_entry_text(dead), "Bez nazwy\n-  •  0 usterek  •  0 paneli");
}

}  // namespace
}  // namespace heliodex
