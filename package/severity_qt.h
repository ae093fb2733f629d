// The severity texts and colours as the toolkit's types, for the panes.
#pragma once

#include "history_class.h"
#include "severity.h"

#include <QColor>
#include <QString>

namespace heliodex {

inline QString severity_layer_mode() {
    // The length is passed because a string_view need not end in a null; "Δ" needs the UTF-8
    // decoding.
    return QString::fromUtf8(SEVERITY_LAYER.data(), static_cast<qsizetype>(SEVERITY_LAYER.size()));
}

inline QString history_layer_mode() {
    return QString::fromUtf8(HISTORY_LAYER.data(), static_cast<qsizetype>(HISTORY_LAYER.size()));
}

inline QColor severity_qcolor(SeverityClass c) {
    const std::string_view hex = severity_color(c);
    // The colour texts are plain ASCII, so a Latin-1 view reads them without a conversion.
    return QColor::fromString(QLatin1StringView(hex.data(), static_cast<qsizetype>(hex.size())));
}

// Unlike qt_display_text, this does not shorten the text.
inline QString severity_qtext(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace heliodex
