// The colours panels are painted with, side by side: the map's layer colours
// and temperature ramp, and the 3D view's own priority colours. The 3D view
// keeps brighter priority colours than the map (and the list) on purpose, so
// that the overlays stand out on the shaded, textured model. The map's
// priority colours themselves are PRIORITY_COLORS in panel_rules.h.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace heliodex {

// Map layer colours as 0xRRGGBB.
inline constexpr std::uint32_t MAP_SOUND_PANEL_RGB = 0x3D8658;     // "Defekty": a panel without a defect
inline constexpr std::uint32_t MAP_IN_SERVICE_RGB = 0x3F9B64;      // "Serwis": a settled service status
inline constexpr std::uint32_t MAP_OUT_OF_SERVICE_RGB = 0xE48328;  // "Serwis": any other status, or none
inline constexpr std::uint32_t MAP_NO_READING_RGB = 0x74808C;      // "Termika": no maximum temperature
inline constexpr std::uint32_t MAP_OUTLINE_RGB = 0x14D56E;         // "IR + obrysy": every outline
inline constexpr std::uint32_t MAP_SELECTED_FILL_RGB = 0xFF9D2E;   // the selected panel's fill

// "Historia": the defect classes against the previous inspection. A resolved
// defect is drawn as its outline alone; a panel without a class as a sound one.
inline constexpr std::uint32_t MAP_HISTORY_NEW_RGB = 0xE5484D;
inline constexpr std::uint32_t MAP_HISTORY_PERSISTENT_RGB = 0xE8A33D;
inline constexpr std::uint32_t MAP_HISTORY_WORSENED_RGB = 0xC2188F;
inline constexpr std::uint32_t MAP_HISTORY_IMPROVED_RGB = 0x3FA7D6;
inline constexpr std::uint32_t MAP_HISTORY_RESOLVED_RGB = 0xA6F0BE;
inline constexpr std::uint32_t MAP_HISTORY_NONE_RGB = 0x5B6B78;

// One of them as an opaque 0xAARRGGBB value (the toolkit's QRgb).
constexpr std::uint32_t opaque_rgb(std::uint32_t rgb) { return 0xFF000000u | rgb; }

// One of them as red, green and blue in 0..1, as the 3D view takes colours.
constexpr std::array<double, 3> unit_rgb(std::uint32_t rgb) {
    return {static_cast<double>((rgb >> 16) & 0xFFu) / 255.0, static_cast<double>((rgb >> 8) & 0xFFu) / 255.0,
            static_cast<double>(rgb & 0xFFu) / 255.0};
}

// The map's "Termika" colour of a maximum temperature `t` in °C (not NaN):
// green-brown at 20 °C and below, red at 80 °C and above, each channel
// truncated toward zero.
inline std::array<int, 3> map_thermal_rgb(double t) {
    const double n = std::clamp((t - 20.0) / 60.0, 0.0, 1.0);
    return {static_cast<int>(70.0 + 185.0 * n), static_cast<int>(150.0 - 105.0 * n), 45};
}

// The 3D view's priority colours (red, green, blue in 0..1) for P0 … P4; P0
// also stands for a priority that names no class.
inline constexpr std::array<std::array<double, 3>, 5> MODEL_PRIORITY_RGB{{
    {0.2, 0.85, 0.35},
    {0.2, 0.7, 1.0},
    {1.0, 0.7, 0.1},
    {0.95, 0.35, 0.1},
    {0.85, 0.1, 0.1},
}};

// The colour of a "Historia" class (history_class.h), as 0xRRGGBB.
constexpr std::uint32_t history_rgb(int history_class) {
    constexpr std::array<std::uint32_t, 6> colours{MAP_HISTORY_NONE_RGB,      MAP_HISTORY_NEW_RGB,
                                                   MAP_HISTORY_PERSISTENT_RGB, MAP_HISTORY_WORSENED_RGB,
                                                   MAP_HISTORY_IMPROVED_RGB,   MAP_HISTORY_RESOLVED_RGB};
    return history_class >= 0 && history_class < 6 ? colours[static_cast<std::size_t>(history_class)]
                                                   : MAP_HISTORY_NONE_RGB;
}

}  // namespace heliodex
