/*
 * Turns a panel's temperature difference and the flight's irradiance into a class, a colour and
 * the Polish texts of the card. The irradiance comes from irradiance_of, which hands texts to
 * parse_irradiance; SeverityRule::of then takes the panel's difference, scales it with
 * normalized_delta and grades it with severity_class. Missing or non-finite input travels as an
 * empty optional or NaN and ends as SeverityClass::None, not as an error. Nothing here keeps state
 * or calls SeverityThresholds::valid, so thresholds are used as they are given.
 */
#include "severity.h"

#include "panel_rules.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace heliodex {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Blanks between a number and its unit: space, tab, no-break and thin spaces.
std::size_t blank_length(std::string_view s, std::size_t i) {
    // Must come first: s[i] needs an index inside the text. Near the end substr only gives a
    // shorter piece, which matches nothing.
    if (i >= s.size()) return 0;
    if (s[i] == ' ' || s[i] == '\t') return 1;
    if (s.substr(i, 2) == "\xC2\xA0") return 2;                                  // U+00A0
    if (s.substr(i, 3) == "\xE2\x80\xAF" || s.substr(i, 3) == "\xE2\x80\x89") return 3;  // U+202F, U+2009
    return 0;
}

bool starts_with_folded(std::string_view s, std::size_t i, std::string_view what) {
    // Needs i ≤ s.size(), or the unsigned difference wraps. Only `s` is folded, so `what` has to
    // be in lower case already; the bytes of "²" pass through lower unchanged.
    if (s.size() - i < what.size()) return false;
    for (std::size_t k = 0; k < what.size(); ++k) {
        if (lower(s[i + k]) != what[k]) return false;
    }
    return true;
}

// The length of the unit at `i`, 0 when there is none.
std::size_t unit_length(std::string_view s, std::size_t i) {
    for (std::string_view unit : {std::string_view("w/m\xC2\xB2"), std::string_view("w/m^2"), std::string_view("w/m2")}) {
        if (starts_with_folded(s, i, unit)) return unit.size();
    }
    return 0;
}

// A number token longer than this is no irradiance (and no equal repeat of one).
constexpr std::size_t kLongestNumber = 32;

std::string fmt_one_decimal(double d) { return fmt_temp(TempValue{nullptr, d}); }

}  // namespace

std::string_view severity_color(SeverityClass c) {
    switch (c) {
    case SeverityClass::Urgent: return SEVERITY_URGENT_COLOR;
    case SeverityClass::Plan: return SEVERITY_PLAN_COLOR;
    case SeverityClass::Monitor: return SEVERITY_MONITOR_COLOR;
    case SeverityClass::None: break;
    }
    return SEVERITY_NONE_COLOR;
}

bool SeverityThresholds::valid() const {
    return std::isfinite(t1) && std::isfinite(t2) && t1 > 0 && t1 < t2 && t2 <= 1000;
}

