/*
 * Lays a finished comparison of two reports out as a heading, a row of count cards and one
 * four-column table. The constructor does all the building in one go, from top to bottom: it
 * copies the result, makes the widgets and then appends rows group by group through _add_row,
 * which needs table_ to exist already. Nothing is compared here. A double click on a row sends its
 * panel id out through panelActivated, and whoever is connected decides what happens with it.
 */
#include "report_compare_dialog.h"

#include "qt_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

namespace heliodex {

namespace {

// The date a report is known by in the heading.
QString report_date(const LibraryEntry& entry) {
    // With no inspection date the file name stands in, so the heading may show a date on one side
    // of the arrow and a file name on the other.
    return entry.inspection_date.isEmpty() ? entry.file_name : entry.inspection_date;
}

QString defect_text(const JsonPtr& panel) { return qt_text(display_text(member(panel, "defect"))); }

// The card is returned without a parent. The caller has to put it in a layout that ends up in a
// window, which then owns it.
QWidget* count_card(int count, const QString& caption) {
    auto* card = new QFrame;
    // The style sheet below selects the frame by this name, so the two must change together.
    card->setObjectName(QStringLiteral("compareCard"));
    // Scoped to the card itself: unscoped, the border and background would
    // cascade to the two labels and draw a box around each of them.
    card->setStyleSheet(
        QStringLiteral("QFrame#compareCard{background:#111c25;border:1px solid #344655;border-radius:10px;}"));
    auto* layout = new QVBoxLayout(card);
    auto* number = new QLabel(QString::number(count));
    number->setObjectName(QStringLiteral("compareCardValue"));
    number->setAlignment(Qt::AlignCenter);
    number->setStyleSheet(QStringLiteral("font-size:25px;font-weight:700;color:#e28b35;"));
    auto* text = new QLabel(caption);
    text->setObjectName(QStringLiteral("compareCardCaption"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color:#a8b7c3;"));
    layout->addWidget(number);
    layout->addWidget(text);
    return card;
}

}  // namespace

ReportCompareDialog::ReportCompareDialog(const LibraryEntry& older, const LibraryEntry& newer,
                                         const ComparisonResult& result, QWidget* parent)
    : QDialog(parent), result_(result) {
    setWindowTitle(QStringLiteral("Porównanie inspekcji cyklicznych"));
    resize(1100, 720);
    auto* layout = new QVBoxLayout(this);

    // Texts from the packages are escaped: a site name is shown as written,
    // never interpreted as markup.
    auto* header = new QLabel(QStringLiteral("<b>Porównanie raportów</b><br>") +
                              shortened_for_display(older.site_name).toHtmlEscaped() + QStringLiteral("<br>") +
                              shortened_for_display(report_date(older)).toHtmlEscaped() + QStringLiteral("  →  ") +
                              shortened_for_display(report_date(newer)).toHtmlEscaped());
    header->setObjectName(QStringLiteral("compareHeader"));
    header->setTextFormat(Qt::RichText);
    header->setWordWrap(true);
    header->setStyleSheet(QStringLiteral("font-size:18px;font-weight:700;"));
    layout->addWidget(header);

    // The cards get their parent only when addLayout puts this row into the dialog's layout.
    auto* cards = new QHBoxLayout;
    cards->addWidget(count_card(static_cast<int>(result_.new_defects.size()), QStringLiteral("Nowe usterki")));
    cards->addWidget(count_card(static_cast<int>(result_.resolved_defects.size()), QStringLiteral("Usunięte")));
    cards->addWidget(
        count_card(static_cast<int>(result_.persistent_defects.size()), QStringLiteral("Utrzymujące się")));
    // Counts entries, not readings: an entry with three changed values adds one here and one row
    // to the table.
    cards->addWidget(
        count_card(static_cast<int>(result_.temperature_changes.size()), QStringLiteral("Zmiany termiczne")));
    layout->addLayout(cards);

    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName(QStringLiteral("compareTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Panel"), QStringLiteral("Zmiana"),
                                       QStringLiteral("Poprzednio"), QStringLiteral("Bieżący raport")});
    // Also keeps a double click from opening a cell editor, leaving it to the handler below.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Columns as wide as their texts (the first thousand rows are measured);
    // the last one takes what is left, and a wider table scrolls.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Looking at column 0 is enough whichever column was hit, because _add_row stores the panel id
    // in every cell.
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (const QTableWidgetItem* id = table_->item(row, 0)) emit panelActivated(id->data(Qt::UserRole).toString());
    });
    layout->addWidget(table_, 1);

