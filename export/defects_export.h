// Writing the defect list out of the viewer: a spreadsheet (XLSX) for the
// office and a CSV file that a Polish spreadsheet opens without a wizard.
#pragma once

#include "defect_table.h"
#include "json.h"
#include "repair_mark.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace heliodex {

struct DefectExport {
    std::string site;             // site name, may be empty
    std::string inspection_date;  // as the manifest gives it, may be empty
    std::vector<JsonPtr> panels;  // the records, in the order of the list
    // With a rule the rows end with the severity columns.
    std::optional<SeverityRule> severity;
    // With the crew's log the rows end with the column "Dziennik napraw"
    // (empty where the log holds nothing for the panel).
    RepairMarkFn repair_mark;
};

// Name of the worksheet: site and date, without the characters a sheet name
// may not hold, at most 31 characters; "Usterki" when both are empty.
std::string defects_sheet_name(const DefectExport& data);

// `text` with every character a spreadsheet cell cannot hold (the control
// characters XML 1.0 forbids, NUL among them, U+FFFE, U+FFFF, a lone
// surrogate, a byte that is not UTF-8) replaced by U+FFFD. Both files write
// their texts through it, so the CSV and the XLSX cell show the same text.
std::string spreadsheet_text(std::string_view text);

// One CSV field: a text is quoted when it holds ';', '"', a line break or
// leading or trailing blanks (quotes doubled), and one that a spreadsheet
// would run as a formula (=, +, -, @ first) gets a leading apostrophe; a
// number is written with a decimal comma, one that is not finite as the text
// "NaN", "Infinity" or "-Infinity".
std::string csv_field(const TableCell& cell);

// A number as written for a Polish reader: `number` (a number's text, a
// temperature text) with a decimal comma in place of the decimal point. The
// CSV file and the work order write their numbers through it.
std::string with_decimal_comma(std::string number);

// The whole CSV file: UTF-8 with a byte-order mark, ';' between fields,
// CR LF after every record, a header record first.
std::string defects_csv(const DefectExport& data);

// Write the files. Throws FileError with a Polish description when the file
// cannot be written; a file already at `out` is replaced only on success.
void write_defects_csv(const std::filesystem::path& out, const DefectExport& data);
void write_defects_xlsx(const std::filesystem::path& out, const DefectExport& data);

}  // namespace heliodex
