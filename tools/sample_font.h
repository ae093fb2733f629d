// A 5×7 pixel font for the few texts drawn into the analysis images, so that
// no font machinery is needed. '*' stands for the degree sign.
#pragma once

#include <QColor>
#include <QPainter>

#include <string_view>

namespace heliodex::tools::sample {

// Width in pixels of a text drawn at `scale` pixels per font pixel.
int text_width(std::string_view s, int scale);
void draw_text(QPainter& p, int x, int y, std::string_view s, int scale, const QColor& colour);
// A text on a dark box.
void draw_tag(QPainter& p, int x, int y, std::string_view s, const QColor& colour);

}  // namespace heliodex::tools::sample
