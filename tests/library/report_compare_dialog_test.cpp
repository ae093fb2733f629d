// The comparison window: heading, count cards, change table and labels.
#include "panel_rules.h"
#include "report_compare_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "library_fixtures.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace heliodex {
namespace {

using test::project_of;

// The path is made from the file name and need not exist, since the tests hand the window a
// finished comparison.
LibraryEntry entry(const QString& site, const QString& date, const QString& file) {
    LibraryEntry e;
    e.site_name = site;
    e.inspection_date = date;
    e.file_name = file;
    e.path = "/raporty/" + file;
    return e;
}

// Set against the list below, each panel has its part. Panel 1 gains a defect, panel 2 disappears,
// panel 3 keeps its defect but changes status, panel 4 is new, and panel 5 stays the same. Panel 1
// also changes priority and both temperatures, so one panel appears in several groups.
const char* kOlder = R"([
  {"panel_id":"1","defect":"BRAK DEFEKTU","priority":"P1","temperature":{"max_c":61.2,"avg_c":40.0}},
  {"panel_id":"2","defect":"DIODA","priority":"P3"},
  {"panel_id":"3","defect":"X","service_status":"DO NAPRAWY"},
  {"panel_id":"5","defect":"X"}
])";
const char* kNewer = R"([
  {"panel_id":"1","defect":"HOTSPOT","priority":"P3","temperature":{"max_c":55.0,"avg_c":40.8}},
  {"panel_id":"3","defect":"X","service_status":"W TRAKCIE"},
  {"panel_id":"4","defect":"PĘKNIĘCIE"},
  {"panel_id":"5","defect":"X"}
])";

std::vector<QStringList> table_rows(const QTableWidget* t) {
    std::vector<QStringList> rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t->columnCount(); ++c) row << (t->item(r, c) ? t->item(r, c)->text() : "<none>");
        rows.push_back(row);
    }
    return rows;
}

// (value, caption) of each card, in order.
std::vector<std::pair<QString, QString>> cards(const QDialog& d) {
    std::vector<std::pair<QString, QString>> out;
    for (QFrame* card : d.findChildren<QFrame*>("compareCard")) {
        // A wrong style is noted without stopping, so the texts of the cards are still collected
        // and compared.
        EXPECT_EQ(card->styleSheet(),
                  "QFrame#compareCard{background:#111c25;border:1px solid #344655;border-radius:10px;}");
        auto* value = card->findChild<QLabel*>("compareCardValue");
        auto* caption = card->findChild<QLabel*>("compareCardCaption");
        if (!value || !caption) {
            ADD_FAILURE() << "card without its labels";
            // The card is left out of the list, so the caller's comparison fails as well.
            continue;
        }
        EXPECT_EQ(value->styleSheet(), "font-size:25px;font-weight:700;color:#e28b35;");
        EXPECT_EQ(caption->styleSheet(), "color:#a8b7c3;");
        // Tests the horizontal flag alone, because the alignment may also carry a vertical one.
        EXPECT_TRUE(value->alignment() & Qt::AlignHCenter);
        EXPECT_TRUE(caption->alignment() & Qt::AlignHCenter);
        out.emplace_back(value->text(), caption->text());
    }
    return out;
}

// Without the label the text is empty, which differs from the expected one, so the test fails with
// a readable message and does not crash.
QString changed_label(const QDialog& d) {
    auto* l = d.findChild<QLabel*>("changedPanelsLabel");
    return l ? l->text() : QString();
}

