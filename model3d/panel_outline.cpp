/*
 * Turns a panel's JSON outline into plain coordinates, giving an empty result for malformed input.
 * strict_outline takes the list outline_of lets through, then checks and sums its points in one
 * pass; one bad point discards the whole outline.
 */
#include "panel_outline.h"

#include "panel_rules.h"

namespace heliodex::model3d_detail {

// Values past the third are not looked at, whereas strict_outline requires them to be numeric too.
std::optional<std::array<double, 3>> point3(const JsonValue& p) {
    if (!p.IsArray() || p.Size() < 3) return std::nullopt;
    std::array<double, 3> out{};
    for (rapidjson::SizeType i = 0; i < 3; ++i) {
        const auto v = number_of(p[i]);
        if (!v) return std::nullopt;
        out[i] = *v;
    }
    return out;
}

const JsonValue* outline_of(const JsonValue& panel) {
    const JsonValue* poly = member(panel, "polygon_3d");
    if (is_empty(poly) || !poly->IsArray() || poly->Size() > MAX_OUTLINE_POINTS) return nullptr;
    return poly;
}

std::optional<StrictOutline> strict_outline(const JsonValue& panel) {
    const JsonValue* poly = outline_of(panel);
    if (!poly) return std::nullopt;
    StrictOutline out;
    out.points.reserve(poly->Size());
    std::optional<rapidjson::SizeType> width;
    std::vector<double> sums;
    for (const JsonValue& p : poly->GetArray()) {
        if (!p.IsArray() || p.Size() < 3) return std::nullopt;
        if (width && *width != p.Size()) return std::nullopt;
        if (!width) {
            width = p.Size();
            // Sized to the first point's full width, since the loop below sums every value, not
            // just three.
            sums.assign(*width, 0.0);
        }
        std::array<double, 3> xyz{};
        for (rapidjson::SizeType i = 0; i < p.Size(); ++i) {
            const auto v = number_of(p[i]);
            if (!v) return std::nullopt;
            if (i < 3) xyz[i] = *v;
            sums[i] += *v;
        }
        out.points.push_back(xyz);
    }
    // Without points, sums is still empty and the mean would divide by zero.
    if (out.points.empty()) return std::nullopt;
    // Points weigh equally: (0, 0, 1) and (4, 2, 1) give (2, 1, 1).
    for (int i = 0; i < 3; ++i) out.mean[i] = sums[i] / double(out.points.size());
    return out;
}

}  // namespace heliodex::model3d_detail
