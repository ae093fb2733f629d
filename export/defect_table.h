// The defects of a report as a table: one row per panel record with its
// place, classes, temperatures and comment, ready for a spreadsheet.
#pragma once

#include "json.h"
#include "severity.h"

#include <array>
#include <string>
#include <variant>
#include <vector>

namespace heliodex {

// A cell: nothing, a text, or a number (kept as a number so that a
// spreadsheet can sort and sum it).
using TableCell = std::variant<std::monostate, std::string, double>;

inline constexpr int DEFECT_COLUMN_COUNT = 13;

// Column titles, in order: panel id, table, row, column, priority, defect,
// service status, Tmin, Tavg, Tmax, Tref, ΔT, comment.
const std::array<std::string, DEFECT_COLUMN_COUNT>& defect_column_titles();

// The row of one panel record. A value that reads as a number becomes a
// number; any other non-empty value keeps its display text; absent and null
// leave the cell empty.
std::array<TableCell, DEFECT_COLUMN_COUNT> defect_row(const JsonValue& panel);

// The severity columns that follow those above when the export carries a
// severity rule: ΔTn (a number, empty without one) and the class name,
// marked "(orientacyjna)" when the irradiance was below 600 W/m².
inline constexpr int SEVERITY_COLUMN_COUNT = 2;
const std::array<std::string, SEVERITY_COLUMN_COUNT>& severity_column_titles();
std::array<TableCell, SEVERITY_COLUMN_COUNT> severity_row(const JsonValue& panel, const SeverityRule& rule);

}  // namespace heliodex
