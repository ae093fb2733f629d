// The severity class of a panel: its ΔT referred to an irradiance of
// 1,000 W/m² (ΔTn = ΔT × 1000 / G) and classed by two thresholds. G is the
// flight's irradiance as the inspection data states it. Pure functions: every
// pane that shows a class (card, map, 3D view, filters, export, work order,
// summary) asks these.
#pragma once

#include "json.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace heliodex {

// Irradiance readings outside this range are not taken as a measurement.
inline constexpr double IRRADIANCE_MIN = 100.0;
inline constexpr double IRRADIANCE_MAX = 1500.0;
// Below this irradiance a thermographic class is only indicative.
inline constexpr double IRRADIANCE_FOR_CLASSES = 600.0;
// The irradiance the differences are referred to.
inline constexpr double IRRADIANCE_REFERENCE = 1000.0;

inline constexpr double DEFAULT_SEVERITY_T1 = 10.0;
inline constexpr double DEFAULT_SEVERITY_T2 = 20.0;

enum class SeverityClass : signed char {
    None = -1,     // no irradiance, or no finite ΔT
    Monitor = 0,   // ΔTn below T1
    Plan = 1,      // T1 ≤ ΔTn < T2
    Urgent = 2,    // ΔTn ≥ T2
};
inline constexpr std::array<SeverityClass, 4> SEVERITY_CLASSES{SeverityClass::Urgent, SeverityClass::Plan,
                                                               SeverityClass::Monitor, SeverityClass::None};

// The colours of the classes, the palette beside PRIORITY_COLORS: most
// urgent first, then "brak klasy".
inline constexpr std::string_view SEVERITY_URGENT_COLOR = "#D2413A";
inline constexpr std::string_view SEVERITY_PLAN_COLOR = "#E3A127";
inline constexpr std::string_view SEVERITY_MONITOR_COLOR = "#4A9FC4";
inline constexpr std::string_view SEVERITY_NONE_COLOR = "#6E7A86";
std::string_view severity_color(SeverityClass c);

struct SeverityThresholds {
    double t1 = DEFAULT_SEVERITY_T1;
    double t2 = DEFAULT_SEVERITY_T2;
    // Both finite, 0 < t1 < t2 ≤ 1000.
    bool valid() const;
    bool operator==(const SeverityThresholds&) const = default;
};

// G from the irradiance text: the first number (decimal point or comma),
// optionally followed by W/m², W/m2 or W/m^2. None when the text holds no
// number, when that number lies outside IRRADIANCE_MIN–IRRADIANCE_MAX, or
// when the text holds another, different number. One pass over the text;
// the scan stops at the first different number.
std::optional<double> parse_irradiance(std::string_view text);
// The same for a value of the inspection data: a text as above, a number as
// itself (within the range); anything else none.
std::optional<double> irradiance_of(const JsonValue* value);

// ΔT × 1000 / G; NaN when either is not finite or G is not positive.
double normalized_delta(double delta, double irradiance);
// The class of a ΔTn; None for NaN and the infinities.
SeverityClass severity_class(double dtn, const SeverityThresholds& thresholds);

// ΔTn as the card writes it (one decimal, the exact value rounded to
// nearest, ties to even), as a number again: what an export stores.
double round_to_shown(double dtn);

// A panel's ΔT as the card shows it (panel_delta_reference), as a number.
std::optional<double> panel_delta_number(const JsonValue& panel);

struct PanelSeverity {
    std::optional<double> dtn;  // none without G or without a finite ΔT
    SeverityClass cls = SeverityClass::None;
};

// The rule of one open report: its irradiance and the user's thresholds.
struct SeverityRule {
    std::optional<double> irradiance;
    SeverityThresholds thresholds;

    bool known() const { return irradiance.has_value(); }
    // Classes are shown but only indicative: G below 600 W/m².
    bool indicative() const { return irradiance && *irradiance < IRRADIANCE_FOR_CLASSES; }
    PanelSeverity of(const JsonValue& panel) const;
    bool operator==(const SeverityRule&) const = default;
};

// Texts of the classes: the short name ("pilna naprawa", "brak klasy") and
// the legend's line with the range ("ΔTn ≥ 20 °C — pilna naprawa").
std::string severity_class_name(SeverityClass c);
std::string severity_class_label(SeverityClass c, const SeverityThresholds& thresholds);
// A threshold as written in those texts: "10", "12.5".
std::string threshold_text(double t);

// The card's line for a panel, beside its ΔT: "ΔTn: 12.3 °C    Klasa: …",
// with the indicative note when G is below 600 W/m²; without G the one line
// that says why there is no class.
std::string severity_card_text(const SeverityRule& rule, const JsonValue& panel);
// The layer of the map and the 3D view that shows the classes.
inline constexpr std::string_view SEVERITY_LAYER = "Klasa ΔTn";

inline constexpr std::string_view NO_IRRADIANCE_TEXT = "Brak nasłonecznienia w raporcie — klasa nieokreślona.";
inline constexpr std::string_view LOW_IRRADIANCE_TEXT = "nasłonecznienie poniżej 600 W/m²";

}  // namespace heliodex
