// The classes of the layer "Historia": each defect of the open inspection
// against the inspection of the same site before it.
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace heliodex {

enum class HistoryClass { None, New, Persistent, Worsened, Improved, Resolved };

// The layer of the map and the 3D view that shows the classes; it comes
// after every other layer.
inline constexpr std::string_view HISTORY_LAYER = "Historia";

// The classes in the legend's order, with their legend texts (UTF-8).
inline constexpr std::array<std::pair<HistoryClass, std::string_view>, 5> HISTORY_CLASS_TEXTS{{
    {HistoryClass::New, "nowa od poprzedniej inspekcji"},
    {HistoryClass::Persistent, "utrzymuje się"},
    {HistoryClass::Worsened, "pogorszenie"},
    {HistoryClass::Improved, "poprawa"},
    {HistoryClass::Resolved, "usunięta (tylko obrys)"},
}};

// The default of the settings member `history_worsened_threshold`: a rise of
// ΔT by more than this many °C is a worsening, a fall by as much an improvement.
inline constexpr double HISTORY_WORSENED_THRESHOLD = 5.0;
inline constexpr const char* HISTORY_THRESHOLD_SETTING = "history_worsened_threshold";

}  // namespace heliodex
