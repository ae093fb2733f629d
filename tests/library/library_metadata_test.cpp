// Reading a package's quick metadata and the text of its library item.
#include "library_entry.h"

#include "archive.h"
#include "library_fixtures.h"
#include "raw_zip.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace heliodex {
namespace {

namespace fs = std::filesystem;
using test::write_package;

// One row pairs a package to build with what read_solpak_metadata and library_entry_text must give
// for it. file_name is input as well as expected output, because the year can be taken from it. An
// empty string stands for a field that was absent or null, or was not reached before a failure,
// and zero does the same for the two counts.
struct MetadataCase {
    const char* name;
    std::optional<std::string> manifest;  // none: the file is not a ZIP archive
    const char* file_name;
    const char* site;
    const char* inspection_date;
    const char* created_at;
    qint64 panels;
    qint64 defects;
    const char* year;
    bool error;
    // Empty optional in the rows that fail, empty string in the rows that are read but carry no
    // schema; the two must stay distinct.
    std::optional<QString> schema;
    const char* item_text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MetadataCase. Without it a failing row would be printed as a dump of the struct's bytes.
void PrintTo(const MetadataCase& c, std::ostream* os) { *os << c.name; }

// The rows pin the reading order: site, dates, panel count, defect count, then schema and year. In
// count_not_whole_is_failure "120.5" stops the reading, so the valid defect count 5 stays 0 and no
// year is set, though dates and file name all hold one. The year is sought in the inspection date,
// then created_at, then the file name; 1999 does not qualify. In long_numbers_as_counts, 1 with
// 301 zeros times 10^-300 is 10, and the tiny fraction truncates to 0.
const MetadataCase kCases[] = {
    {"counts_as_text", R"({"site_name":"Farma A","inspection_date":"2023-05-14","panel_count":"120",
       "defect_count":12,"schema":"solpak/1.2"})",
     "a.solpak", "Farma A", "2023-05-14", "", 120, 12, "2023", false, QString("solpak/1.2"),
     "Farma A\n2023-05-14  •  12 usterek  •  120 paneli"},
    {"real_count_truncated", R"({"site_name":"F","panel_count":840.9,"defect_count":" +7 "})", "b.solpak", "F", "", "",
     840, 7, "", false, QString(""), "F\n-  •  7 usterek  •  840 paneli"},
    {"count_not_whole_is_failure", R"({"site_name":"Farma B","inspection_date":"2021-06-01",
       "created_at":"2021-06-02","panel_count":"120.5","defect_count":5,"schema":"s"})",
     "farma_2022.solpak", "Farma B", "2021-06-01", "2021-06-02", 0, 0, "", true, std::nullopt,
     "Farma B\n2021-06-01  •  0 usterek  •  0 paneli"},
    {"defect_count_failure_keeps_panels", R"({"site_name":"C","panel_count":10,"defect_count":"12 szt."})",
     "c.solpak", "C", "", "", 10, 0, "", true, std::nullopt, "C\n-  •  0 usterek  •  10 paneli"},
    {"null_site", R"({"site_name":null,"inspection_date":"2024-01-02"})", "d.solpak", "", "2024-01-02", "", 0, 0,
     "2024", false, QString(""), "Bez nazwy\n2024-01-02  •  0 usterek  •  0 paneli"},
    {"not_a_zip", std::nullopt, "e.solpak", "", "", "", 0, 0, "", true, std::nullopt,
     "Bez nazwy\n-  •  0 usterek  •  0 paneli"},
    {"year_from_created_at", R"({"site_name":"G","inspection_date":"","created_at":"2023-07-01T10:00:00"})",
     "g.solpak", "G", "", "2023-07-01T10:00:00", 0, 0, "2023", false, QString(""),
     "G\n2023  •  0 usterek  •  0 paneli"},
    {"year_from_file_name", R"({"site_name":"H"})", "farma_2022_b.solpak", "H", "", "", 0, 0, "2022", false,
     QString(""), "H\n2022  •  0 usterek  •  0 paneli"},
    {"no_year_anywhere", R"({"site_name":"I","inspection_date":"wiosna","created_at":"1999-01-01"})", "farma.solpak",
     "I", "wiosna", "1999-01-01", 0, 0, "", false, QString(""), "I\nwiosna  •  0 usterek  •  0 paneli"},
    {"year_leftmost_in_day_first_date", R"({"inspection_date":"14.05.2023","created_at":"2019-12-31"})",
     "x2021.solpak", "", "14.05.2023", "2019-12-31", 0, 0, "2023", false, QString(""),
     "Bez nazwy\n14.05.2023  •  0 usterek  •  0 paneli"},
    {"manifest_not_object", R"(["site_name","Farma"])", "j.solpak", "", "", "", 0, 0, "", true, std::nullopt,
     "Bez nazwy\n-  •  0 usterek  •  0 paneli"},
    {"manifest_with_bom", "\xEF\xBB\xBF{\"site_name\":\"K\"}", "k.solpak", "", "", "", 0, 0, "", true, std::nullopt,
     "Bez nazwy\n-  •  0 usterek  •  0 paneli"},
    {"number_as_site", R"({"site_name":12.5,"inspection_date":20230514})", "l.solpak", "12.5", "20230514", "", 0,
     0, "2023", false, QString(""), "12.5\n20230514  •  0 usterek  •  0 paneli"},
    {"long_numbers_as_counts", R"({"site_name":"M","panel_count":1)" + std::string(301, '0') +
         R"(e-300,"defect_count":0.)" + std::string(350, '0') + R"(1})",
     "m.solpak", "M", "", "", 10, 0, "", false, QString(""), "M\n-  •  0 usterek  •  10 paneli"},
    {"count_with_no_break_space", "{\"site_name\":\"N\",\"panel_count\":\"\\u00a07\\u3000\"}", "n.solpak", "N", "",
     "", 7, 0, "", false, QString(""), "N\n-  •  0 usterek  •  7 paneli"},
    {"count_with_two_signs", R"({"site_name":"O","panel_count":"--7"})", "o.solpak", "O", "", "", 0, 0, "", true,
     std::nullopt, "O\n-  •  0 usterek  •  0 paneli"},
    {"year_in_other_digits_is_no_year", "{\"inspection_date\":\"20\u0662\u0663-01-01\",\"created_at\":\"brak\"}",
     "p2020.solpak", "", "20\u0662\u0663-01-01", "brak", 0, 0, "2020", false, QString(""),
     "Bez nazwy\n20\u0662\u0663-01-01  •  0 usterek  •  0 paneli"},
    {"site_keeps_leading_feff", "{\"site_name\":\"\\ufeffFarma\"}", "q.solpak", "\xEF\xBB\xBF" "Farma", "", "", 0, 0,
     "", false, QString(""), "\xEF\xBB\xBF" "Farma\n-  •  0 usterek  •  0 paneli"},
};

