/*
 * Turns the sample farm's computed temperatures into pictures: a plan-view map, a thermogram
 * around one panel, the rectified face of a panel with its histogram, and a logo that uses no farm
 * data. The thermal pictures evaluate a temperature per sample, scale it to 0..1 over a chosen
 * range and colour it through one shared palette. The map and the thermogram look the ground and
 * modules up by plan position, while the region and the histogram sample the module model
 * directly. render_roi hands back the range it settled on, and render_histogram takes a range, so
 * passing one to the other gives both the same scale. Encoding to bytes is a separate last step.
 */
#include "sample_images.h"

#include "sample_font.h"
#include "sample_number_text.h"
#include "sample_random.h"

#include <QBuffer>
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace heliodex::tools::sample {

// Looks t up in a 1024-entry table built on the first call, clamping it first, so temperatures
// outside a picture's range take the end colours. For t = 0.25 the index is 256, which lies
// between the stops at 0.14 and 0.32 with m about 0.61, giving roughly (85, 0, 129).
QRgb iron(double t) {
    static const std::vector<QRgb> lut = [] {
        struct Stop {
            double t;
            int r, g, b;
        };
        const Stop stops[] = {{0.00, 0, 0, 10},    {0.14, 30, 0, 95},   {0.32, 120, 0, 150},  {0.50, 200, 30, 110},
                              {0.64, 235, 80, 30}, {0.78, 252, 150, 0}, {0.91, 255, 220, 50}, {1.00, 255, 255, 235}};
        std::vector<QRgb> v(1024);
        for (int i = 0; i < 1024; ++i) {
            const double x = i / 1023.0;
            // k stops at 6 because stops[k + 1] must stay within the eight stops. The stops have
            // to be in ascending order with no two equal, or m would divide by zero.
            int k = 0;
            while (k < 6 && x > stops[k + 1].t) ++k;
            const Stop& a = stops[k];
            const Stop& b = stops[k + 1];
            const double m = (x - a.t) / (b.t - a.t);
            v[static_cast<size_t>(i)] = qRgb(static_cast<int>(std::lround(a.r + (b.r - a.r) * m)),
                                             static_cast<int>(std::lround(a.g + (b.g - a.g) * m)),
                                             static_cast<int>(std::lround(a.b + (b.b - a.b) * m)));
        }
        return v;
    }();
    return lut[static_cast<size_t>(std::lround(clamp01(t) * 1023.0))];
}

// Writes the image into a memory buffer and returns the raw bytes; the string is binary and may
// contain zero bytes, so its length counts, not a terminator.
std::string encode(const QImage& img, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, format, quality))
        throw std::runtime_error(std::string("cannot encode a ") + format + " image (is the image plugin installed?)");
    return bytes.toStdString();
}

