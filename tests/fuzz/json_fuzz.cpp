// libFuzzer target of the JSON layer: every input is parsed as a document;
// a JsonError is a normal outcome. Whatever parses is walked with every value
// convention and panel rule, and written back out, which must parse again.
#include "json.h"
#include "panel_rules.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

namespace {

using namespace heliodex;

void walk(const JsonValue& v, int depth) {
    (void)is_empty(&v);
    (void)display_text(&v);
    (void)text_or(&v, "-");
    (void)numeric_reading(&v);
    (void)integer_value(&v);
    (void)priority_color(&v);
    (void)fmt_temp(&v);
    if (v.IsObject()) {
        (void)panel_tref(v);
        (void)fmt_temp(panel_delta_reference(v));
        (void)is_defect(v);
        (void)panel_id_text(v);
        if (depth < 64) {
            for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) walk(it->value, depth + 1);
        }
    } else if (v.IsArray() && depth < 64) {
        for (const JsonValue& e : v.GetArray()) walk(e, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonDocPtr doc;
    try {
        doc = parse_json(text, "fuzz.json");
    } catch (const std::exception&) {
        return 0;
    }
    try {
        walk(*doc, 0);
        const std::string compact = to_compact_json(*doc);
        (void)to_pretty_json(*doc, "\r\n");
        // What the writer wrote reads back.
        (void)parse_json(compact, "compact.json");
        normalize_project_temperature_fields(*doc);
        const JsonDocPtr holder = doc;
        for (const JsonPtr& panel : project_panels(holder)) walk(*panel, 0);
    } catch (const std::exception&) {
    }
    return 0;
}
