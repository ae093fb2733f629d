// The sample farm: its layout, its modules, their defects and temperatures,
// all drawn from the options and the seed.
#pragma once

#include "sample_package.h"
#include "sample_random.h"

#include <QPointF>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace heliodex::tools::sample {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator*(Vec3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }

enum class Defect { None, HotSpot, Crack, Diode, Soiling, Mechanical };

const char* defect_name(Defect d);

constexpr int kCellsAcross = 6;  // cells across a module (u)
constexpr int kCellsAlong = 10;  // cells along a module (v)
// Frame margins of a module, as fractions of its width and length; the
// analysis region leaves them out.
constexpr double kFrameU = 0.03;
constexpr double kFrameV = 0.018;

struct Panel {
    int table = 0;  // 0-based
    int row = 1;    // 1-based, row 1 is the upper (north) edge of the table
    int col = 1;    // 1-based, west to east
    std::string id, table_id;
    Defect defect = Defect::None;
    // Thermal model of the module surface.
    double base = 40;  // typical cell temperature
    double ref = 40;   // reference temperature of its table
    double amp = 0;    // defect amplitude
    double hu = 0.5, hv = 0.5, radius = 0.04;
    int cell_u = 0, cell_v = 0, substring = 0;
    uint32_t noise_seed = 0;
    // Results.
    bool measured = true;
    double tmin = 0, tavg = 0, tmax = 0, dneighbor = 0;
    std::string priority = "P0", service = "SPRAWNY", status, comment;
    bool has_media = false;
    bool repaired = false;  // a defect of the earlier inspection, mended since
    // Geometry: corners of the module's upper surface, in the order
    // north-west, north-east, south-east, south-west (on the map: top-left,
    // top-right, bottom-right, bottom-left).
    std::array<Vec3, 4> surface;
    std::array<QPointF, 4> poly2d;
    std::array<Vec3, 4> poly3d;
    Vec3 centre;
};

struct Farm {
    SampleOptions opt;
    int tables = 0, rows = 1, cols = 1;
    // Module and table geometry (metres).
    double mw = 1.0, ml = 1.7, gap = 0.02, thickness = 0.04, h0 = 0.75;
    double tilt = 25.0 * kPi / 180.0;
    double table_w = 0, table_len = 0, table_depth = 0, gap_x = 2.4, pitch = 0;
    int across = 1, down = 1;
    double farm_w = 0, farm_d = 0;  // extents of the module field
    double x0 = 0, ytop = 0;        // west edge and north edge of the module field
    double ambient = 24;
    // Map image.
    int map_w = 1600, map_h = 1000;
    double scale = 40;  // pixels per metre
    double rot = 0;     // rotation of the map against north, radians
    double map_cx = 800, map_cy = 500;
    double map_lo = 16, map_hi = 74;  // palette range of the map
    std::vector<Panel> panels;
    bool media = false;

    QPointF to_map(double x, double y) const {
        const double c = std::cos(rot), s = std::sin(rot);
        return {map_cx + scale * (x * c - y * s), map_cy - scale * (x * s + y * c)};
    }
    void from_map(double px, double py, double& x, double& y) const {
        const double c = std::cos(rot), s = std::sin(rot);
        const double xr = (px - map_cx) / scale, yr = -(py - map_cy) / scale;
        x = xr * c + yr * s;
        y = -xr * s + yr * c;
    }
    // South-west corner of a table's footprint.
    double table_x(int t) const { return x0 + (t % across) * (table_w + gap_x); }
    double table_y(int t) const {
        const int row = t / across;
        return ytop - row * pitch - table_depth;
    }
    double plane_z(double slope) const { return h0 + slope * std::sin(tilt); }
    Vec3 normal() const { return {0, -std::sin(tilt), std::cos(tilt)}; }
    const Panel* panel_at(int t, int r, int c) const {
        if (t < 0 || t >= tables || r < 1 || r > rows || c < 1 || c > cols) return nullptr;
        return &panels[(static_cast<size_t>(t) * rows + (r - 1)) * cols + (c - 1)];
    }
};

// Temperature of a module at (u, v): u across the width from the west edge,
// v along the slope from the upper edge, both 0..1.
double module_temperature(const Panel& p, double u, double v);

// The farm of the options: layout, defects (aged for a follow-up or a step
// of a series), geometry, temperatures, priorities and texts.
Farm build_farm(const SampleOptions& opt);

// Counts in the manifest's defect count: a defect, or a service state that
// is not settled.
bool is_defective(const Panel& p);

// The entry name of one of a panel's analysis images.
std::string media_path(const Panel& p, const char* name);

}  // namespace heliodex::tools::sample