namespace {

// The top row stands for hi and the bottom row for lo, which is why the fraction is subtracted
// from 1. h must be at least 2, since the rows are spread over h - 1 steps. Labels are 14 pixels
// high (7 font pixels at scale 2), hence the offsets of 14 and 7.
void draw_scale_bar(QPainter& p, int x, int y, int w, int h, double lo, double hi) {
    for (int i = 0; i < h; ++i) p.fillRect(x, y + i, w, 1, QColor(iron(1.0 - static_cast<double>(i) / (h - 1))));
    p.setPen(QPen(QColor(220, 230, 236), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(x, y, w - 1, h - 1);
    const std::string top = dot1(hi) + "*C", bottom = dot1(lo) + "*C";
    draw_text(p, x + w + 6, y, top, 2, QColor(230, 236, 240));
    draw_text(p, x + w + 6, y + h - 14, bottom, 2, QColor(230, 236, 240));
    draw_text(p, x + w + 6, y + h / 2 - 7, dot1((lo + hi) / 2), 2, QColor(170, 184, 194));
}

// Temperature of the farm seen from above at plan point (x, y). Gives the
// panel under the point, if any, and the point's place on it.
double farm_temperature(const Farm& f, double x, double y, const Panel** hit = nullptr, double* hu = nullptr,
                        double* hv = nullptr) {
    // Cleared up front so that every early return below reports no panel.
    if (hit) *hit = nullptr;
    // The noise is taken at plan coordinates with fixed seeds, so the map and each thermogram show
    // the same ground at the same place.
    double t = f.ambient - 2.0 + 3.2 * fbm(x * 0.12, y * 0.12, 11u) + 1.2 * (value_noise(x * 1.4, y * 1.4, 12u) - 0.5);
    // Gravel service roads along the west and south edges of the field.
    const double west = f.x0 - 5.0, south = f.ytop - f.farm_d - 5.0;
    if ((x > west - 2.5 && x < west && y > south - 2.5) || (y > south - 2.5 && y < south && x > west - 2.5))
        t += 6.0 + 1.5 * value_noise(x * 3, y * 3, 13u);
    // The layout gives an empty farm the size of at least one module, so without this return its
    // tables would still cast shadows and show gaps.
    if (f.tables == 0 || f.rows == 0 || f.cols == 0) return t;
    // Measured from the field's north-west corner, with ly growing southwards, as the tables are
    // numbered.
    const double lx = x - f.x0, ly = f.ytop - y;
    if (lx < -1.0 || ly < -2.0) return t;
    // Each grid cell starts 1 m west and 2 m north of its table, so that the shadow strip north of
    // a table falls into that table's own cell. With a 10.18 m table and a 2.4 m path, lx = 12
    // gives 13 / 12.58, column 1, although that table only begins at 12.58.
    const int tc = static_cast<int>(std::floor((lx + 1.0) / (f.table_w + f.gap_x)));
    const int tr = static_cast<int>(std::floor((ly + 2.0) / f.pitch));
    if (tc < 0 || tc >= f.across || tr < 0 || tr >= f.down) return t;
    const int table = tr * f.across + tc;
    // The last row of the grid may be partly filled: seven tables laid four across leave the
    // eighth place empty.
    if (table >= f.tables) return t;
    const double tx = f.table_x(table), ty = f.table_y(table);
    const double ix = x - tx, iy = y - ty;
    // Shadow cast north of the table by the late-morning sun.
    if (ix > -0.5 && ix < f.table_w - 0.5 && iy > f.table_depth && iy < f.table_depth + 0.9)
        t -= 2.5 * smoothstep(f.table_depth + 0.9, f.table_depth + 0.6, iy);
    if (ix < 0 || ix >= f.table_w || iy < 0 || iy >= f.table_depth) return t;
    const int c = static_cast<int>(std::floor(ix / (f.mw + f.gap)));
    const double cu = ix - c * (f.mw + f.gap);
    // Plan depth is converted to distance along the slope and then counted from the upper edge,
    // the way rows and v run. For a table of two rows (3.42 m) and iy = 1.0, the slope distance is
    // 1.10 and ds is 2.32, so r = 1 and cv is about 0.60: the second row, a third of the way down.
    const double ds = f.table_len - iy / std::cos(f.tilt);
    const int r = static_cast<int>(std::floor(ds / (f.ml + f.gap)));
    const double cv = ds - r * (f.ml + f.gap);
    if (cu >= f.mw || cv >= f.ml) return f.ambient - 5.0;  // gap between modules: shade below
    const Panel* p = f.panel_at(table, r + 1, c + 1);
    if (!p) return t;
    const double u = cu / f.mw, v = cv / f.ml;
    // The outputs are written only for a point on a module; hu and hv otherwise keep the caller's
    // values. The pointer refers into f.panels and lasts only as long as that vector is unchanged.
    if (hit) *hit = p;
    if (hu) *hu = u;
    if (hv) *hv = v;
    return module_temperature(*p, u, v);
}

}  // namespace

// Works backwards from each pixel to a plan point with from_map. That is the inverse of to_map,
// which gives the panels their poly2d corners, so the outlines and the picture agree only while
// both use the same scale, rotation and centre.
QImage render_map(const Farm& f) {
    QImage img(f.map_w, f.map_h, QImage::Format_RGB32);
    const double range = f.map_hi - f.map_lo;
    const int ss = f.scale >= 8 ? 2 : 1;  // supersampling for smooth module edges
    for (int py = 0; py < f.map_h; ++py) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(py));
        for (int px = 0; px < f.map_w; ++px) {
            int r = 0, g = 0, b = 0;
            for (int sy = 0; sy < ss; ++sy) {
                for (int sx = 0; sx < ss; ++sx) {
                    double x, y;
                    // Samples sit at the centres of equal sub-squares: 0.25 and 0.75 with two per
                    // side, 0.5 with one. The colours are averaged, not the temperatures.
                    f.from_map(px + (sx + 0.5) / ss, py + (sy + 0.5) / ss, x, y);
                    const QRgb c = iron((farm_temperature(f, x, y) - f.map_lo) / range);
                    r += qRed(c);
                    g += qGreen(c);
                    b += qBlue(c);
                }
            }
            const int n = ss * ss;
            line[px] = qRgb(r / n, g / n, b / n);
        }
    }
    return img;
}

