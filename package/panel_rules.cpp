/*
 * Normalises the temperature members of panel records and derives from a record its reference
 * temperature, difference, defect state, priority class and display texts. Normalisation writes
 * into the document using its own allocator, while the other rules only read and often return
 * pointers into it. The reading rules fall back to the older member names themselves, so they also
 * work on records that were not normalised. Temperature texts all end in one number formatter,
 * which keeps the rounding the same everywhere.
 */
#include "panel_rules.h"

#include "errors.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace heliodex {

namespace {

bool absent_or_null(const JsonValue* v) { return !v || v->IsNull(); }

// Finds the member or appends it as null. The key is referenced, not copied, so it must outlive
// the document, as a literal does. Adding another member to the same object may move its members,
// so the returned reference must not be kept across such a call.
JsonValue& ensure_member(JsonValue& obj, const char* key, JsonDocument::AllocatorType& a) {
    if (const JsonValue* found = member(obj, key)) return const_cast<JsonValue&>(*found);
    obj.AddMember(rapidjson::StringRef(key), JsonValue(rapidjson::kNullType), a);
    return (obj.MemberEnd() - 1)->value;
}

void copy_into(JsonValue& target, const JsonValue* source, JsonDocument::AllocatorType& a) {
    if (source) target.CopyFrom(*source, a);
    else target.SetNull();
}

// Brings one record's temperatures to the 1.2 names.
void normalize_panel_temperatures(JsonValue& panel, JsonDocument::AllocatorType& a) {
    if (!panel.IsObject()) return;
    JsonValue& temp = ensure_member(panel, "temperature", a);
    // A temperature that is null, a number or a text is replaced by an empty object; its former
    // value is lost.
    if (!temp.IsObject()) temp.SetObject();
    // Reading both members before any is added keeps the pointers valid.
    if (absent_or_null(member(temp, "reference_c"))) {
        JsonValue copy;
        copy_into(copy, member(temp, "string_reference_c"), a);
        // Assigning a RapidJSON value moves it, leaving `copy` null, which is why the source was
        // deep-copied first.
        ensure_member(temp, "reference_c", a) = copy;
    }
    if (absent_or_null(member(temp, "delta_reference_c"))) {
        JsonValue copy;
        copy_into(copy, member(temp, "delta_neighbor_c"), a);
        ensure_member(temp, "delta_reference_c", a) = copy;
    }
    // The block above guarantees that the member exists, so the pointer needs no test.
    if (member(temp, "delta_reference_c")->IsNull()) {
        const JsonValue* tmax = member(temp, "max_c");
        const JsonValue* tref = member(temp, "reference_c");
        if (!absent_or_null(tmax) && !absent_or_null(tref)) {
            auto hi = numeric_reading(tmax);
            auto ref = numeric_reading(tref);
            // A maximum of 61.5 and a reference of 40.0 give 21.5. If either has no numeric
            // reading, the difference stays null.
            if (hi && ref) ensure_member(temp, "delta_reference_c", a).SetDouble(*hi - *ref);
        }
    }
}

JsonValue* panels_array(JsonDocument& project) {
    // FindMember may only be called on an object, so this test has to come first.
    if (!project.IsObject()) return nullptr;
    auto panels = project.FindMember("panels");
    if (panels == project.MemberEnd() || !panels->value.IsArray()) return nullptr;
    return &panels->value;
}

}  // namespace

void normalize_project_temperature_fields(JsonDocument& project) {
    JsonValue* panels = panels_array(project);
    if (!panels) return;
    auto& a = project.GetAllocator();
    for (auto& panel : panels->GetArray()) normalize_panel_temperatures(panel, a);
}

void normalize_project_temperature_fields(JsonDocument& project, const ProjectFacts& facts) {
    // Without complete facts the list of records may miss some, so every panel is walked.
    if (!facts.complete) return normalize_project_temperature_fields(project);
    // The records the parse saw in the normal form would not change.
    JsonValue* panels = panels_array(project);
    if (!panels) return;
    auto& a = project.GetAllocator();
    for (const std::uint32_t i : facts.records_to_normalize) {
        // An index beyond the end of the array is skipped.
        if (i < panels->Size()) normalize_panel_temperatures((*panels)[i], a);
    }
}

const JsonValue* panel_tref(const JsonValue& panel) {
    const JsonValue* temp = member(panel, "temperature");
    if (is_empty(temp)) return nullptr;
    const JsonValue* ref = member(temp, "reference_c");
    if (absent_or_null(ref)) ref = member(temp, "string_reference_c");
    return absent_or_null(ref) ? nullptr : ref;
}

TempValue panel_delta_reference(const JsonValue& panel) {
    const JsonValue* temp = member(panel, "temperature");
    // With the pointer cleared, the lookups below find nothing and the result is the null
    // TempValue.
    if (is_empty(temp)) temp = nullptr;
    const JsonValue* delta = member(temp, "delta_reference_c");
    if (absent_or_null(delta)) delta = member(temp, "delta_neighbor_c");
    // The pointer leads into the panel, so the result must not outlive the document or be kept
    // across changes to the record.
    if (!absent_or_null(delta)) return {delta, std::nullopt};
    const JsonValue* tmax = member(temp, "max_c");
    const JsonValue* tref = panel_tref(panel);
    if (!absent_or_null(tmax) && tref) {
        auto hi = numeric_reading(tmax);
        auto ref = numeric_reading(tref);
        if (hi && ref) return {nullptr, *hi - *ref};
    }
    return {};
}

