// Tables with one entry per severity class (colours, counts).
#pragma once

#include "severity.h"

#include <cstddef>

namespace heliodex {

// The place of `c` in a table with one entry per class, None first (0 to 3).
constexpr std::size_t severity_slot(SeverityClass c) {
    const int from_none = static_cast<int>(c) + 1;
    return static_cast<std::size_t>(from_none);
}

}  // namespace heliodex