    // Rows are grouped by kind of change, so a panel listed in several groups gets a row in each.
    // Persistent defects get a card but no rows, while priority and status changes get rows but no
    // card.
    for (const DefectItem& item : result_.new_defects) {
        _add_row(item.panel_id, QStringLiteral("NOWA USTERKA"), QStringLiteral("Brak"), defect_text(item.new_panel));
    }
    for (const DefectItem& item : result_.resolved_defects) {
        _add_row(item.panel_id, QStringLiteral("USUNIĘTA"), defect_text(item.old_panel),
                 QStringLiteral("Sprawny / zamknięty"));
    }
    for (const FieldChange& item : result_.priority_changes) {
        _add_row(item.panel_id, QStringLiteral("PRIORYTET"), qt_text(display_text(item.from)),
                 qt_text(display_text(item.to)));
    }
    for (const FieldChange& item : result_.status_changes) {
        _add_row(item.panel_id, QStringLiteral("STATUS"), qt_text(display_text(item.from)),
                 qt_text(display_text(item.to)));
    }
    // One row per entry: both lists grow in step, so the second part under the earlier report and
    // the second part under the current one belong to the same reading. The delta is taken from
    // the result, not worked out here.
    for (const PanelTemperatureChanges& item : result_.temperature_changes) {
        QStringList before;
        QStringList now;
        for (const TemperatureChange& t : item.values) {
            before << t.label + QStringLiteral(": ") + one_decimal(t.from) + QStringLiteral("°C");
            now << t.label + QStringLiteral(": ") + one_decimal(t.to) + QStringLiteral("°C (") +
                       signed_one_decimal(t.delta) + QStringLiteral(")");
        }
        _add_row(item.panel_id, QStringLiteral("TEMPERATURA"), before.join(QStringLiteral("; ")),
                 now.join(QStringLiteral("; ")));
    }

    // Has to follow the last _add_row, since it measures the cells present at the time of the
    // call.
    table_->resizeColumnsToContents();

    auto* changed = new QLabel(QStringLiteral("Panele ze zmianą: ") + QString::number(result_.changed_panels.size()));
    changed->setObjectName(QStringLiteral("changedPanelsLabel"));
    layout->addWidget(changed);

    auto* close = new QPushButton(QStringLiteral("Zamknij"));
    // Closing this way gives the Accepted result, while Escape gives Rejected; neither stands for
    // a choice.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close);
}

void ReportCompareDialog::_add_row(const QString& panel_id, const QString& change, const QString& before,
                                   const QString& now) {
    // The count before the insert is the index of the new last row: with three rows, 0 to 2, the
    // new one is 3. Filling it cell by cell relies on the table's sorting staying off, as it is by
    // default, or setItem could move the row halfway through.
    const int row = table_->rowCount();
    table_->insertRow(row);
    // In the order of the header labels; the loop bound, this array and the table's column count
    // must agree.
    const QString cells[] = {panel_id, change, before, now};
    for (int col = 0; col < 4; ++col) {
        // Cells and tooltips show package texts literally and shortened.
        auto* item = new QTableWidgetItem(shortened_for_display(cells[col]));
        // The full id, not the shortened text of the cell, so that it still matches the panel.
        item->setData(Qt::UserRole, panel_id);  // what a double click on the row opens
        item->setToolTip(literal_tooltip(cells[col]));  // long temperature lists are elided in the shared column width
        table_->setItem(row, col, item);
    }
}

}  // namespace heliodex
