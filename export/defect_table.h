// The defects of a report as a table: one row per panel record with its
// place, classes, temperatures and comment, ready for a spreadsheet.
#pragma once

#include "json.h"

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

}  // namespace heliodex
