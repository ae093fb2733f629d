/*
 * Checks the inspection summary against a second, separate count of the defect list, then its
 * links to the rest of the program. The fixture writes a sample package, opens it and triggers the
 * summary action, so each test starts with the summary window present. Tests change the filter or
 * the thresholds and compare again, send the window's click signals, save it as a picture, and
 * print the same figures as a page of the work order.
 */
#include "app_fixtures.h"
#include "defect_search_bar.h"
#include "inspection_summary.h"
#include "modal_watcher.h"
#include "export_actions.h"
#include "panel_rules.h"
#include "pdf_text.h"
#include "sample_package.h"
#include "severity_controls.h"
#include "summary_controls.h"
#include "summary_window.h"
#include "work_order.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace heliodex;
using namespace heliodex::test;

namespace {

// The figures counted straight from the defect list's shown entries, apart
// from the summary's own code: priorities by the first "P<n>" of the text.
struct ListCount {
    std::size_t shown = 0;
    // Slots 0 to 4 are P0 to P4; slot 5 takes entries whose priority names none of them.
    std::array<std::size_t, 6> by_priority{};
    std::map<std::string, std::size_t> by_defect, by_status, by_table;
    // Indexed by the class number plus one, so a class numbered -1 lands in slot 0 and the highest
    // that fits is 2.
    std::array<std::size_t, 4> by_class{};
};

ListCount count_list(const QListWidget& list, const SeverityRule& rule) {
    ListCount c;
    for (int i = 0; i < list.count(); ++i) {
        // The filter hides rows and leaves them in the list, so list.count() is the unfiltered
        // total and the visible rows are what the summary calls shown.
        if (list.item(i)->isHidden()) continue;
        const JsonPtr p = list.item(i)->data(Qt::UserRole).value<JsonPtr>();
        ++c.shown;
        const QString priority = QString::fromStdString(text_or(member(*p, "priority"), "")).toUpper();
        int cls = 5;
        // The lowest digit present wins, wherever it stands: "P3, P1" sets cls to 3 and then to 1.
        // With no match it stays 5. The text was put in upper case first, so "p2" counts too.
        for (int n = 4; n >= 0; --n) {
            const int at = priority.indexOf(QStringLiteral("P%1").arg(n));
            if (at >= 0 && (cls == 5 || n < cls)) cls = n;
        }
        c.by_priority[std::size_t(cls)]++;
        const JsonValue* defect = member(*p, "defect");
        // A missing, non-text or empty defect goes under one fixed label, which has to match the
        // summary's own spelling because the two are compared by key. Status and table keep an
        // empty key instead.
        c.by_defect[defect && defect->IsString() && defect->GetStringLength() ? defect->GetString() : "BRAK DEFEKTU"]++;
        const JsonValue* status = member(*p, "service_status");
        c.by_status[status && status->IsString() ? status->GetString() : ""]++;
        const JsonValue* table = member(*p, "table_id");
        c.by_table[table && table->IsString() ? table->GetString() : ""]++;
        c.by_class[std::size_t(int(rule.of(*p).cls) + 1)]++;
    }
    return c;
}

class Summary : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings left by an earlier test could change the thresholds or the filter, so they go
        // before the window is built.
        remove_settings();
        window = make_window(packages.path());
        tools::SampleOptions o;
        o.tables = 8;
        o.with_images = false;
        o.with_model = false;
        const QString path = packages.filePath("farma.solpak");
        tools::write_sample_package(std::filesystem::path(path.toStdString()), o);
        window->load_report_path(path);
        // A message during the open would mean the sample did not load cleanly, and the figures
        // below would prove nothing.
        ASSERT_TRUE(watcher.seen().isEmpty());
        window->summary_controls->action->trigger();
        ASSERT_NE(window->summary_controls->summary_window, nullptr);
    }
    const InspectionSummary& shown_summary() const { return window->summary_controls->summary_window->summary(); }
    // Compares the window's present figures with a fresh count of the list. Call it after each
    // change of filter or thresholds; `what` names that state in a failure.
    void expect_agreement(const std::string& what) {
        SCOPED_TRACE(what);
        // Fetched on every call, because new thresholds change the rule and the list has to be
        // classed by the one now in force.
        const SeverityRule rule = *window->severity_controls->rule();
        const ListCount c = count_list(*window->list, rule);
        const InspectionSummary& s = shown_summary();
        EXPECT_EQ(s.defects, std::size_t(window->list->count()));
        EXPECT_EQ(s.shown, c.shown);
        EXPECT_EQ(s.by_priority, c.by_priority);
        EXPECT_EQ(s.by_class, c.by_class);
        std::size_t defects = s.other_defects;
        for (const auto& [text, n] : s.by_defect) {
            // at() throws for a text the list does not have, so a made-up key fails the test as
            // well as a wrong number.
            EXPECT_EQ(n, c.by_defect.at(text)) << text;
            defects += n;
        }
        // The named types and the remainder have to add up to the shown entries, so a type left
        // off the chart is still accounted for.
        EXPECT_EQ(defects, c.shown);
        EXPECT_EQ(s.by_defect.size() + (s.other_defects ? 1 : 0) <= SUMMARY_DEFECT_TYPES + 1, true);
        std::size_t statuses = 0;
        for (const auto& [text, n] : s.by_status) {
            EXPECT_EQ(n, c.by_status.at(text)) << text;
            statuses += n;
        }
        EXPECT_EQ(statuses, c.shown);
        for (const auto& [table, n] : s.top_tables) EXPECT_EQ(n, c.by_table.at(table)) << table;
        // With fewer distinct tables than the limit, each one is listed; an empty table name
        // counts as one of them.
        EXPECT_EQ(s.top_tables.size(), std::min(c.by_table.size(), SUMMARY_TABLES));
        // Entries without a value are in no bin, so they are added here for the total to match.
        std::size_t in_bins = s.histogram.without_value;
        for (std::size_t n : s.histogram.counts) in_bins += n;
        EXPECT_EQ(in_bins, c.shown);
    }
    QTemporaryDir packages, out;
    ModalWatcher watcher;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(Summary, AgreesWithTheDefectListForEveryFilter) {
    ASSERT_TRUE(window->severity_controls->rule()->known());  // the sample states 870 W/m²
    // The 8 tables asked for in SetUp give 192 panels. This figure counts panels, not defects.
    EXPECT_EQ(shown_summary().panels, 8u * 2 * 12);
    expect_agreement("no filter");
    EXPECT_GT(shown_summary().shown, 0u);
    DefectSearchBar* bar = window->defect_search;
    for (int p = 0; p <= 4; ++p) {
        bar->choose_priority(p);
        expect_agreement("P" + std::to_string(p));
    }
    // Each filter is lifted before the next is tried, so every group is checked on its own.
    bar->choose_priority(-1);
    for (SeverityClass c : SEVERITY_CLASSES) {
        bar->choose_severity(int(c));
        expect_agreement("class " + std::to_string(int(c)));
    }
    bar->choose_severity(ANY_SEVERITY);
    for (const auto& [status, n] : shown_summary().by_status) {
        (void)n;
        bar->choose_status(QString::fromStdString(status));
        expect_agreement("status " + status);
    }
    bar->choose_status(std::nullopt);
    bar->search->setText(QStringLiteral("hot"));
    expect_agreement("search");
    // Thresholds move the classes; the summary follows.
    bar->search->clear();
    window->severity_controls->set_thresholds({3, 6});
    expect_agreement("thresholds");
}

