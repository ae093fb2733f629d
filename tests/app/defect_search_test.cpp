/*
 * Checks the defect search from the bottom up: text folding, then DefectIndex matching a
 * DefectFilter against records, then the search bar acting on the window's list. The lower two
 * steps run as tables of cases on records in memory; the window tests load a package and read the
 * result back through shown_defects, which leaves out hidden entries. Filtering hides entries but
 * never removes them, so row numbers and the list's count stay the same while a filter is on. The
 * last test repeats this with 20000 entries and checks where the list draws them.
 */
#include "app_fixtures.h"
#include "defect_filter.h"
#include "defect_search_bar.h"
#include "export_actions.h"
#include "modal_watcher.h"
#include "panel_rules.h"
#include "qt_text.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test;

// Both texts are UTF-8 and are decoded in the test before they are compared.
struct FoldCase {
    const char* text;
    const char* folded;
};

class FoldForSearch : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldForSearch, DropsCaseAndDiacritics) {
    EXPECT_EQ(fold_for_search(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().folded));
}

// "Ł" has no Unicode decomposition into a letter and a mark, unlike "ą" or "ż". Stripping
// combining marks alone would leave it in place, so "ŁĄKA" to "laka" checks that it is mapped
// separately.
INSTANTIATE_TEST_SUITE_P(Cases, FoldForSearch,
                         ::testing::Values(FoldCase{"", ""}, FoldCase{"Hot-Spot P4", "hot-spot p4"},
                                           FoldCase{"Pęknięcie", "pekniecie"}, FoldCase{"ŁĄKA", "laka"},
                                           FoldCase{"Zażółć gęślą jaźń", "zazolc gesla jazn"},
                                           FoldCase{"NAPRAWIONY", "naprawiony"}));

namespace {

// Records: id, priority, defect, service status (nullptr: absent).
std::vector<JsonPtr> records(const JsonDocPtr& doc) {
    std::vector<JsonPtr> out;
    // The elements live inside the document, so json_alias gets the document together with the
    // address of each element.
    for (const auto& p : (*doc)["panels"].GetArray()) out.push_back(json_alias(doc, &p));
    return out;
}

JsonDocPtr sample_records() {
    // The irregular records are deliberate: index 2 has a lower-case priority and no status, index
    // 3 a numeric id, no priority and a lower-case status. The expected rows of the filter cases
    // are indices into this array.
    return parse_json(R"({"panels": [
      {"panel_id": "T01-R1-C01", "priority": "P4", "defect": "Hot-spot", "service_status": "DO NAPRAWY"},
      {"panel_id": "T01-R2-C05", "priority": "P2", "defect": "Pęknięcie ogniwa", "service_status": "W TOKU"},
      {"panel_id": "T02-R1-C11", "priority": "p4", "defect": "Dioda bypass"},
      {"panel_id": 17, "defect": "Zabrudzenie", "service_status": "do naprawy"},
      {"panel_id": "T03-R2-C02", "priority": "P0", "defect": "Łuszczenie", "service_status": "NAPRAWIONY"}
    ]})", "records");
}

}  // namespace

// One filter and the record indices it should leave. The conditions are combined with "and";
// priority -1 means every class, because 0 is a class of its own.
struct FilterCase {
    const char* name;
    const char* text;
    int priority;
    const char* status;  // nullptr: every status
    std::vector<int> shown;
};

class DefectFilterRows : public ::testing::TestWithParam<FilterCase> {};

TEST_P(DefectFilterRows, ShowsTheMatchingRecords) {
    const auto doc = sample_records();
    DefectIndex index;
    index.build(records(doc));
    DefectFilter f;
    f.text = QString::fromUtf8(GetParam().text);
    f.priority = GetParam().priority;
    // A null status means no condition, while an empty string asks for the records without a
    // status, so the two must not be merged.
    f.any_status = GetParam().status == nullptr;
    if (GetParam().status) f.status = QString::fromUtf8(GetParam().status);
    // The result has one entry per record, in the order given to build; non-zero means shown.
    const std::vector<char> m = index.matches(f);
    std::vector<int> shown;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m[i]) shown.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(shown, GetParam().shown);
    // Blank text does not make a filter active, but an empty status does: the pointer is then not
    // null, as in the "status_empty" case.
    EXPECT_EQ(f.active(), !(GetParam().text[0] == 0 || QString(GetParam().text).trimmed().isEmpty()) ||
                              GetParam().priority >= 0 || GetParam().status);
}

