// Reading panel outlines (`polygon_2d`) in map image pixels.
#pragma once

#include "json.h"

#include <QPointF>

#include <optional>
#include <vector>

namespace heliodex {

// A `polygon_2d` longer than MAX_OUTLINE_POINTS (json.h) gives its panel
// neither an outline nor a part in the labels.

// The `polygon_2d` entries of a panel: nullptr when the member is an empty
// value, the array otherwise. Any other kind of value is not an outline at all
// and throws FormatError.
const JsonValue* polygon_entries(const JsonValue& panel);
// The same with the panel's `polygon_2d` value already found (nullptr: none).
const JsonValue* polygon_entries(const JsonValue* polygon_2d, const JsonValue& panel);

// One entry [x, y, ...] as a point: both coordinates must read as finite real
// numbers (a number, or a text holding a decimal number).
std::optional<QPointF> read_map_point(const JsonValue& entry);

// The outline the map draws from `polygon_2d` entries (from polygon_entries):
// none when there are fewer than 3 or more than MAX_OUTLINE_POINTS entries;
// otherwise the entries that read as points, in order, an entry that does
// not being skipped. False, with `points` cleared, when fewer than 3 points
// are left; `points` keeps its capacity, so that a load can reuse it.
bool read_map_outline(const JsonValue* entries, std::vector<QPointF>& points);

}  // namespace heliodex