namespace {

// The text of a value as text_or(v, "") gives it, viewed in the document when
// the value is a text (the common case) and written into `spare` otherwise.
std::string_view text_view(const JsonValue* v, std::string& spare) {
    if (v && v->IsString()) return {v->GetString(), v->GetStringLength()};
    // The returned view points into `spare`, which the caller must keep alive and unchanged while
    // using it.
    spare = text_or(v, "");
    return spare;
}

}  // namespace

bool is_defect(const JsonValue& panel) { return is_defect(member(panel, "defect"), panel); }

bool is_defect(const JsonValue* defect_value, const JsonValue& panel) {
    // The status is read only when the defect does not decide.
    std::string spare_defect, spare_status;
    const std::string_view defect = text_view(defect_value, spare_defect);
    // A named defect decides alone: it counts even when the status is "NAPRAWIONY".
    if (!defect.empty() && defect != NO_DEFECT_TEXT) return true;
    const std::string_view status = text_view(member(panel, "service_status"), spare_status);
    // Without a named defect, an empty or settled status gives false and any other status text
    // gives true.
    return !(status.empty() || is_settled_service_status(status));
}

bool is_settled_service_status(std::string_view status) {
    return status == "SPRAWNY" || status == "NAPRAWIONY" || status == "WYMIENIONY";
}

std::string panel_defect_text(const JsonValue& panel) { return text_or(member(panel, "defect"), NO_DEFECT_TEXT); }

int priority_class(const JsonValue* value) {
    // Only the ASCII letter p upper-cases to P, and digits have no case, so an
    // ASCII upper-casing finds exactly what a full Unicode one would.
    std::string spare;
    const std::string_view text = text_view(value, spare);
    // The lowest class wins, not the leftmost match: "P3, P1" gives 1. Characters around the pair
    // are not looked at, so "p12" also gives 1.
    for (int n = 0; n <= 4; ++n) {
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            if ((text[i] == 'P' || text[i] == 'p') && text[i + 1] == char('0' + n)) return n;
        }
    }
    return -1;
}

std::string_view priority_color(const JsonValue* value) {
    // The class number is used directly as an index into the table, so the table has to stay in
    // the order P0 to P4.
    static_assert(PRIORITY_COLORS[0].first == "P0" && PRIORITY_COLORS[4].first == "P4");
    const int n = priority_class(value);
    return n >= 0 ? PRIORITY_COLORS[size_t(n)].second : UNKNOWN_PRIORITY_COLOR;
}

std::string temperature_number(double value) {
    // to_chars rounds the exact binary value to nearest, ties to even, as the
    // C library's "%.1f" does, keeps the sign of a negative value and does
    // not depend on the locale.
    if (!std::isfinite(value)) return format_real(value);  // NaN and the infinities as everywhere else
    // The largest double has 309 digits before the point; with sign, point and one decimal that
    // makes 312 characters, so the conversion cannot run out of room.
    char buf[400];
    // 61.25 lies exactly between two results and becomes "61.2". The output has no terminating
    // zero, so the string is built up to `res.ptr`.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
    return std::string(buf, res.ptr);
}

namespace {
std::string fmt_real(double d) { return temperature_number(d) + " °C"; }
}  // namespace

std::string fmt_temp(const JsonValue* value) {
    if (absent_or_null(value)) return "-";
    auto d = numeric_reading(value);
    if (!d) return "-";
    return fmt_real(*d);
}

std::string fmt_temp(const TempValue& value) {
    // A computed difference goes first; when neither part is set, the null pointer passed on gives
    // "-".
    if (value.real) return fmt_real(*value.real);
    return fmt_temp(value.value);
}

std::vector<JsonPtr> project_panels(const JsonPtr& project) {
    std::vector<JsonPtr> out;
    const JsonValue* panels = member(project, "panels");
    if (!panels) return out;
    // Only an empty text and an empty object stand for an empty list; a JSON null goes on to the
    // error below.
    if ((panels->IsString() && panels->GetStringLength() == 0) || (panels->IsObject() && panels->ObjectEmpty())) {
        return out;
    }
    if (!panels->IsArray()) throw FormatError("Nieprawidłowa lista paneli w projekcie: pole panels nie jest tablicą.");
    out.reserve(panels->Size());
    for (rapidjson::SizeType i = 0; i < panels->Size(); ++i) {
        const JsonValue& p = (*panels)[i];
        // One bad element refuses the whole list. Normalisation passes over such elements
        // silently, so the error arises here.
        if (!p.IsObject()) {
            throw FormatError("Nieprawidłowa lista paneli w projekcie: element " + std::to_string(i) +
                              " nie jest obiektem.");
        }
        out.push_back(json_alias(project, &p));
    }
    return out;
}

std::string panel_id_text(const JsonValue& panel) { return display_text(member(panel, "panel_id")); }

}  // namespace heliodex