// Text search folds case, so "do napr" finds records 0 and 3, while a chosen status is compared
// exactly and "DO NAPRAWY" finds only 0. Class 4 takes in "p4" too, hence 0 and 2. In "all_three"
// the text "t0" leaves 0, 1, 2 and 4, the class cuts that to 0 and 2, and the status to 0. "c01
// hot" would fit only across the end of one field and the start of the next, which must not match.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefectFilterRows,
    ::testing::Values(FilterCase{"nothing", "", -1, nullptr, {0, 1, 2, 3, 4}},
                      FilterCase{"blanks", "   ", -1, nullptr, {0, 1, 2, 3, 4}},
                      FilterCase{"panel_id", "t01", -1, nullptr, {0, 1}},
                      FilterCase{"numeric_id", "17", -1, nullptr, {3}},
                      FilterCase{"defect_without_diacritics", "PEKNIECIE", -1, nullptr, {1}},
                      FilterCase{"defect_with_stroke", "luszcz", -1, nullptr, {4}},
                      FilterCase{"typed_with_diacritics", "Łuszczenie", -1, nullptr, {4}},
                      FilterCase{"status_any_case", "do napr", -1, nullptr, {0, 3}},
                      FilterCase{"priority_text", "p4", -1, nullptr, {0, 2}},
                      FilterCase{"no_match", "xyz", -1, nullptr, {}},
                      FilterCase{"priority_class", "", 4, nullptr, {0, 2}},
                      FilterCase{"priority_zero", "", 0, nullptr, {4}},
                      FilterCase{"status_exact", "", -1, "DO NAPRAWY", {0}},
                      FilterCase{"status_empty", "", -1, "", {2}},
                      FilterCase{"all_three", "t0", 4, "DO NAPRAWY", {0}},
                      FilterCase{"no_field_crossing", "c01 hot", -1, nullptr, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DefectIndex, StatusesPresentInCodePointOrder) {
    const auto doc = sample_records();
    DefectIndex index;
    index.build(records(doc));
    // Upper-case letters come before lower-case ones in code-point order, so "do naprawy" is last
    // and stays separate from "DO NAPRAWY". The empty text stands for the record without a status.
    EXPECT_EQ(index.statuses(), QStringList({"", "DO NAPRAWY", "NAPRAWIONY", "W TOKU", "do naprawy"}));
}

namespace {

class DefectSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings are removed before the window is built, so that a sort order kept by another
        // test cannot change the rows expected here.
        remove_settings();
        window = make_window(packages.path());
        window->load_report_path(write_package(packages, good_package(), "a.solpak"));
        // A failure here keeps the test body from running, so the tests can rely on five entries.
        ASSERT_EQ(window->list->count(), 5);
    }
    QStringList shown_ids() const {
        QStringList out;
        for (const JsonPtr& p : shown_defects(*window->list)) out << QString::fromStdString(panel_id_text(*p));
        return out;
    }
    QLabel* title() const {
        // Searched by the start of its text, since a count such as " (1 z 5)" is appended while a
        // filter is on. Gives null when no label fits.
        for (QLabel* l : window->findChildren<QLabel*>()) {
            if (l->text().startsWith(QStringLiteral("Uszkodzone panele"))) return l;
        }
        return nullptr;
    }
    QTemporaryDir packages;
    ModalWatcher watcher;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(DefectSearch, FieldSitsAboveTheListTitleWithItsPlaceholder) {
    DefectSearchBar* bar = window->defect_search;
    ASSERT_TRUE(bar && title());
    EXPECT_EQ(bar->search->placeholderText(), QStringLiteral("Szukaj: panel, defekt, status…"));
    // The window has to be shown before positions are compared, because the layout places its
    // children then. Mapping to the window gives both widgets the same origin.
    window->show();
    EXPECT_LT(bar->mapTo(window.get(), QPoint(0, 0)).y(), title()->mapTo(window.get(), QPoint(0, 0)).y());
    // One row: the field and the filter button beside it.
    EXPECT_EQ(bar->filters->mapTo(window.get(), QPoint(0, 0)).y(), bar->search->mapTo(window.get(), QPoint(0, 0)).y());
    EXPECT_EQ(bar->filters->text(), QStringLiteral("Filtry"));
    // Priority classes, then the statuses of the report's defects: none for
    // most, "DO NAPRAWY" for Z.
    QStringList choices;
    // The two headings are actions of the menu as well, so they appear among the choices.
    for (QAction* a : bar->filter_menu->actions()) choices << a->text();
    EXPECT_EQ(choices, QStringList({"Priorytet", QStringLiteral("Każdy priorytet"), "P0", "P1", "P2", "P3", "P4",
                                    "Status serwisu", QStringLiteral("Każdy status"), "(bez statusu)", "DO NAPRAWY"}));
}

TEST_F(DefectSearch, TypingHidesEntriesAndTheTitleCounts) {
    DefectSearchBar* bar = window->defect_search;
    const QStringList all = shown_ids();
    EXPECT_EQ(all, QStringList({"N", "A", "B", "C", "Z"}));
    EXPECT_EQ(title()->text(), QStringLiteral("Uszkodzone panele"));

    bar->search->setText(QStringLiteral("PEKNIECIE"));
    EXPECT_EQ(shown_ids(), QStringList({"A"}));
    EXPECT_EQ(title()->text(), QStringLiteral("Uszkodzone panele (1 z 5)"));
    EXPECT_TRUE(title()->wordWrap());  // a long count wraps, the pane keeps its width
    EXPECT_EQ(window->list->count(), 5);  // hidden, not removed

    bar->search->clear();
    EXPECT_EQ(shown_ids(), all);
    EXPECT_EQ(title()->text(), QStringLiteral("Uszkodzone panele"));

    bar->choose_priority(0);
    EXPECT_EQ(shown_ids(), QStringList({"A", "B"}));
    EXPECT_EQ(title()->text(), QStringLiteral("Uszkodzone panele (2 z 5)"));
    EXPECT_EQ(bar->filters->text(), QStringLiteral("Filtry (1)"));
    // Z has this status but is not P0, so the two conditions together leave nothing.
    bar->choose_status(QStringLiteral("DO NAPRAWY"));
    EXPECT_TRUE(shown_ids().isEmpty());
    EXPECT_EQ(title()->text(), QStringLiteral("Uszkodzone panele (0 z 5)"));
    EXPECT_EQ(bar->filters->toolTip(), literal_tooltip(QStringLiteral("Filtr: P0, DO NAPRAWY")));  // never markup
    // Lifting the priority leaves the status condition in force, which brings back Z alone.
    bar->choose_priority(-1);
    EXPECT_EQ(shown_ids(), QStringList({"Z"}));
    // An empty status picks the four entries without one; nullopt below lifts the condition
    // altogether.
    bar->choose_status(QStringLiteral(""));
    EXPECT_EQ(shown_ids(), QStringList({"N", "A", "B", "C"}));
    bar->choose_status(std::nullopt);
    EXPECT_EQ(shown_ids(), all);
    EXPECT_EQ(bar->filters->text(), QStringLiteral("Filtry"));
}

TEST_F(DefectSearch, SelectionStillFindsAHiddenEntryAndAnOpenClearsTheFilter) {
    DefectSearchBar* bar = window->defect_search;
    bar->search->setText("dioda");
    // Selecting a panel the filter hides still makes its entry current.
    window->show_panel(window->list->item(1)->data(Qt::UserRole).value<JsonPtr>());
    EXPECT_EQ(window->list->currentRow(), 1);

    // Refreshing the list in place shows every entry again.
    bar->refresh();
    EXPECT_EQ(shown_ids().size(), 5);
    bar->search->setText("dioda");
    bar->choose_priority(4);
    // The second package holds the same five ids, so seeing them all again shows that opening
    // cleared both the text and the priority.
    window->load_report_path(write_package(packages, good_package("Inna"), "b.solpak"));
    EXPECT_TRUE(bar->search->text().isEmpty());
    EXPECT_EQ(bar->filter().priority, -1);
    EXPECT_EQ(bar->filters->text(), QStringLiteral("Filtry"));
    EXPECT_EQ(shown_ids(), QStringList({"N", "A", "B", "C", "Z"}));
    EXPECT_EQ(title()->text(), QStringLiteral("Uszkodzone panele"));
    EXPECT_EQ(window->list->currentRow(), 0);
}

TEST_F(DefectSearch, ExportWritesOnlyTheShownEntries) {
    window->defect_search->choose_priority(0);
    QTemporaryDir out;
    const QString csv = out.filePath("usterki.csv");
    // The answer is set before the export starts, because the file dialog is modal and the export
    // does not go on until it is answered.
    watcher.set_answer([&](QWidget* w) {
        choose_file(w, csv);
    });
    export_defects(*window);
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // The header line plus A and B. The empty part after the last line break is skipped by the
    // split.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("A;"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("B;"))) << lines[2].toStdString();
}

TEST(DefectSearchLongList, FoundEntriesFarDownAreDrawnAtTheTop) {
    remove_settings();
    QTemporaryDir packages;
    ModalWatcher watcher;
    std::string project = R"({"panels": [)";
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        if (i) project += ",";
        project += R"({"panel_id": "T)";
        project += std::to_string(1000 + i);
        // The ids run from T1000 to T20999. The last 20 entries, T20980 to T20999, are the only P4
        // ones, so they sit at the very end of the list.
        project += i >= n - 20 ? R"(", "priority": "P4", "defect": "Hot-spot"})" : R"(", "priority": "P1", "defect": "Hot-spot"})";
    }
    project += "]}";
    tools::PackageBuilder b;
    b.add("manifest.json", R"({"site_name": "Farma"})").add("data/project.json", project);
    auto window = make_window(packages.path());
    window->show();
    window->load_report_path(write_package(packages, b, "duzo.solpak"));
    ASSERT_EQ(window->list->count(), n);
    QApplication::processEvents();

    // Typed key by key, as a user does; then a priority class whose entries
    // all lie at the end of the list.
    struct Step {
        QString text;
        int priority;
        std::size_t shown;
        const char* first;
    };
    // Code-point order: "T1000" before "T10000"; the P4 entries come last.
    const Step steps[] = {{"T", -1, 20000, "T1000 "}, {"T2", -1, 2000, "T2000 "},
                          {"T20990", -1, 1, "T20990"}, {"", 4, 20, "T20980"}};
    // "T2" fits T2000 to T2999 and T20000 to T20999, which makes 2000. The space after "T1000" and
    // "T2000" in the expected starts tells these ids from T10000 and T20000. Text and priority are
    // both set in each step, so nothing is left over from the step before.
    for (const Step& step : steps) {
        window->defect_search->search->setText(step.text);
        window->defect_search->choose_priority(step.priority);
        // One turn of the event loop lays out and paints the list.
        QApplication::processEvents();
        const std::vector<JsonPtr> shown = shown_defects(*window->list);
        EXPECT_EQ(shown.size(), step.shown) << step.text.toStdString();
        QListWidgetItem* found = nullptr;
        // Rows include hidden entries, so the first visible one has to be searched for from the
        // top.
        for (int i = 0; i < n && !found; ++i) {
            if (!window->list->item(i)->isHidden()) found = window->list->item(i);
        }
        ASSERT_TRUE(found);
        EXPECT_TRUE(found->text().startsWith(step.first)) << found->text().toStdString();
        const QRect where = window->list->visualItemRect(found);
        // The rectangle is in viewport coordinates. Its centre lies inside only if the hidden rows
        // above take up no space or the list has scrolled to the match.
        EXPECT_TRUE(window->list->viewport()->rect().contains(where.center())) << step.text.toStdString() << " " << where.top();
    }
}
