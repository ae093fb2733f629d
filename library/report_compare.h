// Comparison of two inspections of one site: which panels became defective,
// which were repaired, and how priorities, service states and temperatures
// changed between the older and the newer report.
#pragma once

#include "json.h"
#include "library_entry.h"

#include <QString>

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace heliodex {

// A panel whose defect state matters: its records in the older and in the
// newer project (either may be missing, i.e. null).
struct DefectItem {
    QString panel_id;
    JsonPtr old_panel;
    JsonPtr new_panel;
};

// A change of one field: the stored values, a missing field standing as "".
struct FieldChange {
    QString panel_id;
    JsonPtr from;
    JsonPtr to;
};

struct TemperatureChange {
    QString label;
    double from = 0.0;
    double to = 0.0;
    double delta = 0.0;  // to - from
};

struct PanelTemperatureChanges {
    QString panel_id;
    std::vector<TemperatureChange> values;  // in the order of TEMPERATURE_MEASURES
};

// Every list is ordered by panel id in code-point order.
struct ComparisonResult {
    std::vector<DefectItem> new_defects;
    std::vector<DefectItem> resolved_defects;
    std::vector<DefectItem> persistent_defects;
    std::vector<FieldChange> priority_changes;
    std::vector<FieldChange> status_changes;
    std::vector<PanelTemperatureChanges> temperature_changes;
    std::vector<QString> changed_panels;
};

struct TemperatureMeasure {
    std::string_view label;  // UTF-8
    std::string_view key;
};

// The measures compared, in this order, inside each record's `temperature`.
inline constexpr std::array<TemperatureMeasure, 4> TEMPERATURE_MEASURES{{
    {"Tmax", "max_c"},
    {"Tavg", "avg_c"},
    {"ΔT ref", "delta_reference_c"},
    {"ΔT sąs", "delta_neighbor_c"},
}};

// A temperature change is recorded from this absolute difference on.
inline constexpr double TEMPERATURE_CHANGE_THRESHOLD = 0.5;

// Compares two project documents (normalised as read). Throws FormatError
// when a document is not an object, has a `panels` member that is not an
// array, or holds a panel record that is not an object.
ComparisonResult compare_report_projects(const JsonPtr& older_project, const JsonPtr& newer_project);

// True when `a` comes before `b` by (inspection_date, created_at, file_name),
// compared as texts by code point.
bool report_is_older(const LibraryEntry& a, const LibraryEntry& b);
// The two entries as (older, newer); when their ordering texts are all equal
// the first argument is taken as the older one.
std::pair<LibraryEntry, LibraryEntry> order_reports(const LibraryEntry& a, const LibraryEntry& b);

// Texts of the comparison table: a temperature as the card writes it, without
// the unit ("61.2", "Infinity"), and the same with its sign always written
// ("+0.8", "-6.2", "+Infinity"; NaN has none).
QString one_decimal(double value);
QString signed_one_decimal(double value);

}  // namespace heliodex
