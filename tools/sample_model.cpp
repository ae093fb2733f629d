/*
 * Builds the farm's mesh and the two JPEG textures it refers to. build_model fills one MeshBuilder
 * with the ground grid, then the modules, then the posts, and turns it into PLY data at the end.
 * Ground faces use texture 0 and all others texture 1, so the order of the names given to the PLY
 * header has to match. ground_texture is painted over the same rectangle that the grid covers,
 * which keeps gravel and shade in line with the tables.
 */
#include "sample_model.h"

#include "sample_images.h"
#include "sample_ply.h"
#include "sample_random.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace heliodex::tools::sample {
namespace {

// Paints the rectangle from its south-west corner (gx0, gy0), gw wide and gd deep, in the farm's
// metres. Each pixel is sampled at its centre, hence the 0.5 added to px and py.
QImage ground_texture(const Farm& f, double gx0, double gy0, double gw, double gd) {
    const int N = 1024;
    QImage img(N, N, QImage::Format_RGB32);
    for (int py = 0; py < N; ++py) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(py));
        const double y = gy0 + gd * (1.0 - (py + 0.5) / N);  // north at the top of the image
        for (int px = 0; px < N; ++px) {
            const double x = gx0 + gw * (px + 0.5) / N;
            const double n1 = fbm(x * 0.08, y * 0.08, 21u), n2 = value_noise(x * 3.1, y * 3.1, 22u);
            const double n3 = hash01(px, py, 23u);
            double r = 70 + 40 * n1 + 18 * n2 + 14 * n3, g = 100 + 45 * n1 + 16 * n2 + 16 * n3,
                   b = 45 + 20 * n1 + 10 * n3;
            // The gravel is an L of two strips 2.5 m wide, one 5 m west of the farm and one 5 m
            // south. Both conditions include the corner where the strips meet, so it has no gap.
            const double west = f.x0 - 5.0, south = f.ytop - f.farm_d - 5.0;
            if ((x > west - 2.5 && x < west && y > south - 2.5) || (y > south - 2.5 && y < south && x > west - 2.5)) {
                const double gr = 150 + 40 * n2 + 30 * n3;  // gravel
                r = gr;
                g = gr * 0.95;
                b = gr * 0.85;
            }
            // Shade under and north of the tables.
            const double lx = x - f.x0, ly = f.ytop - y;
            // lx runs east and ly south from the farm's north-west corner. Both are shifted before
            // the division so that shade spilling past the first tables still falls in cell 0: at
            // lx = -0.4 the column is floor(0.6 / width) = 0, where the plain value would give -1.
            if (f.tables > 0 && lx >= -1.0 && ly >= -2.0) {
                const int tc = static_cast<int>(std::floor((lx + 1.0) / (f.table_w + f.gap_x)));
                const int tr = static_cast<int>(std::floor((ly + 2.0) / f.pitch));
                const int t = tr * f.across + tc;
                // Tables are numbered row by row, and the last row may be only partly filled, so t
                // is checked as well as the row and column.
                if (tc >= 0 && tc < f.across && tr >= 0 && tr < f.down && t < f.tables) {
                    const double ix = x - f.table_x(t), iy = y - f.table_y(t);
                    // The shade reaches 0.5 m west of the table and 0.9 m north of it.
                    if (ix > -0.5 && ix < f.table_w && iy > 0 && iy < f.table_depth + 0.9) {
                        r *= 0.5;
                        g *= 0.55;
                        b *= 0.55;
                    }
                }
            }
            line[px] = qRgb(std::clamp(static_cast<int>(r), 0, 255), std::clamp(static_cast<int>(g), 0, 255),
                            std::clamp(static_cast<int>(b), 0, 255));
        }
    }
    return img;
}

