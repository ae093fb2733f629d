// Writing the defect list out of the viewer: a spreadsheet (XLSX) for the
// office and a CSV file that a Polish spreadsheet opens without a wizard.
#pragma once

#include "defect_table.h"
#include "json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace heliodex {

struct DefectExport {
    std::string site;             // site name, may be empty
    std::string inspection_date;  // as the manifest gives it, may be empty
    std::vector<JsonPtr> panels;  // the records, in the order of the list
    // With a rule the rows end with the severity columns.
    std::optional<SeverityRule> severity;
};

// Name of the worksheet: site and date, without the characters a sheet name
// may not hold, at most 31 characters; "Usterki" when both are empty.
std::string defects_sheet_name(const DefectExport& data);

// One CSV field: a text is quoted when it holds ';', '"', a line break or
// leading or trailing blanks (quotes doubled), and one that a spreadsheet
// would run as a formula (=, +, -, @ first) gets a leading apostrophe; a
// number is written with a decimal comma.
std::string csv_field(const TableCell& cell);

// The whole CSV file: UTF-8 with a byte-order mark, ';' between fields,
// CR LF after every record, a header record first.
std::string defects_csv(const DefectExport& data);

// Write the files. Throws FileError with a Polish description when the file
// cannot be written; a file already at `out` is replaced only on success.
void write_defects_csv(const std::filesystem::path& out, const DefectExport& data);
void write_defects_xlsx(const std::filesystem::path& out, const DefectExport& data);

}  // namespace heliodex
