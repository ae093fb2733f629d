// The history of a module: the site's packages are read into the catalogue
// once and again only when they change, a damaged package costs its own rows
// alone, and the rows, words and layer classes follow the packages' records
// by the card's rules.
#include "library_fixtures.h"
#include "local_catalogue.h"
#include "module_history.h"
#include "package_reader.h"
#include "sample_package.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace heliodex {
namespace {

namespace fs = std::filesystem;
using test::qpath;

// Number of inspections in the sample series; index 0 is the oldest and kSeries - 1 the newest.
constexpr int kSeries = 4;

// The sample packages are written once for the whole suite and shared, while each test gets its
// own empty catalogue. A test that adds files to the shared folder therefore removes them again.
class ModuleHistoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        for (int k = 0; k < kSeries; ++k) {
            tools::SampleOptions o;
            o.tables = 3;
            o.with_images = false;
            o.with_model = false;
            o.with_logo = false;
            // Seed and size are the same for each package and only the place in the series
            // differs, so the packages describe the same panels at successive inspections. The row
            // test relies on this when it looks up each panel in all of them.
            o.seed = 11;
            o.series_count = kSeries;
            o.series_index = k;
            tools::write_sample_package(path_of(k).toStdString(), o);
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QString path_of(int k) { return dir_->filePath(QStringLiteral("farma-%1.solpak").arg(k)); }
    // The paths are listed newest first, from index 3 down to 0, and the history rows are expected
    // in this same order.
    static QStringList series() {
        QStringList out;
        for (int k = kSeries - 1; k >= 0; --k) out << path_of(k);
        return out;
    }

    // Reads in the calling thread with a stop flag that stays false, so the result is complete
    // when the call returns.
    HistoryIndexing index(const QStringList& paths) {
        std::atomic<bool> stop{false};
        return index_history(catalogue_, paths, stop);
    }

    static QTemporaryDir* dir_;
    QTemporaryDir cache_;
    // Must stay below cache_: its initializer uses that folder, and the reverse order of
    // destruction closes the catalogue before the folder is deleted.
    LocalCatalogue catalogue_{cache_.filePath(QStringLiteral("index.sqlite"))};
};

QTemporaryDir* ModuleHistoryTest::dir_ = nullptr;

// The first reading takes all four packages and the second none, since the catalogue already holds
// them unchanged. A fifth path is then added and later given other contents, which costs one
// reading each time.
TEST_F(ModuleHistoryTest, ReadsEachPackageOnceAndAgainOnlyWhenItChanges) {
    EXPECT_EQ(index(series()).packages_read, kSeries);
    EXPECT_EQ(index(series()).packages_read, 0);
    // One package replaced by another inspection: that one alone is read again.
    const QString changed = dir_->filePath(QStringLiteral("zmiana.solpak"));
    ASSERT_TRUE(QFile::copy(path_of(1), changed));
    QStringList paths = series() << changed;
    EXPECT_EQ(index(paths).packages_read, 1);
    // QFile::copy does not overwrite an existing file, so the former one has to go first.
    QFile::remove(changed);
    ASSERT_TRUE(QFile::copy(path_of(3), changed));
    EXPECT_EQ(index(paths).packages_read, 1);
    const auto stored = catalogue_.history_package(changed);
    ASSERT_TRUE(stored);
    // The date must be that of the newest inspection, which shows that the reading replaced the
    // record stored for the earlier contents of this path.
    EXPECT_EQ(stored->inspection_date, catalogue_.history_package(path_of(3))->inspection_date);
    QFile::remove(changed);
}

TEST_F(ModuleHistoryTest, ADamagedPackageCostsItsOwnRowsOnly) {
    const QString broken = dir_->filePath(QStringLiteral("uszkodzony.solpak"));
    const QString empty = dir_->filePath(QStringLiteral("pusty.solpak"));
    // The text begins with the signature of a ZIP entry but no archive follows, so a look at the
    // first bytes would not be enough to reject it. The second file is left with no bytes at all.
    std::ofstream(broken.toStdString()) << "PK\x03\x04 to nie jest archiwum";
    std::ofstream(empty.toStdString());
    const QStringList paths = series() << broken << empty;
    const HistoryIndexing result = index(paths);
    EXPECT_TRUE(result.problem.isEmpty());
    // Packages that fail count as read too: 4 + 2 = 6. Their failure is kept as an error in their
    // own record and is not a problem of the whole run.
    EXPECT_EQ(result.packages_read, kSeries + 2);
    for (const QString& p : {broken, empty}) {
        const auto stored = catalogue_.history_package(p);
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->error);
    }
    const auto entries = catalogue_.module_history(QStringLiteral("T01-R1-C01"));
    ASSERT_TRUE(entries);
    // Six paths are given but four rows come back, because the two damaged packages contribute
    // none.
    EXPECT_EQ(module_history_rows(*entries, paths, path_of(kSeries - 1)).size(), size_t(kSeries));
    // A damaged package is tried again at the next reading, the others are not.
    EXPECT_EQ(index(paths).packages_read, 2);
    QFile::remove(broken);
    QFile::remove(empty);
}