// An annotated source thermogram: a drone frame around the panel, the panel
// outlined, its hottest and coolest points marked.
QImage render_source(const Farm& f, const Panel& target) {
    // At 120 pixels per metre the frame covers about 5.3 by 4 m, which holds a whole module even
    // at the largest shift and turn drawn below.
    const int W = 640, H = 480;
    QImage img(W, H, QImage::Format_RGB32);
    const double k = 120.0;  // pixels per metre
    // Seeded from the panel, so the same panel gets the same camera pose each time. The order of
    // the draws (yaw, x, y) is part of that result.
    Rng rng(target.noise_seed);
    const double yaw = rng.uniform(-9, 9) * kPi / 180.0;
    const double cx = target.centre.x + rng.uniform(-0.4, 0.4), cy = target.centre.y + rng.uniform(-0.3, 0.3);
    const double cs = std::cos(yaw), sn = std::sin(yaw);
    auto to_plan = [&](double px, double py, double& x, double& y) {
        const double dx = (px - W / 2.0) / k, dy = -(py - H / 2.0) / k;
        x = cx + dx * cs - dy * sn;
        y = cy + dx * sn + dy * cs;
    };
    // The exact inverse of to_plan, including the flipped y axis; change both together or the
    // outline drifts off the module it surrounds.
    auto to_px = [&](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        return QPointF(W / 2.0 + k * (dx * cs + dy * sn), H / 2.0 - k * (-dx * sn + dy * cs));
    };
    // Automatic range of the camera over the frame.
    std::vector<double> temps(static_cast<size_t>(W) * H);
    double lo = 1e9, hi = -1e9;
    QPointF hot, cold;
    double hot_t = -1e9, cold_t = 1e9;
    for (int py = 0; py < H; ++py) {
        for (int px = 0; px < W; ++px) {
            double x, y, u = 0, v = 0;
            to_plan(px + 0.5, py + 0.5, x, y);
            const Panel* hit = nullptr;
            const double t = farm_temperature(f, x, y, &hit, &u, &v);
            temps[static_cast<size_t>(py) * W + px] = t;
            lo = std::min(lo, t);
            hi = std::max(hi, t);
            const bool inside = u > kFrameU && u < 1 - kFrameU && v > kFrameV && v < 1 - kFrameV;
            // Compares addresses, so target must be an element of f.panels; a copy would match no
            // pixel and get no markers. The frame is left out because it is modelled cooler than
            // the cells and would attract the cold marker.
            if (hit == &target && inside) {
                if (t > hot_t) {
                    hot_t = t;
                    hot = QPointF(px + 0.5, py + 0.5);
                }
                if (t < cold_t) {
                    cold_t = t;
                    cold = QPointF(px + 0.5, py + 0.5);
                }
            }
        }
    }
    // Rounding outwards to whole degrees with half a degree of headroom keeps hi above lo, so the
    // division below is never by zero. A frame from 19.3 to 44.7 is shown as 19 to 46.
    lo = std::floor(lo);
    hi = std::ceil(hi + 0.5);
    for (int py = 0; py < H; ++py) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(py));
        for (int px = 0; px < W; ++px) line[px] = iron((temps[static_cast<size_t>(py) * W + px] - lo) / (hi - lo));
    }

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF outline;
    for (const Vec3& c : target.surface) outline << to_px(c.x, c.y);
    p.setPen(QPen(QColor(20, 213, 110), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(outline);
    // A panel marked as not measured keeps its outline but gets no markers or readings; hot_t is
    // still at its start value if no pixel fell on the target.
    if (target.measured && hot_t > -1e8) {
        auto marker = [&](QPointF at, const QColor& colour) {
            p.setPen(QPen(QColor(0, 0, 0, 160), 4));
            p.drawEllipse(at, 7, 7);
            p.setPen(QPen(colour, 2));
            p.drawEllipse(at, 7, 7);
            p.drawLine(at + QPointF(-13, 0), at + QPointF(-4, 0));
            p.drawLine(at + QPointF(4, 0), at + QPointF(13, 0));
            p.drawLine(at + QPointF(0, -13), at + QPointF(0, -4));
            p.drawLine(at + QPointF(0, 4), at + QPointF(0, 13));
        };
        marker(hot, QColor(255, 60, 50));
        marker(cold, QColor(70, 200, 255));
        p.setRenderHint(QPainter::Antialiasing, false);
        // The readings are the panel's stored, rounded statistics, not the extremes found in this
        // frame, so they may differ slightly from the marked pixels.
        const std::string tmax = "Tmax " + dot1(target.tmax) + "*C", tmin = "Tmin " + dot1(target.tmin) + "*C";
        auto place = [&](QPointF at, const std::string& s, const QColor& colour) {
            int x = static_cast<int>(at.x()) + 16, y = static_cast<int>(at.y()) - 30;
            const int w = text_width(s, 2) + 10;
            // Labels go to the right of the marker unless they would run into the scale strip, and
            // then flip to the left. With a marker at x = 450 and a label 140 wide, 466 + 140
            // exceeds 530, so the label starts at 294.
            if (x + w > W - 110) x = static_cast<int>(at.x()) - 16 - w;
            y = std::clamp(y, 4, H - 26);
            draw_tag(p, x, y, s, colour);
        };
        place(hot, tmax, QColor(255, 120, 100));
        place(cold, tmin, QColor(120, 215, 255));
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(W - 106, 0, 106, H, QColor(8, 14, 20, 170));
    draw_scale_bar(p, W - 100, 30, 14, H - 60, lo, hi);
    // Painting ends while the image is still a local; the painter's destructor would run only
    // after the return value is made.
    p.end();
    return img;
}

// The region of interest, rectified: the module's length runs left to right.
QImage render_roi(const Panel& target, double& lo, double& hi) {
    // lo and hi are pure outputs: whatever they held is overwritten, and they come back as the
    // rounded display range, not the raw extremes.
    const int W = 640, H = 360;
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(QColor(12, 21, 29));
    const int ax = 14, ay = 14, aw = 500, ah = H - 28;
    std::vector<double> temps(static_cast<size_t>(aw) * ah);
    lo = 1e9;
    hi = -1e9;
    for (int j = 0; j < ah; ++j) {
        const double u = kFrameU + (1 - 2 * kFrameU) * (j + 0.5) / ah;
        for (int i = 0; i < aw; ++i) {
            const double v = 1 - kFrameV - (1 - 2 * kFrameV) * (i + 0.5) / aw;  // lower edge at the left
            const double t = module_temperature(target, u, v);
            temps[static_cast<size_t>(j) * aw + i] = t;
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
    }
    lo = std::floor(lo);
    hi = std::ceil(hi);
    // A span of at least 4 degrees keeps the faint noise of an even module from filling the whole
    // palette, and keeps the divisor above zero. Readings from 38.2 to 40.9 round to 38 and 41 and
    // are widened to 42.
    if (hi - lo < 4) hi = lo + 4;
    for (int j = 0; j < ah; ++j) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(ay + j));
        for (int i = 0; i < aw; ++i) line[ax + i] = iron((temps[static_cast<size_t>(j) * aw + i] - lo) / (hi - lo));
    }
    QPainter p(&img);
    p.setPen(QPen(QColor(45, 64, 80), 1));
    p.drawRect(ax - 1, ay - 1, aw + 1, ah + 1);
    draw_scale_bar(p, ax + aw + 18, ay, 16, ah, lo, hi);
    p.end();
    return img;
}

// Counts 72 by 120 samples of the analysis region into 60 bins. hi must be greater than lo, as the
// range is a divisor throughout.
QImage render_histogram(const Panel& target, double lo, double hi) {
    const int W = 640, H = 240;
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(QColor(12, 21, 29));
    const int bins = 60;
    std::vector<int> counts(bins, 0);
    for (int j = 0; j < 120; ++j) {
        const double v = kFrameV + (1 - 2 * kFrameV) * (j + 0.5) / 120;
        for (int i = 0; i < 72; ++i) {
            const double u = kFrameU + (1 - 2 * kFrameU) * (i + 0.5) / 72;
            const double t = module_temperature(target, u, v);
            // With a range of 36 to 48, a sample of 41.1 lands in bin 25. Clamping puts t = hi,
            // and anything outside the range, into the end bins instead of past the vector.
            const int b = std::clamp(static_cast<int>((t - lo) / (hi - lo) * bins), 0, bins - 1);
            ++counts[static_cast<size_t>(b)];
        }
    }
    const int peak = std::max(1, *std::max_element(counts.begin(), counts.end()));
    const int ax = 46, ay = 14, aw = W - 70, ah = H - 50;
    QPainter p(&img);
    p.setPen(QPen(QColor(40, 58, 72), 1));
    for (int g = 1; g <= 4; ++g) p.drawLine(ax, ay + ah - ah * g / 4, ax + aw, ay + ah - ah * g / 4);
    const double bw = static_cast<double>(aw) / bins;
    for (int b = 0; b < bins; ++b) {
        const int n = counts[static_cast<size_t>(b)];
        if (!n) continue;
        // Square-root heights keep the small hot tail visible.
        const int h = std::max(2, static_cast<int>(std::sqrt(static_cast<double>(n) / peak) * ah));
        // Heights follow the square root of the count with a floor of 2 pixels: a bin holding a
        // hundredth of the peak is about 19 of 190 pixels high rather than 2.
        const QRectF bar(ax + b * bw + 1, ay + ah - h, bw - 2, h);
        // Colours start at 0.18 of the palette because its darkest part would vanish against the
        // background; they therefore do not match the scale bar exactly at the cold end.
        p.fillRect(bar, QColor(iron(0.18 + 0.82 * (b + 0.5) / bins)));
    }
    p.setPen(QPen(QColor(150, 170, 184), 1));
    p.drawLine(ax, ay + ah, ax + aw, ay + ah);
    p.drawLine(ax, ay, ax, ay + ah);
    // Reference temperature.
    if (target.ref > lo && target.ref < hi) {
        // Uses the same linear mapping as the bins, so the line stands at its true place among the
        // bars.
        const int x = ax + static_cast<int>((target.ref - lo) / (hi - lo) * aw);
        QPen dash(QColor(235, 240, 245), 1, Qt::DashLine);
        p.setPen(dash);
        p.drawLine(x, ay, x, ay + ah);
        draw_text(p, x + 4, ay + 2, "Tref", 2, QColor(235, 240, 245));
    }
    const std::string l = dot1(lo) + "*C", r = dot1(hi) + "*C";
    draw_text(p, ax, ay + ah + 10, l, 2, QColor(200, 212, 220));
    draw_text(p, ax + aw - text_width(r, 2), ay + ah + 10, r, 2, QColor(200, 212, 220));
    const std::string mid = dot1((lo + hi) / 2);
    draw_text(p, ax + aw / 2 - text_width(mid, 2) / 2, ay + ah + 10, mid, 2, QColor(150, 170, 184));
    p.end();
    return img;
}

// Drawn on a transparent ground, which survives encoding only in a format with an alpha channel.
QImage render_logo() {
    QImage img(320, 96, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF sun(48, 46);
    p.setPen(QPen(QColor(229, 138, 36), 5, Qt::SolidLine, Qt::RoundCap));
    // Twelve rays 30 degrees apart, from 28 to 40 pixels out, leaving a gap around the disc of
    // radius 21.
    for (int i = 0; i < 12; ++i) {
        const double a = i * kPi / 6;
        p.drawLine(sun + QPointF(std::cos(a) * 28, std::sin(a) * 28),
                   sun + QPointF(std::cos(a) * 40, std::sin(a) * 40));
    }
    QRadialGradient g(sun, 22);
    g.setColorAt(0, QColor(255, 214, 90));
    g.setColorAt(1, QColor(229, 138, 36));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(sun, 21, 21);
    // A tilted array of modules.
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 6; ++c) {
            // Modules are 30 wide at a step of 34, leaving gaps of 4. The second row's shift of 10
            // roughly continues the slant of each module, 8 across for 26 down, so the columns
            // read as one tilted plane.
            const double x = 104 + c * 34 + r * 10, y = 22 + r * 30;
            QPolygonF q;
            q << QPointF(x, y) << QPointF(x + 30, y) << QPointF(x + 38, y + 26) << QPointF(x + 8, y + 26);
            p.setBrush(QColor(24, 52, 102));
            p.setPen(QPen(QColor(150, 182, 214), 1.5));
            p.drawPolygon(q);
        }
    }
    p.end();
    return img;
}

}  // namespace heliodex::tools::sample
