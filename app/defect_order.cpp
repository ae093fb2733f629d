#include "defect_order.h"

#include <cstddef>

namespace heliodex {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The run of digits starting at `i`, and its value's digits without leading zeros.
struct DigitRun {
    std::string_view run;
    std::string_view value;
};

DigitRun digit_run(std::string_view s, std::size_t i) {
    std::size_t end = i;
    while (end < s.size() && is_digit(s[end])) ++end;
    std::size_t first = i;
    while (first + 1 < end && s[first] == '0') ++first;
    return {s.substr(i, end - i), s.substr(first, end - first)};
}

}  // namespace

bool natural_less(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    int tie = 0;  // the first difference in the length of equal-valued runs
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            const DigitRun x = digit_run(a, i);
            const DigitRun y = digit_run(b, j);
            // Values of any length: more digits is larger, else digit by digit.
            if (x.value.size() != y.value.size()) return x.value.size() < y.value.size();
            if (x.value != y.value) return x.value < y.value;
            if (tie == 0 && x.run.size() != y.run.size()) tie = x.run.size() < y.run.size() ? -1 : 1;
            i += x.run.size();
            j += y.run.size();
            continue;
        }
        // Bytes of UTF-8 texts compare in code-point order.
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    return tie < 0;
}

bool more_urgent(const UrgencyKey& a, const UrgencyKey& b) {
    if (a.priority_class != b.priority_class) {
        // -1 (no class) goes after every class.
        if (a.priority_class < 0) return false;
        if (b.priority_class < 0) return true;
        return a.priority_class > b.priority_class;
    }
    return natural_less(a.id, b.id);
}

}  // namespace heliodex