// Works out the expected history straight from the packages and compares it with what the
// catalogue returns, for each panel of the newest inspection.
TEST_F(ModuleHistoryTest, RowsAndWordsFollowTheRecordsOfEverySeriesPanel) {
    ASSERT_TRUE(index(series()).problem.isEmpty());
    // The records as the packages hold them, by the card's rules.
    std::vector<std::map<QString, JsonPtr>> records(kSeries);
    std::vector<QString> dates(kSeries);
    for (int k = 0; k < kSeries; ++k) {
        const PackageDocuments docs = load_solpak_project(path_of(k).toStdString());
        dates[size_t(k)] = QString::fromStdString(text_or(member(*docs.manifest, "inspection_date"), ""));
        for (const JsonPtr& r : project_panels(docs.project)) records[size_t(k)][QString::fromStdString(panel_id_text(*r))] = r;
    }
    // Index order must equal date order, because the loops below take a smaller k to mean an
    // earlier inspection.
    ASSERT_TRUE(std::is_sorted(dates.begin(), dates.end()));
    int appeared = 0, resolved = 0;
    const QString open = path_of(2);
    for (const auto& [id, last] : records.back()) {
        SCOPED_TRACE(id.toStdString());
        const auto entries = catalogue_.module_history(id);
        ASSERT_TRUE(entries);
        const std::vector<ModuleHistoryRow> rows = module_history_rows(*entries, series(), open);
        ASSERT_EQ(rows.size(), size_t(kSeries));
        for (int k = kSeries - 1; k >= 0; --k) {
            // Rows run newest first while records run oldest first: with four inspections, k = 3
            // is row 0 and k = 1 is row 2.
            const ModuleHistoryRow& row = rows[size_t(kSeries - 1 - k)];
            const JsonValue& record = *records[size_t(k)].at(id);
            EXPECT_EQ(row.package.inspection_date, dates[size_t(k)]);
            EXPECT_EQ(row.open, k == 2);
            EXPECT_EQ(row.panel, history_panel_of(record));
            EXPECT_EQ(row.panel.is_defect, is_defect(record));
            EXPECT_EQ(row.panel.dt_text.toStdString(), fmt_temp(panel_delta_reference(record)));
        }
        std::optional<QString> first_found, not_seen_since;
        for (int k = 0; k < kSeries && !first_found; ++k) {
            if (is_defect(*records[size_t(k)].at(id))) first_found = dates[size_t(k)];
        }
        // The first of the clean run at the end, when a defect came before it.
        for (int k = kSeries - 1; first_found && k >= 0 && !is_defect(*records[size_t(k)].at(id)); --k) {
            not_seen_since = dates[size_t(k)];
        }
        const HistoryWords words = history_words(rows);
        EXPECT_EQ(words.first_found, first_found);
        EXPECT_EQ(words.not_seen_since, not_seen_since);
        // A defect already there at the first inspection does not count as having appeared during
        // the series.
        if (first_found && *first_found != dates.front()) ++appeared;
        if (not_seen_since) ++resolved;
    }
    // The series shows both stories, or the test would prove little.
    EXPECT_GT(appeared, 0);
    EXPECT_GT(resolved, 0);
}

// After stop the indexer must be idle at once and able to start again on the same file. Only the
// second run may emit finished, so the count of one covers both runs.
TEST_F(ModuleHistoryTest, AStoppedReadingDeliversNothingAndANewOneDelivers) {
    ModuleHistoryIndexer indexer;
    QSignalSpy finished(&indexer, &ModuleHistoryIndexer::finished);
    const QString file = cache_.filePath(QStringLiteral("worker.sqlite"));
    indexer.start(file, series());
    indexer.stop();
    EXPECT_FALSE(indexer.running());
    indexer.start(file, series());
    ASSERT_TRUE(finished.wait(120000));
    QTest::qWait(50);  // a late delivery of the stopped one would show now
    ASSERT_EQ(finished.count(), 1);
    const auto result = finished.front().front().value<HistoryIndexing>();
    EXPECT_FALSE(result.stopped);
    EXPECT_TRUE(result.problem.isEmpty());
    EXPECT_EQ(LocalCatalogue(file).history_packages().value().size(), size_t(kSeries));
}