TEST(CompareDialog, ShowsRowsGroupByGroupWithCardsAndCounts) {
    const ComparisonResult result = compare_report_projects(project_of(kOlder), project_of(kNewer));
    ReportCompareDialog dialog(entry("Farma A", "2022-05-14", "a.solpak"), entry("Farma A", "2023-06-02", "b.solpak"),
                               result);
    EXPECT_EQ(dialog.windowTitle(), "Porównanie inspekcji cyklicznych");
    EXPECT_EQ(dialog.size(), QSize(1100, 720));

    auto* header = dialog.findChild<QLabel*>("compareHeader");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(), "<b>Porównanie raportów</b><br>Farma A<br>2022-05-14  →  2023-06-02");
    EXPECT_EQ(header->styleSheet(), "font-size:18px;font-weight:700;");
    EXPECT_TRUE(header->wordWrap());

    // New are panels 1 and 4, removed is 2, persistent are 3 and 5, and panel 1 alone has a
    // thermal change.
    const std::vector<std::pair<QString, QString>> expected_cards{
        {"2", "Nowe usterki"}, {"1", "Usunięte"}, {"2", "Utrzymujące się"}, {"1", "Zmiany termiczne"}};
    EXPECT_EQ(cards(dialog), expected_cards);

    QTableWidget* t = dialog.table();
    ASSERT_TRUE(t);
    // Stops here on a wrong count, as the loop below reads the header items without checking them.
    ASSERT_EQ(t->columnCount(), 4);
    QStringList headers;
    for (int c = 0; c < 4; ++c) {
        headers << t->horizontalHeaderItem(c)->text();
        EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(c), QHeaderView::Interactive);
    }
    EXPECT_EQ(headers, (QStringList{"Panel", "Zmiana", "Poprzednio", "Bieżący raport"}));
    EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(t->selectionBehavior(), QAbstractItemView::SelectRows);

    // The groups follow each other as new, removed, priority, status and temperature. Panel 1 has
    // three rows. Panel 5 has none, since a defect that merely persists is no change, and panel 2
    // gets no priority row although its P3 is gone with it. The differences are taken as newer
    // minus older: 55.0 - 61.2 = -6.2 and 40.8 - 40.0 = +0.8.
    const std::vector<QStringList> expected_rows{
        {"1", "NOWA USTERKA", "Brak", "HOTSPOT"},
        {"4", "NOWA USTERKA", "Brak", "PĘKNIĘCIE"},
        {"2", "USUNIĘTA", "DIODA", "Sprawny / zamknięty"},
        {"1", "PRIORYTET", "P1", "P3"},
        {"3", "STATUS", "DO NAPRAWY", "W TRAKCIE"},
        {"1", "TEMPERATURA", "Tmax: 61.2°C; Tavg: 40.0°C", "Tmax: 55.0°C (-6.2); Tavg: 40.8°C (+0.8)"},
    };
    EXPECT_EQ(table_rows(t), expected_rows);
    // Counts panels and not rows: the six rows belong to panels 1, 2, 3 and 4.
    EXPECT_EQ(changed_label(dialog), "Panele ze zmianą: 4");

    // The picture is saved on request, when the variable names a folder; unset or empty, the step
    // is skipped.
    if (const QString dir = qEnvironmentVariable("HELIODEX_SCREENSHOT_DIR"); !dir.isEmpty()) {
        dialog.show();
        // Lets the window handle its pending events before it is grabbed.
        QApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(QDir(dir).filePath("compare_dialog.png")));
    }

    // Looked up by type without a name, so a further button in the window could be found in its
    // place.
    auto* close = dialog.findChild<QPushButton*>();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->text(), "Zamknij");
    close->click();
    // Closing with this button counts as accepting the dialog.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(CompareDialog, ColumnsAreAsWideAsTheirTextsAndADoubleClickNamesTheRowsPanel) {
    const ComparisonResult result = compare_report_projects(project_of(kOlder), project_of(kNewer));
    ReportCompareDialog dialog(entry("Farma A", "2022-05-14", "a.solpak"), entry("Farma A", "2023-06-02", "b.solpak"),
                               result);
    dialog.show();
    // Column widths and cell positions are measured below, so the window has to be on the screen
    // and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* t = dialog.table();
    EXPECT_TRUE(t->horizontalHeader()->stretchLastSection());
    for (int r = 0; r < t->rowCount(); ++r) {
        for (int c = 0; c < t->columnCount(); ++c) {
            const QTableWidgetItem* item = t->item(r, c);
            // Whole, with the cell's own margins; the tooltip keeps the text too.
            EXPECT_GT(t->columnWidth(c), t->fontMetrics().horizontalAdvance(item->text()) + 6) << r << "," << c;
            // The tooltip is compared through a helper that gives back its plain text, not as it
            // is stored.
            EXPECT_EQ(test::tooltip_text(item->toolTip()), item->text());
        }
    }
    QStringList activated;
    QObject::connect(&dialog, &ReportCompareDialog::panelActivated, [&](const QString& id) { activated << id; });
    // The rows are taken out of order, and their numbers differ from the panel ids except for row
    // 2: row 1 is panel 4, row 4 is panel 3. The click lands in the third column, so the id has to
    // come from the row and not from the clicked cell.
    for (int row : {1, 4, 2}) {
        const QRect cell = t->visualItemRect(t->item(row, 2));
        // As the window system delivers a double click: press, release, double click, release.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Three ids for three double clicks also show that the single clicks before them send no
    // signal.
    EXPECT_EQ(activated, (QStringList{"4", "3", "2"}));
}

TEST(CompareDialog, SameReportsGiveAnEmptyTableAndOnlyPersistentDefects) {
    // The newer report compared with itself: panels 1, 3, 4 and 5 are all defective on both sides,
    // which gives the 4 persistent defects and no rows.
    const ComparisonResult result = compare_report_projects(project_of(kNewer), project_of(kNewer));
    // Without inspection dates the heading names the files.
    ReportCompareDialog dialog(entry("Farma A", "", "farma_2022.solpak"), entry("", "", "farma_2023.solpak"), result);
    EXPECT_EQ(dialog.findChild<QLabel*>("compareHeader")->text(),
              "<b>Porównanie raportów</b><br>Farma A<br>farma_2022.solpak  →  farma_2023.solpak");
    const std::vector<std::pair<QString, QString>> expected_cards{
        {"0", "Nowe usterki"}, {"0", "Usunięte"}, {"4", "Utrzymujące się"}, {"0", "Zmiany termiczne"}};
    EXPECT_EQ(cards(dialog), expected_cards);
    EXPECT_EQ(dialog.table()->rowCount(), 0);
    EXPECT_EQ(changed_label(dialog), "Panele ze zmianą: 0");
}

TEST(CompareDialog, TextsFromThePackagesAreShownLiterally) {
    // Two reports without panels are enough, as the heading is built from the entries.
    const ComparisonResult result = compare_report_projects(project_of("[]"), project_of("[]"));
    ReportCompareDialog dialog(entry("<i>Farma</i> & Syn", "<b>2022</b>", "a.solpak"),
                               entry("<i>Farma</i> & Syn", "2023 <br>", "b.solpak"), result);
    auto* header = dialog.findChild<QLabel*>("compareHeader");
    ASSERT_TRUE(header);
    // The format is fixed as rich text because the heading has bold type and line breaks of its
    // own. Texts from a package must therefore be escaped before they are put in, or their tags
    // would take effect.
    EXPECT_EQ(header->textFormat(), Qt::RichText);
    EXPECT_EQ(header->text(), "<b>Porównanie raportów</b><br>&lt;i&gt;Farma&lt;/i&gt; &amp; Syn<br>"
                              "&lt;b&gt;2022&lt;/b&gt;  →  2023 &lt;br&gt;");
}

}  // namespace
}  // namespace heliodex
