// Texts of a package as a label, list item, box or tooltip shows them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace heliodex {

// How many characters (code points) of one text a label, list item, message
// box or tooltip shows; a package may hold texts of many megabytes, which the
// toolkit lays out slowly and no one reads in a label.
inline constexpr std::size_t DISPLAY_TEXT_LIMIT = 1000;

// `utf8` as a display shows it: whole when it has at most `limit` characters,
// otherwise its first `limit` characters followed by "…". The cut falls on a
// character boundary; the work is bounded by `limit`, not by the text.
std::string shorten_for_display(std::string_view utf8, std::size_t limit = DISPLAY_TEXT_LIMIT);

}  // namespace heliodex