// Builds a panel from the three values that decide its class; an empty dt means that there is no
// reading.
HistoryPanel panel(const char* id, bool defect, std::optional<double> dt) {
    HistoryPanel p;
    p.panel_id = QString::fromLatin1(id);
    p.is_defect = defect;
    p.dt = dt;
    return p;
}

// The change must exceed the threshold in either direction: 12 to 17 is still persistent, 12 to
// 17.5 is worsened and 22 to 16.5 is improved. A defect with a reading missing on one side cannot
// be measured and stays persistent.
TEST(HistoryClasses, EachDefectAgainstThePreviousInspection) {
    struct Case {
        const char* what;
        std::optional<HistoryPanel> before;
        HistoryPanel now;
        std::optional<HistoryClass> expected;  // none: no class
    };
    const Case cases[] = {
        {"new defect", panel("A", false, 1.0), panel("A", true, 12.0), HistoryClass::New},
        {"new panel with a defect", std::nullopt, panel("A", true, 12.0), HistoryClass::New},
        {"persistent", panel("A", true, 12.0), panel("A", true, 14.0), HistoryClass::Persistent},
        {"up by the threshold exactly", panel("A", true, 12.0), panel("A", true, 17.0), HistoryClass::Persistent},
        {"worsened", panel("A", true, 12.0), panel("A", true, 17.5), HistoryClass::Worsened},
        {"improved", panel("A", true, 22.0), panel("A", true, 16.5), HistoryClass::Improved},
        {"persistent without readings", panel("A", true, std::nullopt), panel("A", true, 30.0), HistoryClass::Persistent},
        {"resolved", panel("A", true, 12.0), panel("A", false, 0.5), HistoryClass::Resolved},
        {"sound in both", panel("A", false, 0.5), panel("A", false, 0.4), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HistoryPanel> before;
        if (c.before) before.push_back(*c.before);
        const auto classes = history_classes(before, {c.now}, HISTORY_WORSENED_THRESHOLD);
        const auto it = classes.find(QStringLiteral("A"));
        // A panel without a class has no entry in the result, which is turned into an empty
        // optional here to compare it with the table.
        EXPECT_EQ(it == classes.end() ? std::nullopt : std::optional(it->second), c.expected);
    }
}

// What the catalogue keeps of a package's panels: of one id twice the later
// record, texts as they were (Polish letters among them), and a package
// stored again has its new panels alone.
TEST(HistoryStore, KeepsTheLastRecordOfAnIdAndEveryTextAsItWas) {
    QTemporaryDir cache;
    LocalCatalogue catalogue(cache.filePath(QStringLiteral("index.sqlite")));
    HistoryPackage package;
    package.path = QStringLiteral("/x/farma.solpak");
    package.size = 1;
    HistoryPanel first = panel("B", true, 12.0);
    first.defect = QStringLiteral("Gorący punkt – ogniwo");
    first.status = QStringLiteral("DO NAPRAWY");
    first.dt_text = QStringLiteral("12.0 °C");
    HistoryPanel later = panel("B", false, std::nullopt);
    later.status = QStringLiteral("SPRAWNY");
    const HistoryPanel other = panel("A", true, 3.5);
    ASSERT_TRUE(catalogue.store_history(package, {first, other, later}));
    // The ids are unique once stored, so sorting by id gives one definite order and the check does
    // not depend on the order the catalogue returns.
    const auto sorted = [](std::vector<HistoryPanel> v) {
        std::sort(v.begin(), v.end(), [](const HistoryPanel& a, const HistoryPanel& b) { return a.panel_id < b.panel_id; });
        return v;
    };
    EXPECT_EQ(sorted(catalogue.history_panels(package.path).value()), (std::vector<HistoryPanel>{other, later}));
    ASSERT_TRUE(catalogue.store_history(package, {first}));
    EXPECT_EQ(catalogue.history_panels(package.path).value(), std::vector<HistoryPanel>{first});
}

// A rise of 2.5 is over the 2.0 passed in but below the default, under which even a rise of 5 is
// persistent. The result therefore shows that the argument decides.
TEST(HistoryClasses, TheThresholdIsTheSettingsOne) {
    const auto classes = history_classes({panel("A", true, 10.0)}, {panel("A", true, 12.5)}, 2.0);
    EXPECT_EQ(classes.at(QStringLiteral("A")), HistoryClass::Worsened);
}

}  // namespace
}  // namespace heliodex
