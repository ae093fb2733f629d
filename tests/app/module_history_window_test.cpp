// The history of a module in the main window: the site's other packages are
// read in the background after an open, the card's section "Historia" lists
// the module's inspections with the open one marked and its story in words,
// a site with one inspection says so, and the layer "Historia" colours each
// outline by its class against the previous inspection.
#include "app_fixtures.h"
#include "layer_legend.h"
#include "library_portfolio.h"
#include "map2d_view.h"
#include "module_history_controls.h"
#include "panel_card.h"
#include "panel_history_section.h"
#include "panel_rules.h"
#include "sample_package.h"
#include "status_text.h"
#include "test_support.h"
#include "view_palette.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace heliodex {
namespace {

// Fixture on one temporary folder: write_series() fills it with the packages of a site, open()
// shows one of them in a MainWindow and waits for the site's history, and select(), section() and
// shown_rows() then work on that window. Those three dereference `window`, so open() has to run
// before them, and the packages have to be written before open().
class HistoryWindow : public ::testing::Test {
protected:
    // The seed, the number of tables and series_count are the same for each file and only
    // series_index moves, so file k is step k of one series: write_series(4) gives farma-0 to
    // farma-3, with farma-3 the newest.
    void write_series(int count, unsigned seed = 11, int tables = 3) {
        for (int k = 0; k < count; ++k) {
            tools::SampleOptions o;
            o.tables = tables;
            o.with_images = false;
            o.with_model = false;
            o.with_logo = false;
            o.seed = seed;
            o.series_count = count;
            o.series_index = k;
            tools::write_sample_package(path_of(k).toStdString(), o);
        }
        // A damaged package in the same folder takes no part.
        std::ofstream(dir.filePath("uszkodzony.solpak").toStdString()) << "PK\x03\x04 to nie jest archiwum";
    }
    QString path_of(int k) const { return dir.filePath(QStringLiteral("farma-%1.solpak").arg(k)); }

    // Opens `package` and waits for the reading of its site's history.
    void open(const QString& package) {
        window = test::open_window_at(dir.path(), package, QSize(1500, 900));
        // The wait runs the event loop, so results of the background reading can reach the window
        // meanwhile. A reading still going after 120000 ms fails here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->module_history->indexing(); }, 120000));
        QTest::qWait(20);
    }
    // Goes through the map's own records and hands the one with this id text to show_panel(). An
    // id that no panel has leaves the card as it was.
    void select(const QString& id) {
        for (const JsonPtr& p : window->map2d->_panels) {
            if (QString::fromStdString(panel_id_text(*p)) == id) window->show_panel(p);
        }
    }
    PanelHistorySection& section() const { return *window->card->history; }
    std::vector<QString> shown_rows() const {
        std::vector<QString> out;
        // Hidden labels are left out, so the result has one text for each row on show. isHidden()
        // tells of the label's own state, not of whether its parents are on screen.
        for (QLabel* l : section().row_labels) {
            if (!l->isHidden()) out.push_back(test::tooltip_text(l->text()));
        }
        return out;
    }

    // Members are destroyed in reverse order, so the window is gone before the folder it reads
    // from is deleted. Keep `dir` above `window`.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
};

TEST_F(HistoryWindow, TheCardListsEveryInspectionNewestFirstWithTheOpenOneMarked) {
    write_series(4);
    open(path_of(2));
    EXPECT_EQ(window->status_text->text(), QStringLiteral("Otwarty raport: farma-2.solpak"));
    // Counts the modules whose story has both lines. Without the check after the loop, a series in
    // which no module has such a story would pass unnoticed.
    int with_words = 0;
    for (const JsonPtr& p : window->map2d->_panels) {
        const QString id = QString::fromStdString(panel_id_text(*p));
        const PanelHistoryView view = window->module_history->history_view(id);
        SCOPED_TRACE(id.toStdString());
        ASSERT_EQ(view.rows.size(), 4u);
        select(id);
        ASSERT_TRUE(section().isVisibleTo(window->card));
        EXPECT_TRUE(section().message->isHidden());
        const std::vector<QString> rows = shown_rows();
        ASSERT_EQ(rows.size(), 4u);
        // Newest first, three months apart. Series step 3 is row 0 and the opened step 2 is row 1,
        // which is why "(otwarta)" is expected at i == 1 and nowhere else.
        const QStringList dates{"2027-03-14", "2026-12-14", "2026-09-14", "2026-06-14"};
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_TRUE(rows[i].contains(dates[qsizetype(i)])) << rows[i].toStdString();
            EXPECT_EQ(rows[i].contains(QStringLiteral("(otwarta)")), i == 1);
            // The gap before ΔT is accepted either as two plain spaces or as a plain and a
            // no-break space.
            EXPECT_TRUE(rows[i].contains(view.rows[i].priority + QStringLiteral("  ΔT: ") + view.rows[i].dt_text) ||
                        rows[i].contains(view.rows[i].priority + QStringLiteral(" \u00a0ΔT: ") + view.rows[i].dt_text))
                << rows[i].toStdString();
        }
        // Builds the expected story from the view: first detection, then the date since which the
        // fault was not seen, each only if set. With neither, the joined text is empty and the
        // label has to be hidden.
        QStringList words;
        if (view.first_found) words << QStringLiteral("Usterka — pierwsze wykrycie: ") + *view.first_found;
        if (view.not_seen_since) words << QStringLiteral("Usterka — nie wykryto od: ") + *view.not_seen_since;
        EXPECT_EQ(section().words->text(), words.join(u'\n'));
        EXPECT_EQ(section().words->isHidden(), words.isEmpty());
        if (view.first_found && view.not_seen_since) ++with_words;
        EXPECT_EQ(section().chart != nullptr && !section().chart->isHidden(), true);
    }
    EXPECT_GT(with_words, 0);
}

