// Rules that every pane applies to panel records: temperature normalisation,
// Tref, ΔT, the defect test, the priority colour and the temperature text.
#pragma once

#include "json.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace heliodex {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> PRIORITY_COLORS{{
    {"P0", "#6B7A88"},
    {"P1", "#4D9B62"},
    {"P2", "#D7A52A"},
    {"P3", "#E77A22"},
    {"P4", "#C84343"},
}};
inline constexpr std::string_view UNKNOWN_PRIORITY_COLOR = "#7B8794";

// Brings 1.1 temperature members to the 1.2 names, in place. A document that
// is not an object is left as it is.
void normalize_project_temperature_fields(JsonDocument& project);
// The same for a document whose parse found `facts`: nothing to walk when
// the records are already in the normal form.
void normalize_project_temperature_fields(JsonDocument& project, const ProjectFacts& facts);

// A temperature as a rule found it: a value of the record (`value`), a real
// computed from two of them (`real`), or null (neither).
struct TempValue {
    const JsonValue* value = nullptr;
    std::optional<double> real;
};

// Tref: `reference_c`, else `string_reference_c`; nullptr for null.
const JsonValue* panel_tref(const JsonValue& panel);
// ΔT: `delta_reference_c`, else `delta_neighbor_c`, else Tmax − Tref.
TempValue panel_delta_reference(const JsonValue& panel);

bool is_defect(const JsonValue& panel);
// The defect text a panel is shown with: its `defect`, or NO_DEFECT_TEXT
// when that is an empty value (the text the defect test takes for none).
inline constexpr std::string_view NO_DEFECT_TEXT = "BRAK DEFEKTU";
std::string panel_defect_text(const JsonValue& panel);
// The same with the panel's `defect` value already found (nullptr: none).
bool is_defect(const JsonValue* defect, const JsonValue& panel);
// The comparison's name for the same rule.
inline bool panel_is_defect(const JsonValue& panel) { return is_defect(panel); }

// "#RRGGBB" of the first of P0..P4 found in the upper-cased display text.
std::string_view priority_color(const JsonValue* value);
// The class n of the first of "P0" … "P4" the value's text holds (letter case
// aside), or -1: the entry of PRIORITY_COLORS that priority_color gives.
int priority_class(const JsonValue* value);

// Whether a service status text is one of the settled states "SPRAWNY",
// "NAPRAWIONY" and "WYMIENIONY" (exact comparison; the empty text is not).
bool is_settled_service_status(std::string_view status);

// A temperature's number as every pane writes it: one decimal, rounded as
// printf's "%.1f" rounds ("61.2", "-0.0"), and NaN, Infinity and -Infinity as
// the documents write them.
std::string temperature_number(double value);

// "20.0 °C", or "-" for null and values without a numeric reading.
std::string fmt_temp(const JsonValue* value);
std::string fmt_temp(const TempValue& value);

// The panel records of a project document, each aliasing into it. `panels`
// absent, "" or {} gives none; another kind of value, or an element that is
// not an object, makes the project unreadable (FormatError).
std::vector<JsonPtr> project_panels(const JsonPtr& project);

// Display text of `panel_id` (empty when absent).
std::string panel_id_text(const JsonValue& panel);

}  // namespace heliodex