// "850 W/m2 (850,0)" gives 850: the unit is skipped and the repeat is equal. "800-900" gives none:
// the dash follows a digit, so 900 stays positive and differs from 800.
std::optional<double> parse_irradiance(std::string_view text) {
    std::optional<double> first;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_digit(text[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        // A number longer than any irradiance ends the reading at once.
        while (i < text.size() && is_digit(text[i])) {
            if (++i - start > kLongestNumber) return std::nullopt;
        }
        // A separator counts only with a digit after it: "850,5" is 850.5, while the full stop in
        // "850." stays outside the number.
        if (i + 1 < text.size() && (text[i] == '.' || text[i] == ',') && is_digit(text[i + 1])) {
            ++i;
            while (i < text.size() && is_digit(text[i])) ++i;
        }
        const std::size_t length = i - start;
        // The loop above limits only the whole part; this check counts the fraction too and keeps
        // the copy within `buf`.
        if (length > kLongestNumber) return std::nullopt;
        char buf[kLongestNumber];
        // std::from_chars accepts only a point as the decimal separator, whatever the locale.
        for (std::size_t k = 0; k < length; ++k) buf[k] = text[start + k] == ',' ? '.' : text[start + k];
        double value = 0;
        if (std::from_chars(buf, buf + length, value).ec != std::errc()) return std::nullopt;
        // A minus sign right before the digits (not a dash between words).
        if (start > 0 && text[start - 1] == '-' && (start == 1 || !is_alnum(text[start - 2]))) value = -value;

        // The unit, after blanks, belongs to the number: its "2" is no number.
        std::size_t j = i;
        while (const std::size_t b = blank_length(text, j)) j += b;
        if (const std::size_t u = unit_length(text, j)) i = j + u;

        if (!first) first = value;
        else if (value != *first) return std::nullopt;
    }
    // The range is checked once, at the end; a negative reading such as -850 fails here too.
    if (!first || !(*first >= IRRADIANCE_MIN && *first <= IRRADIANCE_MAX)) return std::nullopt;
    return first;
}

std::optional<double> irradiance_of(const JsonValue* value) {
    if (!value) return std::nullopt;
    if (value->IsString()) return parse_irradiance(std::string_view(value->GetString(), value->GetStringLength()));
    if (value->IsNumber()) {
        const double g = value->GetDouble();
        if (g >= IRRADIANCE_MIN && g <= IRRADIANCE_MAX) return g;
    }
    return std::nullopt;
}

double normalized_delta(double delta, double irradiance) {
    if (!std::isfinite(delta) || !std::isfinite(irradiance) || irradiance <= 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // A difference of 12 at 800 W/m² becomes 12 × 1000 / 800 = 15. A huge finite difference can
    // still overflow to infinity here.
    return delta * IRRADIANCE_REFERENCE / irradiance;
}

SeverityClass severity_class(double dtn, const SeverityThresholds& thresholds) {
    if (!std::isfinite(dtn)) return SeverityClass::None;
    // A value equal to a threshold takes the higher class: with 10 and 20, 10 is Plan and 20 is
    // Urgent. Negative values are Monitor.
    if (dtn < thresholds.t1) return SeverityClass::Monitor;
    if (dtn < thresholds.t2) return SeverityClass::Plan;
    return SeverityClass::Urgent;
}

double round_to_shown(double dtn) {
    if (!std::isfinite(dtn)) return dtn;
    // Room for the largest double in fixed notation: 309 digits, a sign, the point and one
    // decimal.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, dtn, std::chars_format::fixed, 1);
    if (res.ec != std::errc()) return dtn;
    double out = dtn;
    std::from_chars(buf, res.ptr, out);
    return out;
}

std::optional<double> panel_delta_number(const JsonValue& panel) {
    const TempValue delta = panel_delta_reference(panel);
    if (delta.real) return delta.real;
    if (!delta.value) return std::nullopt;
    return numeric_reading(delta.value);
}

// `dtn` and the class go together: an empty result has neither, and a finite ΔTn always gets a
// class other than None.
PanelSeverity SeverityRule::of(const JsonValue& panel) const {
    if (!irradiance) return {};
    const auto delta = panel_delta_number(panel);
    if (!delta || !std::isfinite(*delta)) return {};
    const double dtn = normalized_delta(*delta, *irradiance);
    // Catches the overflow that normalized_delta can produce from finite input.
    if (!std::isfinite(dtn)) return {};
    return {dtn, severity_class(dtn, thresholds)};
}

std::string severity_class_name(SeverityClass c) {
    switch (c) {
    case SeverityClass::Urgent: return "pilna naprawa";
    case SeverityClass::Plan: return "naprawa planowa";
    case SeverityClass::Monitor: return "obserwacja";
    case SeverityClass::None: break;
    }
    return "brak klasy";
}

std::string threshold_text(double t) {
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // hence no trailing zeros.
    const auto res = std::to_chars(buf, buf + sizeof buf, t);
    return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("?");
}

std::string severity_class_label(SeverityClass c, const SeverityThresholds& th) {
    std::string name = severity_class_name(c);
    switch (c) {
    case SeverityClass::Urgent: return "ΔTn ≥ " + threshold_text(th.t2) + " °C — " + name;
    case SeverityClass::Plan: return "ΔTn " + threshold_text(th.t1) + "–" + threshold_text(th.t2) + " °C — " + name;
    case SeverityClass::Monitor: return "ΔTn < " + threshold_text(th.t1) + " °C — " + name;
    case SeverityClass::None: break;
    }
    return name;
}

std::string severity_card_text(const SeverityRule& rule, const JsonValue& panel) {
    if (!rule.known()) return std::string(NO_IRRADIANCE_TEXT);
    // The irradiance is known from here on, so a "-" below means that the panel has no usable
    // difference.
    const PanelSeverity s = rule.of(panel);
    std::string out = "ΔTn: " + (s.dtn ? fmt_one_decimal(*s.dtn) : std::string("-")) + "    Klasa: " +
                      severity_class_name(s.cls);
    if (rule.indicative()) out += "\nKlasa orientacyjna: " + std::string(LOW_IRRADIANCE_TEXT);
    return out;
}

}  // namespace heliodex
