// The alternative order of the defect list, "most urgent first": the
// highest priority class first (P4 down to P0, then records without a
// class) and, within a class, panel ids in natural order, where runs of
// digits compare by their value ("T2" before "T10"). The list, and the
// export and the work order that follow the list, take it from here.
#pragma once

#include <string_view>

namespace heliodex {

// Natural order of two texts: runs of decimal digits compare by value (a
// tie broken by the shorter run, so "T2" before "T02"), everything else by
// code point.
bool natural_less(std::string_view a, std::string_view b);

// A defect-list record reduced to what the order compares.
struct UrgencyKey {
    int priority_class = -1;  // 0..4, -1 when the priority names no class
    std::string_view id;      // display text of the panel id
};

// True when `a` comes before `b` in the "most urgent first" order.
bool more_urgent(const UrgencyKey& a, const UrgencyKey& b);

}  // namespace heliodex
