// The window that shows the comparison of two inspections of one site.
#pragma once

#include "library_entry.h"
#include "report_compare.h"

#include <QDialog>

class QTableWidget;

namespace heliodex {

class ReportCompareDialog : public QDialog {
    Q_OBJECT
public:
    // `older` and `newer` are the library entries of the two reports; the
    // dialog keeps its own copy of `result` for as long as it lives.
    ReportCompareDialog(const LibraryEntry& older, const LibraryEntry& newer, const ComparisonResult& result,
                        QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }

signals:
    // A row was double-clicked: the panel id it is about.
    void panelActivated(const QString& panel_id);

private:
    void _add_row(const QString& panel_id, const QString& change, const QString& before, const QString& now);

    ComparisonResult result_;
    QTableWidget* table_ = nullptr;
};

}  // namespace heliodex