// One module face: aluminium frame, 6 × 10 dark blue cells with busbars.
QImage module_texture() {
    const int W = 384, H = 640, frame = 10;
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(QColor(186, 192, 198));
    QPainter p(&img);
    // With 6 × 10 cells in a 384 × 640 image, a cell is 364 / 6, about 60.7, by 620 / 10 = 62
    // pixels.
    const double cw = (W - 2.0 * frame) / kCellsAcross, ch = (H - 2.0 * frame) / kCellsAlong;
    p.fillRect(frame, frame, W - 2 * frame, H - 2 * frame, QColor(196, 204, 216));  // backsheet between cells
    for (int j = 0; j < kCellsAlong; ++j) {
        for (int i = 0; i < kCellsAcross; ++i) {
            // An inset of 1.5 pixels on each side leaves 3 pixels of backsheet between
            // neighbouring cells.
            const QRectF cell(frame + i * cw + 1.5, frame + j * ch + 1.5, cw - 3, ch - 3);
            const double shade = 0.85 + 0.3 * hash01(i, j, 31u);
            p.fillRect(
                cell, QColor(static_cast<int>(16 * shade), static_cast<int>(30 * shade), static_cast<int>(72 * shade)));
            p.setPen(QPen(QColor(120, 130, 150), 1));
            for (int b = 1; b <= 3; ++b) {
                const double x = cell.left() + cell.width() * b / 4.0;
                p.drawLine(QPointF(x, cell.top()), QPointF(x, cell.bottom()));
            }
        }
    }
    // Sky reflection across the glass.
    QLinearGradient sheen(0, 0, W, H);
    // The gradient runs corner to corner: the white rises to an opacity of 26 out of 255 just
    // before the middle, then fades out by 0.55.
    sheen.setColorAt(0.0, QColor(255, 255, 255, 0));
    sheen.setColorAt(0.45, QColor(255, 255, 255, 26));
    sheen.setColorAt(0.55, QColor(255, 255, 255, 0));
    p.fillRect(frame, frame, W - 2 * frame, H - 2 * frame, sheen);
    // Painting is finished before the image is handed to the caller.
    p.end();
    return img;
}

}  // namespace

