// UTF-8 texts of a package as the toolkit's strings. Only the toolkit's core
// string type is used here; the package library itself does not include this.
#pragma once

#include "display_text.h"

#include <QString>
#include <QTextDocument>

#include <string>
#include <string_view>

namespace heliodex {

// The whole text. QString::fromUtf8 drops a leading U+FEFF as a byte-order
// mark; inside a document it is a character of the text and is kept, so that
// two names that differ by it stay different.
inline QString qt_text(std::string_view utf8) {
    constexpr std::string_view kFeff = "\xEF\xBB\xBF";
    if (utf8.substr(0, kFeff.size()) != kFeff) return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QString out;
    while (utf8.substr(0, kFeff.size()) == kFeff) {
        out += QChar(0xFEFF);
        utf8.remove_prefix(kFeff.size());
    }
    return out + QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The other way: `text` as UTF-8 into `out`, whose room is reused. An ASCII
// text, the usual case, is copied without the detour through a QByteArray.
inline void utf8_into(const QString& text, std::string& out) {
    const qsizetype n = text.size();
    const ushort* u = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        if (u[i] >= 0x80) {
            const QByteArray bytes = text.toUtf8();
            out.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            return;
        }
    }
    out.resize(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(u[i]);
}

// The text as a label, list item, box or tooltip shows it (see
// shorten_for_display).
inline QString qt_display_text(std::string_view utf8) {
    // A text has no more characters than bytes: a short one is shown whole.
    if (utf8.size() <= DISPLAY_TEXT_LIMIT) return qt_text(utf8);
    return qt_text(shorten_for_display(utf8));
}

// The same shortening for a text already converted: the first `limit`
// characters (a surrogate pair is one) and "…".
inline QString shortened_for_display(const QString& text, std::size_t limit = DISPLAY_TEXT_LIMIT) {
    qsizetype i = 0;
    for (std::size_t chars = 0; i < text.size() && chars < limit; ++chars) {
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    }
    return i >= text.size() ? text : text.left(i) + QStringLiteral("…");
}

// A tooltip that shows `text` literally, shortened. A tooltip takes any text
// that looks like markup for rich text; this one is rich text holding the
// escaped text, with its line breaks and blanks kept.
inline QString literal_tooltip(const QString& text) {
    if (text.isEmpty()) return text;
    return Qt::convertFromPlainText(shortened_for_display(text), Qt::WhiteSpacePre);
}

}  // namespace heliodex