TEST_F(Summary, ABarSetsTheFilterAndTheTitleFollows) {
    SummaryWindow* w = window->summary_controls->summary_window;
    // Copied now, because shown_summary() returns a reference and the click below changes the
    // figures behind it.
    const std::size_t p3 = shown_summary().by_priority[3];
    ASSERT_GT(p3, 0u);
    // The signal is emitted directly, so this covers what a click leads to, not where on the chart
    // it has to land.
    emit w->priorityClicked(3);
    EXPECT_EQ(window->defect_search->filter().priority, 3);
    // Filtering by P3 has to leave exactly as many entries as the P3 bar stood for.
    EXPECT_EQ(shown_summary().shown, p3);
    EXPECT_TRUE(w->totals->text().contains(QStringLiteral("Pokazanych filtrem: %1").arg(p3)));
    emit w->severityClicked(int(SeverityClass::Urgent));
    EXPECT_EQ(window->defect_search->filter().severity, int(SeverityClass::Urgent));
    expect_agreement("clicked");
}

TEST_F(Summary, SavedAsAPicture) {
    SummaryWindow* w = window->summary_controls->summary_window;
    const auto file = std::filesystem::path(out.filePath("podsumowanie.png").toStdString());
    w->save_png(file);
    QImage image(QString::fromStdString(file.string()));
    EXPECT_FALSE(image.isNull());
    EXPECT_GT(image.height(), 600);
    // A folder that does not exist: a clear message, no file.
    try {
        w->save_png(std::filesystem::path(out.filePath("brak/x.png").toStdString()));
        // Reached only if save_png returns normally; FAIL does not throw, so the handler below
        // sees only the real error.
        FAIL() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Nie można zapisać pliku x.png"), std::string::npos) << e.what();
    }
}