Model build_model(const Farm& f) {
    MeshBuilder m;
    using Uv = MeshBuilder::Uv;
    // Wide enough for the gravel, whose outer edge lies 5 + 2.5 = 7.5 m from the farm.
    const double margin = 12.0;
    const double gx0 = f.x0 - margin, gy0 = f.ytop - f.farm_d - margin;
    const double gw = f.farm_w + 2 * margin, gd = f.farm_d + 2 * margin;

    // Ground: a flat grid, texture 0.
    const int G = 16;
    // Holds 17 × 17 vertex indices, row by row from the south-west, so neighbouring quads share
    // their corners.
    std::vector<uint32_t> grid;
    for (int j = 0; j <= G; ++j) {
        for (int i = 0; i <= G; ++i) {
            const double x = gx0 + gw * i / G, y = gy0 + gd * j / G;
            // The same noise, scale and seed as in ground_texture, so the vertex colours have
            // their light and dark patches where the texture has them.
            const double n = fbm(x * 0.08, y * 0.08, 21u);
            grid.push_back(m.vertex({x, y, 0.0}, static_cast<int>(75 + 40 * n), static_cast<int>(105 + 45 * n),
                                    static_cast<int>(50 + 20 * n)));
        }
    }
    for (int j = 0; j < G; ++j) {
        for (int i = 0; i < G; ++i) {
            const auto at = [&](int a, int b) { return grid[static_cast<size_t>(b) * (G + 1) + a]; };
            // v grows northwards while image rows run south from the north edge, so v = 1 stands
            // for the top row of the image.
            const Uv a{static_cast<float>(i) / G, static_cast<float>(j) / G};
            const Uv b{static_cast<float>(i + 1) / G, static_cast<float>(j) / G};
            const Uv c{static_cast<float>(i + 1) / G, static_cast<float>(j + 1) / G};
            const Uv d{static_cast<float>(i) / G, static_cast<float>(j + 1) / G};
            m.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), a, b, c, d, 0);
        }
    }

    // Modules: texture 1. The upper face takes the whole image; sides, the
    // underside and the posts take a patch of the aluminium frame.
    const Uv metal{0.012f, 0.012f};
    // A slab costs 8 vertices and 12 triangles, a bare upper face 4 and 2, so larger farms get the
    // faces alone.
    const bool slabs = f.panels.size() <= 20000;
    const Vec3 n = f.normal();
    for (const Panel& p : f.panels) {
        // Upper face, counter-clockwise from above: SW, SE, NE, NW.
        const Vec3& nw = p.surface[0];
        const Vec3& ne = p.surface[1];
        const Vec3& se = p.surface[2];
        const Vec3& sw = p.surface[3];
        const uint32_t t_sw = m.vertex(sw, 22, 36, 82), t_se = m.vertex(se, 22, 36, 82);
        const uint32_t t_ne = m.vertex(ne, 22, 36, 82), t_nw = m.vertex(nw, 22, 36, 82);
        m.quad(t_sw, t_se, t_ne, t_nw, {0, 0}, {1, 0}, {1, 1}, {0, 1}, 1);
        if (!slabs) continue;
        // Offset along the normal rather than straight down, so the slab keeps its thickness at
        // any tilt.
        const Vec3 down = n * (-f.thickness);
        const uint32_t b_sw = m.vertex(sw + down, 170, 176, 182), b_se = m.vertex(se + down, 170, 176, 182);
        const uint32_t b_ne = m.vertex(ne + down, 170, 176, 182), b_nw = m.vertex(nw + down, 170, 176, 182);
        // Wound the opposite way to the upper face, so that its front looks down.
        m.quad(b_sw, b_nw, b_ne, b_se, metal, metal, metal, metal, 1);  // underside
        // The sides reuse the upper face's vertices; this works because texture coordinates are
        // stored per face, not per vertex.
        m.quad(b_sw, b_se, t_se, t_sw, metal, metal, metal, metal, 1);  // south edge
        m.quad(b_se, b_ne, t_ne, t_se, metal, metal, metal, metal, 1);  // east edge
        m.quad(b_ne, b_nw, t_nw, t_ne, metal, metal, metal, metal, 1);  // north edge
        m.quad(b_nw, b_sw, t_sw, t_nw, metal, metal, metal, metal, 1);  // west edge
    }

    // Posts under each table, front and back, about every 3 m.
    if (f.rows > 0 && f.cols > 0) {
        const double hw = 0.05;
        // A 12 m table gets 4 spans and so 5 posts along each edge. The minimum of 1 keeps the
        // division by spans valid for short tables.
        const int spans = std::max(1, static_cast<int>(std::round(f.table_w / 3.0)));
        for (int t = 0; t < f.tables; ++t) {
            const double tx = f.table_x(t), ty = f.table_y(t);
            for (int k = 0; k <= spans; ++k) {
                const double x = tx + 0.3 + (f.table_w - 0.6) * k / spans;
                // s is measured up the slope of the table, so its position on the ground is
                // shortened by the cosine of the tilt.
                for (const double s : {0.35, f.table_len - 0.35}) {
                    const double y = ty + s * std::cos(f.tilt);
                    // Stops the post below the module plane by the slab's thickness and 2 cm more.
                    const double top = f.plane_z(s) - f.thickness - 0.02;
                    const uint32_t a = m.vertex({x - hw, y - hw, 0}, 120, 124, 128);
                    const uint32_t b = m.vertex({x + hw, y - hw, 0}, 120, 124, 128);
                    const uint32_t c = m.vertex({x + hw, y + hw, 0}, 120, 124, 128);
                    const uint32_t d = m.vertex({x - hw, y + hw, 0}, 120, 124, 128);
                    const uint32_t e = m.vertex({x - hw, y - hw, top}, 140, 144, 148);
                    const uint32_t g = m.vertex({x + hw, y - hw, top}, 140, 144, 148);
                    const uint32_t h = m.vertex({x + hw, y + hw, top}, 140, 144, 148);
                    const uint32_t i = m.vertex({x - hw, y + hw, top}, 140, 144, 148);
                    // Only the four sides are built, as the ends of a post face the ground and the
                    // modules.
                    m.quad(a, b, g, e, metal, metal, metal, metal, 1);
                    m.quad(b, c, h, g, metal, metal, metal, metal, 1);
                    m.quad(c, d, i, h, metal, metal, metal, metal, 1);
                    m.quad(d, a, e, i, metal, metal, metal, metal, 1);
                }
            }
        }
    }

    Model model;
    // Position in this list is the texture number. write_sample_package stores the images under
    // these same names beside the PLY file.
    model.ply = m.ply({"farm_0_0.jpg", "farm_0_1.jpg"});
    model.ground_jpg = encode(ground_texture(f, gx0, gy0, gw, gd), "JPG", 85);
    model.module_jpg = encode(module_texture(), "JPG", 90);
    return model;
}

}  // namespace heliodex::tools::sample
