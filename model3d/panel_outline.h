// The 3D outline and centre of a panel record, as the overlays, the markers
// and the picking read them.
#pragma once

#include "json.h"

#include <array>
#include <optional>
#include <vector>

namespace heliodex::model3d_detail {

// The numeric reading of a value, with JSON numbers taken directly.
inline std::optional<double> number_of(const JsonValue& v) {
    if (v.IsNumber()) return v.GetDouble();
    return numeric_reading(&v);
}

// The first three values of an outline or centre entry as real numbers.
std::optional<std::array<double, 3>> point3(const JsonValue& p);

// `polygon_3d` as a list of entries: none when it is an empty value, not a
// list, or longer than MAX_OUTLINE_POINTS (json.h): such an outline is
// malformed for its panel (no overlay, no marker, no centre from it).
const JsonValue* outline_of(const JsonValue& panel);

inline rapidjson::SizeType outline_size(const JsonValue& panel) {
    const JsonValue* poly = outline_of(panel);
    return poly ? poly->Size() : 0;
}

// The outline as a proper point list: every entry an array of one common
// length of at least three, every value a number. The result holds the first
// three values of each point and the mean of all points.
struct StrictOutline {
    std::vector<std::array<double, 3>> points;
    std::array<double, 3> mean{};
};

std::optional<StrictOutline> strict_outline(const JsonValue& panel);

}  // namespace heliodex::model3d_detail