// Holds no state of its own; each row runs as a separate test, so one failing row does not hide
// the others.
class MetadataTest : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(MetadataTest, ReadsFieldsInOrderAndKeepsWhatWasReadBeforeAFailure) {
    const MetadataCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The row's own file name is used on disk, since year_from_file_name and its neighbours depend
    // on it.
    const fs::path file = fs::path(dir.path().toStdString()) / c.file_name;
    if (c.manifest) {
        write_package(file, *c.manifest);
    } else {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the reader opens the file.
        std::ofstream(file, std::ios::binary) << "this is not a zip archive";
    }
    const QString path = test::qpath(file);
    const LibraryEntry e = read_solpak_metadata(path);
    // Path and file name are expected in failing rows too: they come from the argument, not from
    // the archive.
    EXPECT_EQ(e.path, path);
    EXPECT_EQ(e.file_name, QString::fromUtf8(c.file_name));
    EXPECT_EQ(e.site_name.toUtf8(), QByteArray(c.site));  // fromUtf8 would drop a leading U+FEFF
    EXPECT_EQ(e.inspection_date, QString::fromUtf8(c.inspection_date));
    EXPECT_EQ(e.created_at, QString::fromUtf8(c.created_at));
    EXPECT_EQ(e.panel_count, c.panels);
    EXPECT_EQ(e.defect_count, c.defects);
    EXPECT_EQ(e.report_year, QString::fromUtf8(c.year));
    EXPECT_EQ(e.schema, c.schema);
    // Only the presence of an error is compared, and below that it says something; the wording is
    // left free.
    EXPECT_EQ(e.error.has_value(), c.error);
    if (e.error) {
        EXPECT_FALSE(e.error->isEmpty());
    }
    EXPECT_EQ(library_entry_text(e).toUtf8(), QByteArray(c.item_text));
}

