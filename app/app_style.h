// Names, style sheet and icon of the program.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace heliodex {

inline constexpr const char* APP_NAME = "Heliodex";
inline constexpr const char* VERSION = "1.4.4";
extern const char* const APP_QSS;

// "Heliodex 1.4.4"
QString app_title();
// A file beside the program.
QString beside_program(const QString& name);
// heliodex.ico or logo.png beside the program; an empty icon when neither loads.
QIcon app_icon();
// `image` scaled smoothly to fit within `box` logical pixels, aspect ratio
// kept, with `ratio` device pixels to each: sharp on a screen of that scale.
QPixmap fit_image(const QPixmap& image, QSize box, qreal ratio);

}  // namespace heliodex
