// libFuzzer target of the comparison: every input holds two project
// documents separated by a line "----"; each is parsed and normalised as the
// comparison reads it, then the two are compared. A FormatError or JsonError
// is a normal outcome; a crash, a sanitizer report, a leak or a hang is a bug.
#include "json.h"
#include "panel_rules.h"
#include "report_compare.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace heliodex;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = text.find("\n----\n");
    if (cut == std::string_view::npos) return 0;
    try {
        JsonDocPtr older = parse_json(text.substr(0, cut), "older.json");
        JsonDocPtr newer = parse_json(text.substr(cut + 6), "newer.json");
        normalize_project_temperature_fields(*older);
        normalize_project_temperature_fields(*newer);
        const ComparisonResult r = compare_report_projects(older, newer);
        for (const auto& c : r.temperature_changes) {
            for (const TemperatureChange& t : c.values) {
                (void)one_decimal(t.from);
                (void)signed_one_decimal(t.delta);
            }
        }
        // Every list is in panel-id order (UTF-8 byte order is code-point order).
        const auto ordered = [](const auto& list) {
            for (std::size_t k = 1; k < list.size(); ++k) {
                if (list[k].panel_id.toUtf8() < list[k - 1].panel_id.toUtf8()) return false;
            }
            return true;
        };
        if (!ordered(r.new_defects) || !ordered(r.resolved_defects) || !ordered(r.persistent_defects) ||
            !ordered(r.priority_changes) || !ordered(r.status_changes) || !ordered(r.temperature_changes))
            __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
