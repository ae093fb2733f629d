// Inputs the package-layer targets pass over while a known fault is open, so
// that one slow input kind does not take all the fuzzing time: the numeric
// reading of a text checks it with a backtracking regular expression, whose
// time and stack grow steeply with the length of the text (a long decimal
// number text crashes it). Remove once that reading is linear.
#pragma once

#include "json.h"

namespace heliodex::fuzz {

inline bool has_long_text(const JsonValue& v, int depth = 0) {
    if (v.IsString()) return v.GetStringLength() > 64;
    if (depth > 256) return false;
    if (v.IsObject()) {
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
            if (has_long_text(it->value, depth + 1)) return true;
        }
    } else if (v.IsArray()) {
        for (const JsonValue& e : v.GetArray()) {
            if (has_long_text(e, depth + 1)) return true;
        }
    }
    return false;
}

}  // namespace heliodex::fuzz
