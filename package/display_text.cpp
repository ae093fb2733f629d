#include "display_text.h"

namespace heliodex {

std::string shorten_for_display(std::string_view utf8, std::size_t limit) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // A character begins at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (chars == limit) return std::string(utf8.substr(0, i)) + "…";
            ++chars;
        }
    }
    return std::string(utf8);
}

}  // namespace heliodex
