/*
 * Turns a panel's JSON outline into points in stages: find the array and check its kind, read
 * single entries, then gather the readable ones and judge whether enough remain.
 */
#include "map_geometry.h"

#include "errors.h"
#include "panel_rules.h"

#include <cmath>

namespace heliodex {

const JsonValue* polygon_entries(const JsonValue& panel) { return polygon_entries(member(panel, "polygon_2d"), panel); }

const JsonValue* polygon_entries(const JsonValue* coords, const JsonValue& panel) {
    // Tested first, since a panel without the member arrives here as nullptr, which IsArray below
    // would dereference.
    if (is_empty(coords)) return nullptr;
    if (!coords->IsArray()) {
        throw FormatError("Nieprawidłowy obrys panelu \"" + panel_id_text(panel) +
                          "\" na mapie: pole polygon_2d nie jest tablicą punktów.");
    }
    return coords;
}

std::optional<QPointF> read_map_point(const JsonValue& entry) {
    // The size is checked before indexing; values past the second are ignored, so [3, 4, 9] gives
    // (3, 4).
    if (!entry.IsArray() || entry.Size() < 2) return std::nullopt;
    const auto x = numeric_reading(&entry[0]);
    const auto y = numeric_reading(&entry[1]);
    // NaN or an infinity would poison every rectangle the scene computes.
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) return std::nullopt;
    return QPointF(*x, *y);
}

bool read_map_outline(const JsonValue* entries, std::vector<QPointF>& points) {
    points.clear();
    if (!entries || entries->Size() < 3 || entries->Size() > MAX_OUTLINE_POINTS) return false;
    for (const auto& entry : entries->GetArray()) {
        if (auto p = read_map_point(entry)) points.push_back(*p);
    }
    // Counted again after skipping: four entries with two unreadable pass the first check but
    // leave two points, so no outline.
    if (points.size() >= 3) return true;
    points.clear();
    return false;
}

}  // namespace heliodex