// The row name becomes part of the test name, so it must be unique and made of ASCII letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Manifests, MetadataTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both failures must come back inside the entry, so that a caller looping over many packages needs
// no exception handling for them.
TEST(Metadata, MissingFileAndMissingManifestAreRecordedNotThrown) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    const LibraryEntry gone = read_solpak_metadata(test::qpath(root / "gone_2020.solpak"));
    ASSERT_TRUE(gone.error.has_value());
    EXPECT_EQ(gone.file_name, "gone_2020.solpak");
    EXPECT_TRUE(gone.report_year.isEmpty());  // the year rule does not run after a failure

    // Built by hand because write_package puts in a manifest.json in every case.
    tools::PackageBuilder().add("data/project.json", "{}").write(root / "nomanifest.solpak");
    const LibraryEntry none = read_solpak_metadata(test::qpath(root / "nomanifest.solpak"));
    // Fatal on purpose: the next line dereferences the optional.
    ASSERT_TRUE(none.error.has_value());
    EXPECT_TRUE(none.error->contains("manifest.json"));
}

// The library reads every manifest at each start and refresh: one of a
// thousand megabytes (blanks, 480 to one) is a failure to read, found from its
// declared size at once, not a minute of inflating.
TEST(Metadata, HugeManifestIsAnUnreadablePackageFoundAtOnce) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "huge_2024.solpak";
    // 1000 << 20 is 1,048,576,000 blanks, stored as a deflated run so that the file on disk stays
    // small.
    const tools::RawEntry manifest = tools::deflated_run_flushed("manifest.json", ' ', 1000ull << 20, 20000);
    ASSERT_LT(manifest.size / manifest.comp_size, BOMB_MAX_RATIO);  // not refused as a bomb
    tools::write_bytes(file, tools::raw_zip({manifest}));
    const std::uint64_t at_limit = LIBRARY_MANIFEST_LIMIT;
    const fs::path limit_file = fs::path(dir.path().toStdString()) / "limit.solpak";
    // The text around the name takes 17 characters, 15 before it and 2 after, so a name of
    // at_limit - 17 makes the manifest exactly as long as the limit. The assertion after it
    // catches a change to the wrapper that forgets the 17.
    const std::string at_limit_manifest = R"({"site_name": ")" + std::string(at_limit - 17, 's') + R"("})";
    ASSERT_EQ(at_limit_manifest.size(), at_limit);
    write_package(limit_file, at_limit_manifest);

    // Taken after both files are built, so that only the reading is measured. CPU time is used
    // rather than elapsed time, which a busy machine would stretch.
    const double cpu_before = test::process_cpu_seconds();
    const LibraryEntry e = read_solpak_metadata(test::qpath(file));
    EXPECT_LT(test::process_cpu_seconds() - cpu_before, 2.0);  // a hang, not a speed: inflating it all takes a minute
    ASSERT_TRUE(e.error.has_value());
    EXPECT_TRUE(e.error->contains("manifest.json")) << e.error->toStdString();
    EXPECT_EQ(library_entry_text(e), QString::fromUtf8("Bez nazwy\n-  •  0 usterek  •  0 paneli"));

    // A manifest of exactly the limit is read.
    const LibraryEntry at = read_solpak_metadata(test::qpath(limit_file));
    EXPECT_FALSE(at.error.has_value());
    // The whole name has to come back, which shows that the manifest was neither refused nor cut
    // at the limit.
    EXPECT_EQ(at.site_name.size(), qsizetype(at_limit - 17));
}

// The path exists and has the right extension but cannot be read as an archive, a different route
// to failure than a missing file.
TEST(Metadata, FolderNamedLikeAPackageIsAnUnreadablePackage) {
    QTemporaryDir dir;
    const fs::path folder = fs::path(dir.path().toStdString()) / "x.solpak";
    fs::create_directories(folder);
    const LibraryEntry e = read_solpak_metadata(test::qpath(folder));
    ASSERT_TRUE(e.error.has_value());
    EXPECT_FALSE(e.error->isEmpty());
    EXPECT_EQ(e.file_name, "x.solpak");
}

// Trimming comes first and the comparison is case-sensitive. A side left empty by trimming counts
// as unnamed, so "   " differs from nothing. U+FEFF is not trimmed and therefore makes two names
// differ.
TEST(Metadata, SitesDifferOnlyWhenBothNamedAndDifferentAfterTrimming) {
    EXPECT_FALSE(sites_differ("Farma A", "Farma A "));
    EXPECT_FALSE(sites_differ(" Farma A", "Farma A"));
    EXPECT_TRUE(sites_differ("Farma A", "farma a"));
    EXPECT_TRUE(sites_differ("Farma A", "Farma B"));
    EXPECT_TRUE(sites_differ(QString(QChar(0xFEFF)) + "Farma A", "Farma A"));
    EXPECT_FALSE(sites_differ("", "Farma B"));
    EXPECT_FALSE(sites_differ("Farma A", "   "));
}

}  // namespace
}  // namespace heliodex
