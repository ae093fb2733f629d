// Reads back what a spreadsheet writer put into an XLSX file (a ZIP archive
// of XML parts), enough to check cells, their kinds and the sheet settings.
#pragma once

#include <QMap>
#include <QString>

#include <filesystem>

namespace heliodex::test {

struct XlsxCell {
    enum Kind { Text, Number } kind = Text;
    QString text;       // the text, or the number as written
    double number = 0;  // for numbers
};

struct XlsxSheet {
    QString name;                  // the worksheet's name in the workbook
    QString title;                 // the document title (docProps/core.xml)
    QMap<QString, XlsxCell> cells;  // by reference, "A1"
    QString frozen_pane;           // topLeftCell of a frozen pane, or empty
    QString auto_filter;           // the auto-filter's range, or empty
};

// Throws std::runtime_error when the file is not a readable workbook.
XlsxSheet read_first_sheet(const std::filesystem::path& file);

}  // namespace heliodex::test
