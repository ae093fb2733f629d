// The images of a sample package: the thermal map, each defect's analysis
// images and the logo. Drawn pixel by pixel and with the pixel font, so no
// QGuiApplication is needed.
#pragma once

#include "sample_farm.h"

#include <QImage>
#include <QRgb>

#include <string>

namespace heliodex::tools::sample {

// Iron palette of thermal cameras: black, indigo, purple, red, orange,
// yellow, near white; `t` in 0..1.
QRgb iron(double t);
// The image in a file format; fails when the format's plugin is missing.
std::string encode(const QImage& img, const char* format, int quality = -1);

QImage render_map(const Farm& f);
// An annotated source thermogram: a drone frame around the panel, the panel
// outlined, its hottest and coolest points marked.
QImage render_source(const Farm& f, const Panel& target);
// The region of interest, rectified: the module's length runs left to right.
// Gives the range of its palette in `lo` and `hi`.
QImage render_roi(const Panel& target, double& lo, double& hi);
QImage render_histogram(const Panel& target, double lo, double hi);
QImage render_logo();

}  // namespace heliodex::tools::sample
