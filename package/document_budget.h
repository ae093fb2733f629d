// How large a JSON document of a package may be. The documents are held
// whole in memory as parsed values (16 bytes a value, twice that while the
// parser builds them): a document over these bounds is refused before it is
// read whole or parsed. The project of a farm of 400,000 panels, four times
// the largest the viewer is made for, is 210 MB and 28.0 million values
// (member names counted); 40 million values take about 640 MB once parsed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace heliodex {

inline constexpr std::uint64_t MAX_DOCUMENT_BYTES = 512ull << 20;
inline constexpr std::uint64_t MAX_DOCUMENT_VALUES = 40'000'000;

// The refusal of a document of `bytes` bytes where at most `limit` are read;
// `what` names it (usually the entry).
std::string document_too_large_text(const std::string& what, std::uint64_t bytes, std::uint64_t limit);
// The refusal of a document of more than `limit` values.
std::string document_too_many_values_text(const std::string& what, std::uint64_t limit);

// Whether the JSON text holds no more than `limit` values (texts, member
// names, numbers, literals, arrays and objects, each counted once), found by
// a scan that builds nothing and stops at the first value over the limit.
// A text too short to hold more is not scanned. Malformed text is counted
// as far as it goes: the parse judges it.
bool json_values_within(std::string_view text, std::uint64_t limit);

}  // namespace heliodex
