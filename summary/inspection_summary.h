// The figures of the inspection summary: counts of the defect list's shown
// entries by priority, defect type, service status and ΔTn class, a
// histogram of their ΔT (ΔTn when the irradiance is known), the tables with
// the most defects, and the totals of the report.
#pragma once

#include "json.h"
#include "severity.h"

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace heliodex {

// Defect types beyond this many share one bar, "inne".
inline constexpr std::size_t SUMMARY_DEFECT_TYPES = 10;
inline constexpr std::size_t SUMMARY_TABLES = 20;
inline constexpr int SUMMARY_HISTOGRAM_BINS = 12;

struct SummaryHistogram {
    bool normalized = false;  // ΔTn (true) or ΔT
    double first = 0;         // lower edge of the first bin, °C
    double width = 1;         // of every bin, °C
    std::vector<std::size_t> counts;
    std::size_t without_value = 0;  // shown defects with no finite ΔT
};

struct InspectionSummary {
    std::size_t panels = 0;   // records of the report
    std::size_t defects = 0;  // entries of the defect list
    std::size_t shown = 0;    // of them, shown by the list's filter (counted below)
    // P0..P4, then no priority class.
    std::array<std::size_t, 6> by_priority{};
    // Display text of `defect` ("BRAK DEFEKTU" for an empty value, as the
    // card names it) with its count, most first, ties by text; at most
    // SUMMARY_DEFECT_TYPES and then "inne" with the rest.
    std::vector<std::pair<std::string, std::size_t>> by_defect;
    std::size_t other_defects = 0;  // the "inne" bar
    // Service status text ("" for none) with its count, most first.
    std::vector<std::pair<std::string, std::size_t>> by_status;
    // Indexed by SeverityClass + 1: brak klasy, obserwacja, planowa, pilna.
    std::array<std::size_t, 4> by_class{};
    SummaryHistogram histogram;
    // Display text of `table_id` ("" for none) with its count, most first,
    // ties by text; at most SUMMARY_TABLES.
    std::vector<std::pair<std::string, std::size_t>> top_tables;
};

// `panel_count`: the records of the report; `defect_count`: the entries of
// the defect list; `shown`: the records of the entries the filter shows.
InspectionSummary summarize(std::size_t panel_count, std::size_t defect_count, const std::vector<JsonPtr>& shown,
                            const SeverityRule& rule);

}  // namespace heliodex