// The work order's summary page: the window's charts and totals, of the
// entries the work order lists, and one page more than without it.
TEST_F(Summary, AWorkOrderPageCarriesTheSameCharts) {
    window->defect_search->choose_priority(3);  // a filter: the page counts what the list shows
    WorkOrderInput in;
    in.site = "Farma";
    // Taken after the filter is set, so the order lists the same entries that the summary counts.
    in.panels = shown_defects(*window->list);
    const QString plain = out.filePath("bez.pdf"), with = out.filePath("z.pdf");
    // Written before the summary is set, as the baseline for the page count.
    ASSERT_TRUE(write_work_order_pdf(plain.toStdString(), in));
    const InspectionSummary s = current_summary(*window);
    // Captures the summary and the window by reference, so both have to live until the PDF is
    // written.
    in.summary = [&](QPainter& p, const QRectF& area) { paint_summary(p, area, s, current_summary_heading(*window)); };
    ASSERT_TRUE(write_work_order_pdf(with.toStdString(), in));
    EXPECT_EQ(pdf_pages(with), pdf_pages(plain) + 1);

    // Ligatures ("ﬁ") read as their letters, on both sides alike.
    auto plain_letters = [](const QString& text) { return text.normalized(QString::NormalizationForm_KC); };
    const QString page = plain_letters(pdf_text(with, 2, 2));
    const QString histogram = s.histogram.normalized ? QStringLiteral("Rozkład ΔTn usterek") : QStringLiteral("Rozkład ΔT usterek");
    // Guards the first element, whose table name is looked for on the page below.
    ASSERT_FALSE(s.top_tables.empty());
    for (const QString& text :
         {QStringLiteral("Podsumowanie inspekcji"), QStringLiteral("Usterki według priorytetu"),
          QStringLiteral("Usterki według klasy ΔTn"), QStringLiteral("Usterki według rodzaju defektu"),
          QStringLiteral("Usterki według statusu serwisu"), histogram, QStringLiteral("Stoły z największą liczbą usterek"),
          QStringLiteral("Paneli: %1").arg(s.panels), QStringLiteral("Uszkodzonych: %1").arg(s.defects),
          QStringLiteral("Pokazanych filtrem: %1").arg(s.shown), QString::fromStdString(s.top_tables[0].first)}) {
        EXPECT_TRUE(page.contains(plain_letters(text))) << text.toStdString() << "\n" << page.toStdString();
    }
    // The totals are the window's, line for line.
    for (const QString& line : window->summary_controls->summary_window->totals->text().split(u'\n')) {
        // simplified() turns runs of white space and line breaks into single spaces, so the page's
        // layout does not affect the match.
        EXPECT_TRUE(page.simplified().contains(plain_letters(line).simplified())) << line.toStdString();
    }
}
