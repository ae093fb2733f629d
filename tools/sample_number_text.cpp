/*
 * Formats numbers through std::to_chars, which ignores the process locale, so the separator is a
 * dot until pl1 replaces it.
 */
#include "sample_number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace heliodex::tools::sample {

// Halves go away from zero: 2.25 gives 2.3, where to_chars alone would print 2.2.
double round1(double v) { return std::round(v * 10.0) / 10.0; }

std::string pl1(double v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, round1(v), std::chars_format::fixed, 1);
    std::string s(buf, res.ptr);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

std::string dot1(double v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, round1(v), std::chars_format::fixed, 1);
    return std::string(buf, res.ptr);
}

}  // namespace heliodex::tools::sample
