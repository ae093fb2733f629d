/*
 * Turns the records behind the defect list's shown entries into the counts that the summary charts
 * draw. One pass over the records fills hash maps of texts, fixed arrays of priorities and
 * classes, and a list of temperature differences. The maps are then ranked and cut to chart size,
 * and the list is binned last. The panel and defect totals are passed through as given, not
 * counted here.
 */
#include "inspection_summary.h"

#include "panel_rules.h"
#include "severity_slot.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace heliodex {

namespace {

using Counts = std::vector<std::pair<std::string, std::size_t>>;

// Most first, ties by text (code-point order of UTF-8).
Counts ranked(const std::unordered_map<std::string, std::size_t>& counts) {
    Counts out(counts.begin(), counts.end());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        // Hash map order is unspecified, so the tie-break on text is what keeps equal counts in a
        // repeatable order.
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return out;
}

// Bins of a round width (1, 2 or 5 × 10^n °C) that hold every value.
SummaryHistogram histogram_of(const std::vector<double>& values, bool normalized, std::size_t without) {
    SummaryHistogram h;
    h.normalized = normalized;
    h.without_value = without;
    if (values.empty()) return h;
    const auto [lo_it, hi_it] = std::minmax_element(values.begin(), values.end());
    const double lo = *lo_it, hi = *hi_it;
    // At least 1 °C, so that equal values don't lead to the logarithm of zero.
    const double span = std::max(hi - lo, 1.0);
    const double raw = span / SUMMARY_HISTOGRAM_BINS;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double width = magnitude;
    // Takes the narrowest round width whose 12 bins cover the span: for 3 to 40 °C the magnitude
    // is 1, 2 covers only 24, so 5 is chosen.
    for (double step : {1.0, 2.0, 5.0, 10.0}) {
        width = step * magnitude;
        if (width * SUMMARY_HISTOGRAM_BINS >= span) break;
    }
    h.width = width;
    h.first = std::floor(lo / width) * width;
    const auto bins = static_cast<std::size_t>(std::floor((hi - h.first) / width)) + 1;
    // Rounding the first edge down can cost one extra bin, hence the 13. With 3 to 40 °C the edge
    // is 0 and 9 bins suffice.
    h.counts.assign(std::min<std::size_t>(bins, SUMMARY_HISTOGRAM_BINS + 1), 0);
    for (double v : values) {
        auto i = static_cast<std::size_t>(std::floor((v - h.first) / width));
        h.counts[std::min(i, h.counts.size() - 1)]++;
    }
    return h;
}

}  // namespace

InspectionSummary summarize(std::size_t panel_count, std::size_t defect_count, const std::vector<JsonPtr>& shown,
                            const SeverityRule& rule) {
    InspectionSummary s;
    s.panels = panel_count;
    s.defects = defect_count;
    std::unordered_map<std::string, std::size_t> defects, statuses, tables;
    std::vector<double> values;
    values.reserve(shown.size());
    std::size_t without = 0;
    for (const JsonPtr& p : shown) {
        // Skipped records don't count as shown either.
        if (!p || !p->IsObject()) continue;
        const JsonValue& panel = *p;
        ++s.shown;
        const int priority = priority_class(member(panel, "priority"));
        s.by_priority[priority >= 0 ? std::size_t(priority) : 5]++;
        defects[panel_defect_text(panel)]++;
        statuses[text_or(member(panel, "service_status"), "")]++;
        tables[text_or(member(panel, "table_id"), "")]++;
        const PanelSeverity severity = rule.of(panel);
        s.by_class[severity_slot(severity.cls)]++;
        // ΔTn when the report gives the irradiance, ΔT otherwise.
        const std::optional<double> value = rule.known() ? severity.dtn : panel_delta_number(panel);
        // A NaN or infinity would break the bin arithmetic.
        if (value && std::isfinite(*value)) values.push_back(*value);
        else ++without;
    }
    Counts all_defects = ranked(defects);
    // Must run before the cut below, which discards these counts.
    for (std::size_t i = SUMMARY_DEFECT_TYPES; i < all_defects.size(); ++i) s.other_defects += all_defects[i].second;
    if (all_defects.size() > SUMMARY_DEFECT_TYPES) all_defects.resize(SUMMARY_DEFECT_TYPES);
    s.by_defect = std::move(all_defects);
    s.by_status = ranked(statuses);
    s.top_tables = ranked(tables);
    if (s.top_tables.size() > SUMMARY_TABLES) s.top_tables.resize(SUMMARY_TABLES);
    s.histogram = histogram_of(values, rule.known(), without);
    return s;
}

}  // namespace heliodex
