/*
 * Turns a repair log entry into one short line of text for display.
 */
#include "repair_mark.h"

namespace heliodex {

std::string repair_mark_text(const RepairMark& mark) {
    std::string out = mark.state + " (" + mark.date;
    if (!mark.crew.empty()) out += ", " + mark.crew;
    return out + ")";
}

}  // namespace heliodex
