// What the crew's repair log says about a panel, as the exports show it
// beside the package's own state. The log lives with the app; the exports
// only ask it, panel by panel, through a RepairMarkFn.
#pragma once

#include "json.h"

#include <functional>
#include <optional>
#include <string>

namespace heliodex {

struct RepairMark {
    std::string state;  // "naprawiono", "sprawdzono — bez usterki", "do ponownej kontroli"
    std::string date;   // YYYY-MM-DD
    std::string crew;   // may be empty
    bool done = false;  // nothing more to do on site (not "do ponownej kontroli")
};
// The newest logged state of `panel`, or none.
using RepairMarkFn = std::function<std::optional<RepairMark>(const JsonValue& panel)>;

// "naprawiono (2026-03-05, Jan Kowalski)", without the name when none.
std::string repair_mark_text(const RepairMark& mark);

}  // namespace heliodex
