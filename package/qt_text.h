// UTF-8 texts of a package as the toolkit's strings. Only the toolkit's core
// string type is used here; the package library itself does not include this.
#pragma once

#include "display_text.h"

#include <QString>

#include <string_view>

namespace heliodex {

// The whole text. QString::fromUtf8 drops a leading U+FEFF as a byte-order
// mark; inside a document it is a character of the text and is kept, so that
// two names that differ by it stay different.
inline QString qt_text(std::string_view utf8) {
    constexpr std::string_view kFeff = "\xEF\xBB\xBF";
    QString out;
    while (utf8.substr(0, kFeff.size()) == kFeff) {
        out += QChar(0xFEFF);
        utf8.remove_prefix(kFeff.size());
    }
    return out + QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The text as a label, list item, box or tooltip shows it (see
// shorten_for_display).
inline QString qt_display_text(std::string_view utf8) { return qt_text(shorten_for_display(utf8)); }

}  // namespace heliodex