TEST_F(HistoryWindow, ASiteWithOneInspectionSaysSo) {
    write_series(1);
    open(path_of(0));
    select(QString::fromStdString(panel_id_text(*window->map2d->_panels.front())));
    EXPECT_EQ(section().message->text(), QStringLiteral("Brak wcześniejszych inspekcji tego obiektu."));
    EXPECT_FALSE(section().message->isHidden());
    EXPECT_TRUE(section().rows_box->isHidden());
}

TEST_F(HistoryWindow, AModuleOnlyInTheOpenInspectionWaitsForTheLibraryThenSaysSo) {
    // The newest inspection has a table more than the two before it.
    write_series(2);
    // Step 2 of 3 is written by hand with the same seed but four tables, where write_series() gave
    // the two earlier files three. Modules of table T04 therefore exist in farma-2 alone.
    tools::SampleOptions o;
    o.tables = 4;
    o.with_images = false;
    o.with_model = false;
    o.with_logo = false;
    o.seed = 11;
    o.series_count = 3;
    o.series_index = 2;
    tools::write_sample_package(path_of(2).toStdString(), o);
    open(path_of(2));
    // open() waits for the history reading only; the library check runs separately, and the
    // message for a lone module depends on whether it is still running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->library_portfolio->checking(); }, 120000));
    QTest::qWait(20);
    const QString only_here = QString::fromStdString(panel_id_text(*window->map2d->_panels.back()));
    ASSERT_TRUE(only_here.startsWith(QStringLiteral("T04"))) << only_here.toStdString();
    ASSERT_EQ(window->module_history->history_view(only_here).rows.size(), 1u);
    const QString elsewhere = QStringLiteral("Ten moduł nie występuje w innych inspekcjach tego obiektu.");
    const QString reading = QStringLiteral("Trwa odczyt historii obiektu z biblioteki raportów…");
    struct Step {
        const char* name;
        bool check_running;
        QString message;
    };
    // The order matters: the first step needs the finished check from above, the second starts a
    // new one and selects the module while that is still under way.
    for (const Step& step : {Step{"settled", false, elsewhere}, Step{"library checked again", true, reading}}) {
        SCOPED_TRACE(step.name);
        if (step.check_running) window->refresh_report_library();
        ASSERT_EQ(window->library_portfolio->checking(), step.check_running);
        select(only_here);
        EXPECT_EQ(section().message->text(), step.message);
        EXPECT_FALSE(section().message->isHidden());
        EXPECT_TRUE(section().rows_box->isHidden());
    }
    // The check ends with nothing new: the card shows what there is, unasked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->library_portfolio->checking(); }, 120000));
    // No select() follows here, so the new message can only come from the card refreshing itself
    // when the check ends.
    QTest::qWait(20);
    EXPECT_EQ(section().message->text(), elsewhere);
}

TEST_F(HistoryWindow, TheLayerColoursEachOutlineByItsClass) {
    write_series(3, 12, 4);  // a series whose last step shows every class
    open(path_of(2));
    window->layer_mode->setCurrentText(QStringLiteral("Historia"));
    window->map2d->set_selected_panel(QString());  // no highlight over a colour
    const QHash<QString, HistoryClass>& classes = window->module_history->classes();
    std::set<HistoryClass> seen;
    for (ClickablePolygon* o : window->map2d->outlines()) {
        const QString id = QString::fromStdString(panel_id_text(*o->panel));
        // A module that is not in the hash counts as HistoryClass::None and is expected in that
        // class's colour.
        const HistoryClass c = classes.value(id, HistoryClass::None);
        seen.insert(c);
        SCOPED_TRACE(id.toStdString());
        // rgb() reports a colour as opaque, so the pen is compared by hue alone. Transparency is
        // judged on the brush: a Resolved module has an outline without fill, the other classes
        // have some fill.
        EXPECT_EQ(o->pen().color().rgb(), opaque_rgb(history_rgb(int(c))));
        EXPECT_EQ(o->brush().color().alpha() == 0, c == HistoryClass::Resolved);
    }
    // The set holds distinct classes, so six means that the colours above were compared for six
    // different classes and not for one repeated.
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(window->legends->map_legend_widget->content().title,
              QStringLiteral("Historia: względem poprzedniej inspekcji"));
}

}  // namespace
}  // namespace heliodex
