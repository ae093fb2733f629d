#include "sample_package.h"
#include "sample_series.h"

#include "package_builder.h"

#include <QBuffer>
#include <QColor>
#include <QDate>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace heliodex::tools {
namespace {

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Deterministic random numbers. The standard distributions differ between
// library implementations, so everything is derived from splitmix64 here.

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform(double a, double b) { return a + (b - a) * uniform(); }
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
    bool chance(double p) { return uniform() < p; }
    double normal() {
        const double u1 = std::max(uniform(), 1e-12);
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
    }

private:
    uint64_t state_;
};

uint32_t hash2(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(y) * 0xC2B2AE35u;
    h *= 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x165667B1u;
    h ^= h >> 13;
    return h;
}

double hash01(int32_t x, int32_t y, uint32_t seed) { return (hash2(x, y, seed) >> 8) * (1.0 / 16777216.0); }

// Smooth value noise in 0..1.
double value_noise(double x, double y, uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3.0 - 2.0 * tx);
    ty = ty * ty * (3.0 - 2.0 * ty);
    const double a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    const double c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

double fbm(double x, double y, uint32_t seed, int octaves = 3) {
    double sum = 0, amp = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * value_noise(x, y, seed + static_cast<uint32_t>(i) * 101u);
        norm += amp;
        x *= 2.03;
        y *= 2.03;
        amp *= 0.5;
    }
    return sum / norm;
}

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
double smoothstep(double e0, double e1, double x) {
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
double round1(double v) { return std::round(v * 10.0) / 10.0; }

// ---------------------------------------------------------------------------
// A small JSON writer that keeps member order and writes numbers the same way
// whatever the process locale is.

class JsonWriter {
public:
    // `dense` leaves out the blanks after commas and colons.
    explicit JsonWriter(std::string& out, bool dense = false) : out_(out), dense_(dense) {}

    void begin_object(bool compact = false) { open('{', '}', compact); }
    void begin_array(bool compact = false) { open('[', ']', compact); }
    void end() {
        const Frame f = stack_.back();
        stack_.pop_back();
        if (!f.empty && !f.compact) newline();
        out_ += f.close;
    }
    JsonWriter& key(std::string_view k) {
        before_value();
        quote(k);
        out_ += dense_ ? ":" : ": ";
        after_key_ = true;
        return *this;
    }
    void str(std::string_view s) {
        before_value();
        quote(s);
    }
    void num(double v, int decimals) {
        before_value();
        if (!std::isfinite(v)) {
            out_ += "null";
            return;
        }
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        std::string text(buf, res.ptr);
        if (text.find('.') != std::string::npos) {
            while (text.size() > 2 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
        }
        if (text == "-0" || text == "-0.0") text.erase(0, 1);
        out_ += text;
    }
    void integer(long long v) {
        before_value();
        out_ += std::to_string(v);
    }
    void boolean(bool v) {
        before_value();
        out_ += v ? "true" : "false";
    }
    void null() {
        before_value();
        out_ += "null";
    }
    // Convenience: key and value in one call.
    void kv(std::string_view k, std::string_view v) { key(k).str(v); }
    void kv(std::string_view k, const char* v) { key(k).str(v); }
    void kv(std::string_view k, const std::string& v) { key(k).str(v); }
    void kv_int(std::string_view k, long long v) { key(k).integer(v); }
    void kv_num(std::string_view k, double v, int decimals) { key(k).num(v, decimals); }

private:
    struct Frame {
        char close;
        bool compact;
        bool empty;
    };
    void open(char c, char close, bool compact) {
        before_value();
        out_ += c;
        const bool parent_compact = !stack_.empty() && stack_.back().compact;
        stack_.push_back({close, compact || parent_compact, true});
    }
    void newline() {
        out_ += '\n';
        out_.append(stack_.size() * 2, ' ');
    }
    void before_value() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (stack_.empty()) return;
        Frame& f = stack_.back();
        if (!f.empty) out_ += f.compact && !dense_ ? ", " : ",";
        if (!f.compact) newline();
        f.empty = false;
    }
    void quote(std::string_view s) {
        out_ += '"';
        for (const char ch : s) {
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out_ += buf;
                } else {
                    out_ += ch;
                }
            }
        }
        out_ += '"';
    }

    std::string& out_;
    bool dense_ = false;
    std::vector<Frame> stack_;
    bool after_key_ = false;
};

// Polish number text: one decimal, comma as the decimal separator.
std::string pl1(double v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, round1(v), std::chars_format::fixed, 1);
    std::string s(buf, res.ptr);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}
// One decimal with a dot, for the texts drawn into images.
std::string dot1(double v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, round1(v), std::chars_format::fixed, 1);
    return std::string(buf, res.ptr);
}

// ---------------------------------------------------------------------------
// The farm: layout, panels and their temperatures.

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(Vec3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }

enum class Defect { None, HotSpot, Crack, Diode, Soiling, Mechanical };

const char* defect_name(Defect d) {
    switch (d) {
    case Defect::None: return "BRAK DEFEKTU";
    case Defect::HotSpot: return "Hot-spot";
    case Defect::Crack: return "Pęknięcie ogniwa";
    case Defect::Diode: return "Dioda bypass";
    case Defect::Soiling: return "Zabrudzenie";
    case Defect::Mechanical: return "Uszkodzenie mechaniczne";
    }
    return "BRAK DEFEKTU";
}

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
double module_temperature(const Panel& p, double u, double v) {
    double t = p.base;
    if (u < kFrameU || u > 1 - kFrameU || v < kFrameV || v > 1 - kFrameV) return p.base - 1.6;
    const double cu = (u - kFrameU) / (1 - 2 * kFrameU) * kCellsAcross;
    const double cv = (v - kFrameV) / (1 - 2 * kFrameV) * kCellsAlong;
    const double gu = cu - std::floor(cu), gv = cv - std::floor(cv);
    if (gu < 0.035 || gu > 0.965 || gv < 0.03 || gv > 0.97) t -= 0.6;
    t += 0.9 * (1 - v);  // warmer towards the upper edge
    // The junction box on the back shows through near the upper edge.
    const double jb = ((u - 0.5) / 0.11) * ((u - 0.5) / 0.11) + ((v - 0.07) / 0.045) * ((v - 0.07) / 0.045);
    t += 1.0 * std::exp(-jb);
    t += 0.5 * (value_noise(u * 9, v * 15, p.noise_seed) - 0.5);

    const double du = (u - p.hu) * 1.0, dv = (v - p.hv) * 1.7;  // metres
    const double d2 = du * du + dv * dv;
    switch (p.defect) {
    case Defect::None: break;
    case Defect::HotSpot: {
        const double r2 = p.radius * p.radius;
        t += p.amp * std::exp(-d2 / (2 * r2));
        t += p.amp * 0.12 * std::exp(-d2 / (2 * 9 * r2));
        break;
    }
    case Defect::Crack: {
        const double u0 = kFrameU + (1 - 2 * kFrameU) * p.cell_u / kCellsAcross;
        const double u1 = kFrameU + (1 - 2 * kFrameU) * (p.cell_u + 1) / kCellsAcross;
        const double v0 = kFrameV + (1 - 2 * kFrameV) * p.cell_v / kCellsAlong;
        const double v1 = kFrameV + (1 - 2 * kFrameV) * (p.cell_v + 1) / kCellsAlong;
        const double w = smoothstep(u0 - 0.01, u0 + 0.01, u) * (1 - smoothstep(u1 - 0.01, u1 + 0.01, u)) *
                         smoothstep(v0 - 0.006, v0 + 0.006, v) * (1 - smoothstep(v1 - 0.006, v1 + 0.006, v));
        // A crack running diagonally through the cell, in metres.
        const double lx = (u - u0) * 1.0, ly = (v - v0) * 1.7;
        const double ex = (u1 - u0) * 1.0, ey = (v1 - v0) * 1.7;
        const double dist = std::abs(lx * ey - ly * ex) / std::sqrt(ex * ex + ey * ey);
        t += w * (p.amp * 0.45 + p.amp * 0.55 * std::exp(-dist * dist / (2 * 0.012 * 0.012)));
        break;
    }
    case Defect::Diode: {
        const double a = kFrameU + (1 - 2 * kFrameU) * p.substring / 3.0;
        const double b = kFrameU + (1 - 2 * kFrameU) * (p.substring + 1) / 3.0;
        t += p.amp * smoothstep(a - 0.012, a + 0.012, u) * (1 - smoothstep(b - 0.012, b + 0.012, u));
        break;
    }
    case Defect::Soiling: {
        const double band = std::exp(-(1 - v) / 0.045);
        t += p.amp * band * (0.45 + 0.9 * value_noise(u * 16, v * 4, p.noise_seed + 7));
        const double r2 = p.radius * p.radius;
        t += p.amp * 0.8 * std::exp(-d2 / (2 * r2));
        break;
    }
    case Defect::Mechanical: {
        // Broken glass: a faint line from the impact point.
        const double ex = 0.8, ey = 0.6;
        const double dist = std::abs(du * ey - dv * ex);
        if (du * ex + dv * ey > -0.05 && du * ex + dv * ey < 0.45)
            t += 1.2 * std::exp(-dist * dist / (2 * 0.008 * 0.008));
        break;
    }
    }
    return t;
}

// Minimum, mean and maximum over the analysis region (frame left out).
void module_stats(const Panel& p, int nu, int nv, double& tmin, double& tavg, double& tmax) {
    tmin = 1e9;
    tmax = -1e9;
    double sum = 0;
    for (int j = 0; j < nv; ++j) {
        const double v = kFrameV + (1 - 2 * kFrameV) * (j + 0.5) / nv;
        for (int i = 0; i < nu; ++i) {
            const double u = kFrameU + (1 - 2 * kFrameU) * (i + 0.5) / nu;
            const double t = module_temperature(p, u, v);
            tmin = std::min(tmin, t);
            tmax = std::max(tmax, t);
            sum += t;
        }
    }
    if (p.defect == Defect::HotSpot || p.defect == Defect::Soiling) tmax = std::max(tmax, module_temperature(p, p.hu, p.hv));
    tavg = sum / (static_cast<double>(nu) * nv);
}

std::string cell_name(int cu, int cv) {
    std::string s(1, static_cast<char>('A' + cu));
    return s + std::to_string(cv + 1);
}

void assign_defect(Farm& farm, Panel& p, Rng& rng) {
    const double r = rng.uniform();
    if (r < 0.36) p.defect = Defect::HotSpot;
    else if (r < 0.56) p.defect = Defect::Crack;
    else if (r < 0.75) p.defect = Defect::Diode;
    else if (r < 0.94) p.defect = Defect::Soiling;
    else p.defect = Defect::Mechanical;
    p.cell_u = rng.below(kCellsAcross);
    p.cell_v = rng.below(kCellsAlong);
    p.hu = kFrameU + (1 - 2 * kFrameU) * (p.cell_u + rng.uniform(0.25, 0.75)) / kCellsAcross;
    p.hv = kFrameV + (1 - 2 * kFrameV) * (p.cell_v + rng.uniform(0.25, 0.75)) / kCellsAlong;
    switch (p.defect) {
    case Defect::HotSpot:
        p.amp = rng.chance(0.35) ? rng.uniform(26, 42) : rng.uniform(9, 24);
        p.radius = rng.uniform(0.035, 0.065);
        break;
    case Defect::Crack: p.amp = rng.uniform(8, 24); break;
    case Defect::Diode:
        p.amp = rng.uniform(6, 11);
        p.substring = rng.below(3);
        break;
    case Defect::Soiling:
        p.amp = rng.uniform(5, 10);
        p.hv = rng.uniform(0.8, 0.95);
        p.radius = rng.uniform(0.02, 0.035);
        break;
    case Defect::Mechanical:
        p.amp = 0;
        p.measured = false;
        break;
    case Defect::None: break;
    }
    (void)farm;
}

// The same farm a year later. Drawn from a stream of its own, so that the
// layout and every module without a change match the earlier inspection:
// about a third of the defects were mended, the others grew or eased, and a
// few modules developed new ones.
void age_one_year(Farm& f) {
    Rng rng(static_cast<uint64_t>(f.opt.seed) * 7919u + 104729u);
    for (Panel& p : f.panels) {
        if (p.defect != Defect::None) {
            if (rng.chance(0.32)) {
                p.defect = Defect::None;
                p.amp = 0;
                p.measured = true;
                p.repaired = true;
            } else {
                p.amp *= rng.uniform(0.6, 1.7);
            }
        } else if (rng.chance(0.035)) {
            assign_defect(f, p, rng);
        }
    }
}

// One step of a series (sample_series.h): the kind and place of a new
// defect are drawn as the first inspection draws them.
void age_series_step(Farm& f, int step) {
    std::vector<SeriesModule> modules;
    modules.reserve(f.panels.size());
    for (const Panel& p : f.panels) modules.push_back({p.defect != Defect::None, p.amp, false});
    Rng rng(static_cast<uint64_t>(f.opt.seed) * 6007u + static_cast<uint64_t>(step) * 15485863u);
    series_step(modules, f.opt.seed, step, [&](size_t i) {
        Panel& p = f.panels[i];
        assign_defect(f, p, rng);
        // A module that shows nothing measurable would only blink in and out.
        if (p.defect == Defect::Mechanical) {
            p.defect = Defect::HotSpot;
            p.amp = rng.uniform(9, 24);
            p.measured = true;
        }
        modules[i].amp = p.amp;
    });
    for (size_t i = 0; i < modules.size(); ++i) {
        Panel& p = f.panels[i];
        p.repaired = modules[i].repaired;
        if (modules[i].repaired) {
            p.defect = Defect::None;
            p.amp = 0;
            p.measured = true;
        } else {
            p.amp = modules[i].amp;
        }
    }
}

std::string priority_for(const Panel& p, double delta) {
    switch (p.defect) {
    case Defect::HotSpot: return delta >= 30 ? "P4" : delta >= 20 ? "P3" : delta >= 10 ? "P2" : "P1";
    case Defect::Crack: return delta >= 20 ? "P3" : "P2";
    case Defect::Diode: return delta >= 9 ? "P3" : "P2";
    case Defect::Soiling: return "P1";
    case Defect::Mechanical: return "P3";
    case Defect::None: return "P0";
    }
    return "P0";
}

std::string comment_for(const Panel& p, double delta) {
    const std::string cell = cell_name(p.cell_u, p.cell_v);
    switch (p.defect) {
    case Defect::HotSpot:
        return "Punkt gorący w ogniwie " + cell + ": Tmax " + pl1(p.tmax) + " °C, ΔT " + pl1(delta) +
               " K względem temperatury odniesienia stołu. " +
               (delta >= 20 ? "Ryzyko trwałego uszkodzenia laminatu — zalecana wymiana modułu."
                            : "Zalecana kontrola ogniwa i ponowny pomiar po czyszczeniu.");
    case Defect::Crack:
        return "Pęknięcie ogniwa " + cell + " z lokalnym przegrzaniem (ΔT " + pl1(delta) +
               " K). Zalecana weryfikacja elektroluminescencyjna i wymiana modułu w ramach gwarancji.";
    case Defect::Diode:
        return "Nagrzany cały podłańcuch ogniw (" + std::to_string(p.substring + 1) +
               "/3 modułu), ΔT " + pl1(delta) +
               " K — prawdopodobnie zwarta dioda bypass. Zalecany pomiar diod w puszce przyłączeniowej.";
    case Defect::Soiling:
        return "Zabrudzenie dolnej krawędzi modułu (kurz, odchody ptaków) powodujące lokalne nagrzewanie o " +
               pl1(delta) + " K. Zalecane mycie modułów w tym rzędzie.";
    case Defect::Mechanical:
        return "Uszkodzenie mechaniczne szyby widoczne na zdjęciu RGB; brak anomalii termicznej w chwili "
               "pomiaru. Zalecana wymiana modułu ze względów bezpieczeństwa.";
    case Defect::None: return "";
    }
    return "";
}

Farm build_farm(const SampleOptions& opt) {
    Farm f;
    f.opt = opt;
    if (opt.series_count > 0) f.opt.inspection_date = series_date(opt.inspection_date, opt.series_index);
    f.tables = std::max(0, opt.tables);
    f.rows = std::max(0, opt.rows_per_table);
    f.cols = std::max(0, opt.cols_per_table);
    const int grows = std::max(1, f.rows), gcols = std::max(1, f.cols), gtables = std::max(1, f.tables);
    Rng rng(opt.seed);

    f.table_w = gcols * f.mw + (gcols - 1) * f.gap;
    f.table_len = grows * f.ml + (grows - 1) * f.gap;
    f.table_depth = f.table_len * std::cos(f.tilt);
    f.ambient = 24.0 + std::round(rng.uniform(-2, 2) * 2) / 2;
    // The map: the farm slightly rotated, with room for the labels above and
    // to the left of the tables.
    f.rot = (rng.chance(0.5) ? 1 : -1) * rng.uniform(1.2, 3.2) * kPi / 180.0;
    const double ml = 90, mt = 110, mr = 60, mb = 60;

    // The aisles: between rows of tables wide enough that the rows do not
    // shade each other, between tables a service path; and both wide enough
    // on the map for the viewer's labels, which lie in the aisles at a fixed
    // size in map pixels (a table's label above it, a row's label left of
    // it): a larger farm drawn with fewer pixels per metre gets wider aisles.
    const double shade_aisle = std::max(3.5, 1.6 * f.table_len * std::sin(f.tilt) + 2.0);
    const double path = 2.4;
    auto layout = [&](double aisle, double gap_x) {
        f.gap_x = gap_x;
        f.pitch = f.table_depth + aisle;
        // Tables in a grid whose outline comes close to the map's 16:10.
        double best = 1e9;
        for (int k = 1; k <= gtables; ++k) {
            const int down = (gtables + k - 1) / k;
            const double w = k * f.table_w + (k - 1) * f.gap_x;
            const double d = (down - 1) * f.pitch + f.table_depth;
            const double score = std::abs(std::log((w / d) / 1.6));
            if (score < best - 1e-9) {
                best = score;
                f.across = k;
                f.down = down;
            }
        }
        f.farm_w = f.across * f.table_w + (f.across - 1) * f.gap_x;
        f.farm_d = (f.down - 1) * f.pitch + f.table_depth;
        const double ew = f.farm_w * std::cos(std::abs(f.rot)) + f.farm_d * std::sin(std::abs(f.rot));
        const double ed = f.farm_w * std::sin(std::abs(f.rot)) + f.farm_d * std::cos(std::abs(f.rot));
        f.map_w = 1600;
        f.map_h = 1000;
        f.scale = std::min((f.map_w - ml - mr) / ew, (f.map_h - mt - mb) / ed);
        f.scale = std::min(f.scale, 90.0);
        if (f.scale < 6.0) {
            // Large farms get a larger map, up to 4096 pixels on a side.
            f.scale = std::min({6.0, (4096 - ml - mr) / ew, (4096 - mt - mb) / ed});
            f.map_w = static_cast<int>(std::ceil(ew * f.scale + ml + mr));
            f.map_h = static_cast<int>(std::ceil(ed * f.scale + mt + mb));
        }
    };
    // Map pixels the labels take, each with a little room: a table's label
    // reaches 47 above its table (the rotation lifts it by up to the table's
    // slant); a row's label, R and the row number, and the last column
    // number of the table to the left meet in the aisle beside it. Digits
    // are about 8.5 pixels wide.
    auto digits = [](int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4; };
    const double label_above = 47 + 8, label_beside = 12 + 8.5 * (1 + digits(grows)) + 4.25 * digits(gcols) + 3 + 6;
    double aisle = shade_aisle, gap_x = path;
    layout(aisle, gap_x);
    // Wider aisles make a larger farm and fewer pixels per metre: a few
    // rounds find aisles that hold the labels at the scale they give. A
    // farm too large for its labels on a map of 4096 pixels (its aisles
    // would outgrow six tables' depth) keeps the narrow aisles: its labels
    // are read at a constant size in the viewer.
    for (int round = 0; round < 12; ++round) {
        const double slant = f.table_w * f.scale * std::sin(std::abs(f.rot));
        const double want_aisle = std::max(shade_aisle, (label_above + slant) / f.scale);
        const double want_gap = std::max(path, label_beside / f.scale);
        if (want_aisle > std::max(shade_aisle, 6 * f.table_depth)) {
            aisle = shade_aisle;
            gap_x = path;
            layout(aisle, gap_x);
            break;
        }
        if (want_aisle <= aisle && want_gap <= gap_x) break;
        aisle = std::max(aisle, want_aisle);
        gap_x = std::max(gap_x, want_gap);
        layout(aisle, gap_x);
    }
    f.x0 = -f.farm_w / 2;
    f.ytop = f.farm_d / 2;
    f.map_cx = ml + (f.map_w - ml - mr) / 2.0;
    f.map_cy = mt + (f.map_h - mt - mb) / 2.0;
    f.map_lo = f.ambient - 8;
    f.map_hi = f.ambient + 50;

    const long long count = static_cast<long long>(f.tables) * f.rows * f.cols;
    f.media = opt.with_images && count <= opt.media_panel_limit;
    f.panels.reserve(static_cast<size_t>(count));
    const bool fine_stats = count <= 20000;
    for (int t = 0; t < f.tables; ++t) {
        const double table_ref = f.ambient + 16.5 + rng.uniform(-1.2, 1.2);
        char tid[16];
        std::snprintf(tid, sizeof tid, "T%02d", t + 1);
        for (int r = 1; r <= f.rows; ++r) {
            for (int c = 1; c <= f.cols; ++c) {
                Panel p;
                p.table = t;
                p.row = r;
                p.col = c;
                p.table_id = tid;
                char pid[48];
                std::snprintf(pid, sizeof pid, "%s-R%d-C%02d", tid, r, c);
                p.id = pid;
                p.ref = table_ref;
                p.base = table_ref - 0.9 + 0.45 * rng.normal();
                p.noise_seed = static_cast<uint32_t>(rng.next());
                if (rng.chance(0.085)) assign_defect(f, p, rng);
                f.panels.push_back(std::move(p));
            }
        }
    }
    // A farm of a fair size always shows at least one defect.
    const bool any = std::any_of(f.panels.begin(), f.panels.end(), [](const Panel& p) { return p.defect != Defect::None; });
    if (!any && f.panels.size() >= 8) {
        Panel& p = f.panels[f.panels.size() / 3];
        assign_defect(f, p, rng);
        p.defect = Defect::HotSpot;
        p.amp = 28;
        p.radius = 0.04;
        p.measured = true;
    }

    if (opt.follow_up) age_one_year(f);
    for (int step = 1; opt.series_count > 0 && step <= opt.series_index; ++step) age_series_step(f, step);

    // Geometry, temperatures and texts.
    const Vec3 n = f.normal();
    for (Panel& p : f.panels) {
        const double tx = f.table_x(p.table), ty = f.table_y(p.table);
        const double xa = tx + (p.col - 1) * (f.mw + f.gap), xb = xa + f.mw;
        const double s_hi = f.table_len - (p.row - 1) * (f.ml + f.gap), s_lo = s_hi - f.ml;
        auto at = [&](double x, double s) { return Vec3{x, ty + s * std::cos(f.tilt), f.plane_z(s)}; };
        p.surface = {at(xa, s_hi), at(xb, s_hi), at(xb, s_lo), at(xa, s_lo)};
        Vec3 sum;
        for (int i = 0; i < 4; ++i) {
            // Overlays lie a few centimetres above the glass.
            p.poly3d[i] = p.surface[i] + n * 0.03;
            p.poly2d[i] = f.to_map(p.surface[i].x, p.surface[i].y);
            sum = sum + p.poly3d[i];
        }
        p.centre = sum * 0.25;

        if (p.defect == Defect::None) {
            if (fine_stats) module_stats(p, 12, 20, p.tmin, p.tavg, p.tmax);
            else module_stats(p, 6, 10, p.tmin, p.tavg, p.tmax);
        } else {
            module_stats(p, 48, 80, p.tmin, p.tavg, p.tmax);
        }
        p.tmin = round1(p.tmin);
        p.tavg = round1(p.tavg);
        p.tmax = round1(p.tmax);
        p.ref = round1(p.ref);
    }
    // The older format's neighbour difference: Tmax against the mean Tmax of
    // the modules beside it in the same row.
    for (Panel& p : f.panels) {
        double s = 0;
        int k = 0;
        for (int dc : {-1, 1}) {
            if (const Panel* q = f.panel_at(p.table, p.row, p.col + dc)) {
                s += q->tmax;
                ++k;
            }
        }
        p.dneighbor = k ? round1(p.tmax - s / k) : round1(p.tmax - p.ref);
    }
    for (Panel& p : f.panels) {
        const double delta = round1(p.tmax - p.ref);
        if (p.defect == Defect::None) {
            p.priority = "P0";
            p.service = rng.chance(0.01) ? "WYMIENIONY" : "SPRAWNY";
            if (p.repaired) p.service = rng.chance(0.5) ? "WYMIENIONY" : "NAPRAWIONY";
            p.status = "";
            continue;
        }
        p.priority = priority_for(p, delta);
        p.comment = comment_for(p, delta);
        const double r = rng.uniform();
        if (r < 0.14) {
            p.service = "NAPRAWIONY";
            p.status = "Zamknięta";
            p.comment += " Moduł naprawiony po inspekcji.";
        } else if (r < 0.3) {
            p.service = "DO NAPRAWY";
            p.status = "W trakcie";
        } else {
            p.service = "DO NAPRAWY";
            p.status = "Otwarta";
        }
        p.has_media = f.media;
    }
    return f;
}

bool is_defective(const Panel& p) {
    const bool defect = p.defect != Defect::None;
    const bool settled = p.service.empty() || p.service == "SPRAWNY" || p.service == "NAPRAWIONY" || p.service == "WYMIENIONY";
    return defect || !settled;
}

std::string media_path(const Panel& p, const char* name) { return "media/" + p.id + "/" + name; }

// ---------------------------------------------------------------------------
// Documents.

std::string created_at(const SampleOptions& opt) {
    if (!opt.created_at.empty()) return opt.created_at;
    const QDate d = QDate::fromString(QString::fromStdString(opt.inspection_date), Qt::ISODate);
    if (!d.isValid()) return opt.inspection_date + "T16:20:00Z";
    return d.addDays(2).toString(Qt::ISODate).toStdString() + "T16:20:00Z";
}

struct Counts {
    int panels = 0, defects = 0, anomalies = 0, p34 = 0, measured = 0;
    int hotspot = 0, crack = 0, diode = 0, soiling = 0, mechanical = 0;
    std::map<std::string, int> status;  // code-point order
};

Counts count(const Farm& f) {
    Counts c;
    c.panels = static_cast<int>(f.panels.size());
    for (const Panel& p : f.panels) {
        if (is_defective(p)) ++c.defects;
        if (p.defect == Defect::None) continue;
        ++c.anomalies;
        if (p.priority == "P3" || p.priority == "P4") ++c.p34;
        if (p.measured) ++c.measured;
        ++c.status[p.status.empty() ? "BRAK STATUSU" : p.status];
        switch (p.defect) {
        case Defect::HotSpot: ++c.hotspot; break;
        case Defect::Crack: ++c.crack; break;
        case Defect::Diode: ++c.diode; break;
        case Defect::Soiling: ++c.soiling; break;
        case Defect::Mechanical: ++c.mechanical; break;
        case Defect::None: break;
        }
    }
    return c;
}

void write_panel(JsonWriter& w, const Farm& f, const Panel& p, bool compact) {
    w.begin_object(compact);
    w.kv("panel_id", p.id);
    w.kv("table_id", p.table_id);
    w.kv_int("row", p.row);
    w.kv_int("col", p.col);
    w.kv("string_id", "S" + p.table_id.substr(1) + "-" + std::to_string(p.row));
    w.kv("priority", p.priority);
    w.kv("defect", defect_name(p.defect));
    w.kv("service_status", p.service);
    w.kv("status", p.status);
    w.kv("report_comment", p.comment);
    w.key("temperature").begin_object(true);
    auto measured = [&](const char* k, double v) {
        if (p.measured) w.kv_num(k, v, 1);
        else w.key(k).null();
    };
    measured("min_c", p.tmin);
    measured("avg_c", p.tavg);
    measured("max_c", p.tmax);
    if (f.opt.format_1_1) {
        w.kv_num("string_reference_c", p.ref, 1);
        measured("delta_neighbor_c", p.dneighbor);
    } else {
        w.kv_num("reference_c", p.ref, 1);
        measured("delta_reference_c", round1(p.tmax - p.ref));
    }
    w.end();
    if (p.has_media) {
        w.key("media").begin_object(compact);
        w.kv("source_annotated", media_path(p, "source_annotated.png"));
        w.kv("thermal_roi", media_path(p, "thermal_roi.png"));
        w.kv("temperature_histogram", media_path(p, "temperature_histogram.png"));
        w.end();
    }
    w.key("polygon_2d").begin_array(true);
    for (const QPointF& q : p.poly2d) {
        w.begin_array(true);
        w.num(q.x(), 1);
        w.num(q.y(), 1);
        w.end();
    }
    w.end();
    w.key("polygon_3d").begin_array(true);
    for (const Vec3& q : p.poly3d) {
        w.begin_array(true);
        w.num(q.x, 3);
        w.num(q.y, 3);
        w.num(q.z, 3);
        w.end();
    }
    w.end();
    w.key("coordinate_3d").begin_array(true);
    w.num(p.centre.x, 3);
    w.num(p.centre.y, 3);
    w.num(p.centre.z, 3);
    w.end();
    w.end();
}

void write_report(JsonWriter& w, const Farm& f) {
    const SampleOptions& o = f.opt;
    const Counts c = count(f);
    const double share = c.panels ? 100.0 * c.anomalies / c.panels : 0.0;

    w.begin_object();
    w.key("texts").begin_object();
    w.kv("section_1_title", "1. Dane badania");
    w.kv("section_2_title", "2. Metodyka i zakres analizy");
    w.kv("section_3_title", "3. Podsumowanie wyników");
    w.kv("section_8_title", "8. Zalecenia serwisowe");
    w.kv("section_9_title", "9. Wnioski końcowe");
    w.kv("methodology_main",
         "Badanie termowizyjne farmy fotowoltaicznej " + o.site_name + " wykonano " + o.inspection_date +
             " z pokładu bezzałogowego statku powietrznego wyposażonego w radiometryczną kamerę "
             "termowizyjną oraz kamerę RGB. Naloty przeprowadzono przy stabilnym nasłonecznieniu "
             "(powyżej 700 W/m² w płaszczyźnie modułów), małym zachmurzeniu i prędkości wiatru poniżej "
             "4 m/s, zgodnie z zaleceniami IEC TS 62446-3.\n\n"
             "Zdjęcia wykonano z wysokości 35 m nad terenem z pokryciem podłużnym 80% i poprzecznym 70%. "
             "Na ich podstawie zbudowano ortomozaikę w podczerwieni oraz fotogrametryczny model 3D farmy; "
             "każdy moduł przypisano do stołu, rzędu i kolumny.\n\n"
             "Dla każdego modułu wyznaczono temperaturę minimalną, średnią i maksymalną w prostokątnym "
             "obszarze zainteresowania (ROI) po rektyfikacji geometrycznej, z pominięciem ramy modułu. "
             "Temperaturą odniesienia (Tref) jest typowa temperatura modułów tego samego stołu; różnica "
             "ΔT = Tmax − Tref jest podstawą klasyfikacji.\n\n"
             "Anomalie sklasyfikowano według rodzaju (punkt gorący, pęknięcie ogniwa, aktywna dioda bypass, "
             "zabrudzenie, uszkodzenie mechaniczne) i nadano im priorytet od P0 (brak działań) do P4 "
             "(pilna interwencja).");
    w.kv("methodology_verification",
         "Wszystkie anomalie o priorytecie P2–P4 zweryfikowano ręcznie na zdjęciach źródłowych "
         "(termogram i RGB). Emisyjność szkła przyjęto jako 0,85, a temperaturę odbitą jako temperaturę "
         "otoczenia.\n\n"
         "Niepewność pomiaru temperatury kamerą wynosi ±2 °C lub ±2% odczytu. Moduły oznaczone jako "
         "NAPRAWIONY naprawiono po badaniu; ich rekordy zachowano do porównania z kolejnymi inspekcjami.");
    w.kv("recommendations_text",
         "Moduły o priorytecie P3 i P4 należy naprawić lub wymienić w pierwszej kolejności.\n\n"
         "Pozostałe anomalie należy zweryfikować podczas najbliższego przeglądu okresowego.");
    w.kv("conclusions_text",
         "Na obiekcie „" + o.site_name + "” zbadano " + std::to_string(c.panels) + " modułów. Stwierdzono " +
             std::to_string(c.anomalies) + " anomalii (" + pl1(share) + "% modułów), w tym " +
             std::to_string(c.p34) + " o wysokim priorytecie (P3/P4).\n\n" +
             (share < 5 ? "Stan techniczny instalacji oceniono jako dobry. "
                        : "Stan techniczny instalacji oceniono jako zadowalający. ") +
             "Usunięcie wskazanych usterek pozwoli ograniczyć straty produkcji i ryzyko dalszej degradacji "
             "modułów.\n\n"
             "Kolejną inspekcję termowizyjną zaleca się wykonać po zakończeniu napraw, nie później niż za "
             "12 miesięcy.");
    w.kv("notes_title", "Uwagi");
    w.kv("notes_text",
         "Pomiar wykonano w godzinach 11:00–13:30 czasu lokalnego.\n"
         "Wyniki odnoszą się do warunków w dniu badania.\n\n"
         "Raport wygenerowano automatycznie; numeracja stołów biegnie od północno-zachodniego narożnika farmy.");
    w.kv("label_object", "Obiekt");
    w.kv("label_location", "Lokalizacja");
    w.kv("label_client", "Zleceniodawca");
    w.kv("label_date", "Data badania");
    w.kv("label_operator", "Operator / inspektor");
    w.kv("label_drone", "Dron");
    w.kv("label_camera", "Kamera");
    w.kv("label_flight_height", "Wysokość lotu");
    w.kv("label_ambient_temp", "Temperatura otoczenia");
    w.kv("label_irradiance", "Nasłonecznienie");
    w.kv("label_wind", "Wiatr");
    w.kv("label_weather", "Warunki pogodowe");
    w.kv("label_contractor", "Wykonawca");
    w.kv("label_contact", "Kontakt");
    w.kv("label_address", "Adres");
    w.end();

    w.key("inspection_meta").begin_object();
    w.kv("object_name", o.site_name);
    w.kv("location", "dz. nr 412/7, obręb Zielona Dolina, gm. Oleśnica, woj. dolnośląskie");
    w.kv("client", "Zielona Dolina Energia sp. z o.o.");
    w.kv("date", o.inspection_date);
    w.kv("operator", "inż. Marta Kowalczyk (świadectwo UAV VLOS/BVLOS)");
    w.kv("drone", "DJI Matrice 350 RTK");
    w.kv("camera", "DJI Zenmuse H20T (radiometryczna, 640 × 512 px)");
    w.kv("flight_height_agl", "35 m AGL");
    w.kv("ambient_temp", pl1(f.ambient) + " °C");
    w.kv("irradiance", "870 W/m²");
    w.kv("wind", "2,5 m/s, SW");
    w.kv("weather", "bezchmurnie, sucho");
    w.kv("contractor", "Termowizja Lotnicza sp. z o.o.");
    w.kv("contact", "biuro@termowizja.example, +48 71 000 00 00");
    w.kv("address", "ul. Słoneczna 12, 50-001 Wrocław");
    w.end();

    w.key("sections").begin_object();
    w.key("summary").begin_object();
    w.kv("title", "3. Podsumowanie wyników");
    w.kv_int("panel_count", c.panels);
    w.kv_int("defect_count", c.anomalies);
    w.kv_int("priority_p34_count", c.p34);
    w.kv_int("measured_defect_count", c.measured);
    w.key("status_counts").begin_object();
    for (const auto& [status, n] : c.status) w.kv_int(status, n);
    w.end();
    w.end();
    w.key("recommendations").begin_object();
    w.kv("title", "8. Zalecenia serwisowe");
    std::string rec;
    rec += "Moduły o priorytecie P3 i P4 (" + std::to_string(c.p34) +
           " szt.) należy naprawić lub wymienić w ciągu 14 dni; punkty gorące o ΔT powyżej 20 K grożą "
           "trwałym uszkodzeniem laminatu.";
    if (c.diode) {
        rec += "\n\nModuły z aktywną diodą bypass (" + std::to_string(c.diode) +
               " szt.): sprawdzić diody w puszkach przyłączeniowych i prądy stringów.";
    }
    if (c.crack || c.mechanical) {
        rec += "\n\nModuły z pęknięciami ogniw lub uszkodzoną szybą (" + std::to_string(c.crack + c.mechanical) +
               " szt.): zgłosić reklamację producentowi, dołączając termogramy z tego raportu.";
    }
    if (c.soiling) {
        rec += "\n\nZabrudzone moduły (" + std::to_string(c.soiling) +
               " szt.): umyć wodą demineralizowaną i rozważyć częstsze koszenie pod stołami.";
    }
    rec += "\n\nPo wykonaniu napraw zaleca się ponowną inspekcję termowizyjną w celu potwierdzenia ich "
           "skuteczności.";
    w.kv("text", rec);
    w.end();
    w.end();
    w.end();
}

std::string project_json(const Farm& f, bool embed_report) {
    const bool compact = f.panels.size() > 2000;
    std::string out;
    out.reserve(f.panels.size() * (compact ? 620 : 900) + 4096);
    JsonWriter w(out, compact);
    w.begin_object();
    w.kv("format_version", f.opt.format_1_1 ? "1.1" : "1.2");
    w.kv("site_name", f.opt.site_name);
    w.kv("inspection_date", f.opt.inspection_date);
    w.kv("exported_by", "Plenavo 0.31.2");
    w.key("map_image").begin_object(true);
    w.kv_int("width", f.map_w);
    w.kv_int("height", f.map_h);
    w.kv_num("pixels_per_metre", f.scale, 3);
    w.end();
    w.kv("model_units", "m");
    w.key("panels").begin_array();
    for (const Panel& p : f.panels) write_panel(w, f, p, compact);
    w.end();
    if (embed_report) {
        w.key("report");
        write_report(w, f);
    }
    w.end();
    out += '\n';
    return out;
}

std::string manifest_json(const Farm& f) {
    const SampleOptions& o = f.opt;
    const Counts c = count(f);
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.kv("site_name", o.site_name);
    w.kv("inspection_date", o.inspection_date);
    w.kv("created_at", created_at(o));
    w.kv_int("panel_count", c.panels);
    w.kv_int("defect_count", c.defects);
    w.kv("schema", o.format_1_1 ? "plenavo.solpak/1.1" : "plenavo.solpak/1.2");
    w.kv("exporter", "Plenavo 0.31.2");
    w.key("data").begin_object();
    w.kv("project", "data/project.json");
    if (o.with_report && !o.report_in_project) w.kv("report", "data/report.json");
    w.end();
    if (o.with_images) {
        w.key("maps").begin_object();
        w.kv("preview", "maps/preview.jpg");
        w.kv("ir", "maps/ir.png");
        w.end();
    }
    if (o.with_model) w.kv("model3d", "model/farm.ply");
    if (o.with_logo) w.kv("logo", "branding/logo.png");
    w.end();
    out += '\n';
    return out;
}

// ---------------------------------------------------------------------------
// Images.

// Iron palette of thermal cameras: black, indigo, purple, red, orange,
// yellow, near white.
QRgb iron(double t) {
    static const std::vector<QRgb> lut = [] {
        struct Stop {
            double t;
            int r, g, b;
        };
        const Stop stops[] = {{0.00, 0, 0, 10},     {0.14, 30, 0, 95},    {0.32, 120, 0, 150},
                              {0.50, 200, 30, 110}, {0.64, 235, 80, 30},  {0.78, 252, 150, 0},
                              {0.91, 255, 220, 50}, {1.00, 255, 255, 235}};
        std::vector<QRgb> v(1024);
        for (int i = 0; i < 1024; ++i) {
            const double x = i / 1023.0;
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

std::string encode(const QImage& img, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, format, quality))
        throw std::runtime_error(std::string("cannot encode a ") + format + " image (is the image plugin installed?)");
    return bytes.toStdString();
}

// A 5×7 pixel font for the few texts drawn into the analysis images, so that
// no font machinery is needed. '*' stands for the degree sign.
const uint8_t* glyph(char c) {
    static const std::map<char, std::array<uint8_t, 7>> glyphs = {
        {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
        {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E}},
        {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
        {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
        {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
        {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
        {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
        {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x15, 0x15}}, {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
        {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}}, {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
        {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}}, {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},
        {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}}, {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}},
        {'*', {0x0C, 0x12, 0x12, 0x0C, 0x00, 0x00, 0x00}}, {' ', {0, 0, 0, 0, 0, 0, 0}},
    };
    const auto it = glyphs.find(c);
    return it == glyphs.end() ? nullptr : it->second.data();
}

int text_width(std::string_view s, int scale) { return s.empty() ? 0 : static_cast<int>(s.size()) * 6 * scale - scale; }

void draw_text(QPainter& p, int x, int y, std::string_view s, int scale, const QColor& colour) {
    for (const char c : s) {
        if (const uint8_t* g = glyph(c)) {
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g[row] & (0x10 >> col)) p.fillRect(x + col * scale, y + row * scale, scale, scale, colour);
        }
        x += 6 * scale;
    }
}

void draw_tag(QPainter& p, int x, int y, std::string_view s, const QColor& colour) {
    const int w = text_width(s, 2) + 10, h = 7 * 2 + 8;
    p.fillRect(x, y, w, h, QColor(8, 14, 20, 200));
    draw_text(p, x + 5, y + 4, s, 2, colour);
}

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
    if (hit) *hit = nullptr;
    double t = f.ambient - 2.0 + 3.2 * fbm(x * 0.12, y * 0.12, 11u) + 1.2 * (value_noise(x * 1.4, y * 1.4, 12u) - 0.5);
    // Gravel service roads along the west and south edges of the field.
    const double west = f.x0 - 5.0, south = f.ytop - f.farm_d - 5.0;
    if ((x > west - 2.5 && x < west && y > south - 2.5) || (y > south - 2.5 && y < south && x > west - 2.5))
        t += 6.0 + 1.5 * value_noise(x * 3, y * 3, 13u);
    if (f.tables == 0 || f.rows == 0 || f.cols == 0) return t;
    const double lx = x - f.x0, ly = f.ytop - y;
    if (lx < -1.0 || ly < -2.0) return t;
    const int tc = static_cast<int>(std::floor((lx + 1.0) / (f.table_w + f.gap_x)));
    const int tr = static_cast<int>(std::floor((ly + 2.0) / f.pitch));
    if (tc < 0 || tc >= f.across || tr < 0 || tr >= f.down) return t;
    const int table = tr * f.across + tc;
    if (table >= f.tables) return t;
    const double tx = f.table_x(table), ty = f.table_y(table);
    const double ix = x - tx, iy = y - ty;
    // Shadow cast north of the table by the late-morning sun.
    if (ix > -0.5 && ix < f.table_w - 0.5 && iy > f.table_depth && iy < f.table_depth + 0.9)
        t -= 2.5 * smoothstep(f.table_depth + 0.9, f.table_depth + 0.6, iy);
    if (ix < 0 || ix >= f.table_w || iy < 0 || iy >= f.table_depth) return t;
    const int c = static_cast<int>(std::floor(ix / (f.mw + f.gap)));
    const double cu = ix - c * (f.mw + f.gap);
    const double ds = f.table_len - iy / std::cos(f.tilt);
    const int r = static_cast<int>(std::floor(ds / (f.ml + f.gap)));
    const double cv = ds - r * (f.ml + f.gap);
    if (cu >= f.mw || cv >= f.ml) return f.ambient - 5.0;  // gap between modules: shade below
    const Panel* p = f.panel_at(table, r + 1, c + 1);
    if (!p) return t;
    const double u = cu / f.mw, v = cv / f.ml;
    if (hit) *hit = p;
    if (hu) *hu = u;
    if (hv) *hv = v;
    return module_temperature(*p, u, v);
}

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
    const int W = 640, H = 480;
    QImage img(W, H, QImage::Format_RGB32);
    const double k = 120.0;  // pixels per metre
    Rng rng(target.noise_seed);
    const double yaw = rng.uniform(-9, 9) * kPi / 180.0;
    const double cx = target.centre.x + rng.uniform(-0.4, 0.4), cy = target.centre.y + rng.uniform(-0.3, 0.3);
    const double cs = std::cos(yaw), sn = std::sin(yaw);
    auto to_plan = [&](double px, double py, double& x, double& y) {
        const double dx = (px - W / 2.0) / k, dy = -(py - H / 2.0) / k;
        x = cx + dx * cs - dy * sn;
        y = cy + dx * sn + dy * cs;
    };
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
        const std::string tmax = "Tmax " + dot1(target.tmax) + "*C", tmin = "Tmin " + dot1(target.tmin) + "*C";
        auto place = [&](QPointF at, const std::string& s, const QColor& colour) {
            int x = static_cast<int>(at.x()) + 16, y = static_cast<int>(at.y()) - 30;
            const int w = text_width(s, 2) + 10;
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
    p.end();
    return img;
}

// The region of interest, rectified: the module's length runs left to right.
QImage render_roi(const Panel& target, double& lo, double& hi) {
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
        const QRectF bar(ax + b * bw + 1, ay + ah - h, bw - 2, h);
        p.fillRect(bar, QColor(iron(0.18 + 0.82 * (b + 0.5) / bins)));
    }
    p.setPen(QPen(QColor(150, 170, 184), 1));
    p.drawLine(ax, ay + ah, ax + aw, ay + ah);
    p.drawLine(ax, ay, ax, ay + ah);
    // Reference temperature.
    if (target.ref > lo && target.ref < hi) {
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

QImage render_logo() {
    QImage img(320, 96, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF sun(48, 46);
    p.setPen(QPen(QColor(229, 138, 36), 5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 12; ++i) {
        const double a = i * kPi / 6;
        p.drawLine(sun + QPointF(std::cos(a) * 28, std::sin(a) * 28), sun + QPointF(std::cos(a) * 40, std::sin(a) * 40));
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

// ---------------------------------------------------------------------------
// 3D model.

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
            double r = 70 + 40 * n1 + 18 * n2 + 14 * n3, g = 100 + 45 * n1 + 16 * n2 + 16 * n3, b = 45 + 20 * n1 + 10 * n3;
            const double west = f.x0 - 5.0, south = f.ytop - f.farm_d - 5.0;
            if ((x > west - 2.5 && x < west && y > south - 2.5) || (y > south - 2.5 && y < south && x > west - 2.5)) {
                const double gr = 150 + 40 * n2 + 30 * n3;  // gravel
                r = gr;
                g = gr * 0.95;
                b = gr * 0.85;
            }
            // Shade under and north of the tables.
            const double lx = x - f.x0, ly = f.ytop - y;
            if (f.tables > 0 && lx >= -1.0 && ly >= -2.0) {
                const int tc = static_cast<int>(std::floor((lx + 1.0) / (f.table_w + f.gap_x)));
                const int tr = static_cast<int>(std::floor((ly + 2.0) / f.pitch));
                const int t = tr * f.across + tc;
                if (tc >= 0 && tc < f.across && tr >= 0 && tr < f.down && t < f.tables) {
                    const double ix = x - f.table_x(t), iy = y - f.table_y(t);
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
    const double cw = (W - 2.0 * frame) / kCellsAcross, ch = (H - 2.0 * frame) / kCellsAlong;
    p.fillRect(frame, frame, W - 2 * frame, H - 2 * frame, QColor(196, 204, 216));  // backsheet between cells
    for (int j = 0; j < kCellsAlong; ++j) {
        for (int i = 0; i < kCellsAcross; ++i) {
            const QRectF cell(frame + i * cw + 1.5, frame + j * ch + 1.5, cw - 3, ch - 3);
            const double shade = 0.85 + 0.3 * hash01(i, j, 31u);
            p.fillRect(cell, QColor(static_cast<int>(16 * shade), static_cast<int>(30 * shade), static_cast<int>(72 * shade)));
            p.setPen(QPen(QColor(120, 130, 150), 1));
            for (int b = 1; b <= 3; ++b) {
                const double x = cell.left() + cell.width() * b / 4.0;
                p.drawLine(QPointF(x, cell.top()), QPointF(x, cell.bottom()));
            }
        }
    }
    // Sky reflection across the glass.
    QLinearGradient sheen(0, 0, W, H);
    sheen.setColorAt(0.0, QColor(255, 255, 255, 0));
    sheen.setColorAt(0.45, QColor(255, 255, 255, 26));
    sheen.setColorAt(0.55, QColor(255, 255, 255, 0));
    p.fillRect(frame, frame, W - 2 * frame, H - 2 * frame, sheen);
    p.end();
    return img;
}

class MeshBuilder {
public:
    struct Uv {
        float u, v;
    };
    uint32_t vertex(const Vec3& p, int r, int g, int b) {
        xyz_.push_back(static_cast<float>(p.x));
        xyz_.push_back(static_cast<float>(p.y));
        xyz_.push_back(static_cast<float>(p.z));
        rgb_.push_back(static_cast<uint8_t>(std::clamp(r, 0, 255)));
        rgb_.push_back(static_cast<uint8_t>(std::clamp(g, 0, 255)));
        rgb_.push_back(static_cast<uint8_t>(std::clamp(b, 0, 255)));
        return static_cast<uint32_t>(xyz_.size() / 3 - 1);
    }
    void tri(uint32_t a, uint32_t b, uint32_t c, Uv ta, Uv tb, Uv tc, int32_t tex) {
        faces_.push_back({{a, b, c}, {ta.u, ta.v, tb.u, tb.v, tc.u, tc.v}, tex});
    }
    // A quad a-b-c-d, counter-clockwise seen from its front.
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, Uv ta, Uv tb, Uv tc, Uv td, int32_t tex) {
        tri(a, b, c, ta, tb, tc, tex);
        tri(a, c, d, ta, tc, td, tex);
    }
    size_t vertex_count() const { return xyz_.size() / 3; }
    size_t face_count() const { return faces_.size(); }

    std::string ply(const std::vector<std::string>& textures) const {
        std::string h = "ply\nformat binary_little_endian 1.0\ncomment Heliodex sample farm, metres (x east, y north, z up)\n";
        for (const std::string& t : textures) h += "comment TextureFile " + t + "\n";
        h += "element vertex " + std::to_string(vertex_count()) + "\n";
        h += "property float x\nproperty float y\nproperty float z\n";
        h += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
        h += "element face " + std::to_string(face_count()) + "\n";
        h += "property list uchar uint vertex_indices\n";
        h += "property list uchar float texcoord\n";
        h += "property int texnumber\n";
        h += "end_header\n";
        std::string out;
        out.reserve(h.size() + vertex_count() * 15 + face_count() * 42);
        out += h;
        for (size_t i = 0; i < vertex_count(); ++i) {
            for (int k = 0; k < 3; ++k) put_f32(out, xyz_[i * 3 + k]);
            for (int k = 0; k < 3; ++k) out += static_cast<char>(rgb_[i * 3 + k]);
        }
        for (const Face& f : faces_) {
            out += static_cast<char>(3);
            for (uint32_t v : f.v) put_u32(out, v);
            out += static_cast<char>(6);
            for (float t : f.tc) put_f32(out, t);
            put_u32(out, static_cast<uint32_t>(f.tex));
        }
        return out;
    }

private:
    struct Face {
        uint32_t v[3];
        float tc[6];
        int32_t tex;
    };
    static void put_u32(std::string& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    static void put_f32(std::string& out, float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        put_u32(out, v);
    }
    std::vector<float> xyz_;
    std::vector<uint8_t> rgb_;
    std::vector<Face> faces_;
};

struct Model {
    std::string ply;
    std::string ground_jpg, module_jpg;
};

Model build_model(const Farm& f) {
    MeshBuilder m;
    using Uv = MeshBuilder::Uv;
    const double margin = 12.0;
    const double gx0 = f.x0 - margin, gy0 = f.ytop - f.farm_d - margin;
    const double gw = f.farm_w + 2 * margin, gd = f.farm_d + 2 * margin;

    // Ground: a flat grid, texture 0.
    const int G = 16;
    std::vector<uint32_t> grid;
    for (int j = 0; j <= G; ++j) {
        for (int i = 0; i <= G; ++i) {
            const double x = gx0 + gw * i / G, y = gy0 + gd * j / G;
            const double n = fbm(x * 0.08, y * 0.08, 21u);
            grid.push_back(m.vertex({x, y, 0.0}, static_cast<int>(75 + 40 * n), static_cast<int>(105 + 45 * n),
                                    static_cast<int>(50 + 20 * n)));
        }
    }
    for (int j = 0; j < G; ++j) {
        for (int i = 0; i < G; ++i) {
            const auto at = [&](int a, int b) { return grid[static_cast<size_t>(b) * (G + 1) + a]; };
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
        const Vec3 down = n * (-f.thickness);
        const uint32_t b_sw = m.vertex(sw + down, 170, 176, 182), b_se = m.vertex(se + down, 170, 176, 182);
        const uint32_t b_ne = m.vertex(ne + down, 170, 176, 182), b_nw = m.vertex(nw + down, 170, 176, 182);
        m.quad(b_sw, b_nw, b_ne, b_se, metal, metal, metal, metal, 1);  // underside
        m.quad(b_sw, b_se, t_se, t_sw, metal, metal, metal, metal, 1);  // south edge
        m.quad(b_se, b_ne, t_ne, t_se, metal, metal, metal, metal, 1);  // east edge
        m.quad(b_ne, b_nw, t_nw, t_ne, metal, metal, metal, metal, 1);  // north edge
        m.quad(b_nw, b_sw, t_sw, t_nw, metal, metal, metal, metal, 1);  // west edge
    }

    // Posts under each table, front and back, about every 3 m.
    if (f.rows > 0 && f.cols > 0) {
        const double hw = 0.05;
        const int spans = std::max(1, static_cast<int>(std::round(f.table_w / 3.0)));
        for (int t = 0; t < f.tables; ++t) {
            const double tx = f.table_x(t), ty = f.table_y(t);
            for (int k = 0; k <= spans; ++k) {
                const double x = tx + 0.3 + (f.table_w - 0.6) * k / spans;
                for (const double s : {0.35, f.table_len - 0.35}) {
                    const double y = ty + s * std::cos(f.tilt);
                    const double top = f.plane_z(s) - f.thickness - 0.02;
                    const uint32_t a = m.vertex({x - hw, y - hw, 0}, 120, 124, 128);
                    const uint32_t b = m.vertex({x + hw, y - hw, 0}, 120, 124, 128);
                    const uint32_t c = m.vertex({x + hw, y + hw, 0}, 120, 124, 128);
                    const uint32_t d = m.vertex({x - hw, y + hw, 0}, 120, 124, 128);
                    const uint32_t e = m.vertex({x - hw, y - hw, top}, 140, 144, 148);
                    const uint32_t g = m.vertex({x + hw, y - hw, top}, 140, 144, 148);
                    const uint32_t h = m.vertex({x + hw, y + hw, top}, 140, 144, 148);
                    const uint32_t i = m.vertex({x - hw, y + hw, top}, 140, 144, 148);
                    m.quad(a, b, g, e, metal, metal, metal, metal, 1);
                    m.quad(b, c, h, g, metal, metal, metal, metal, 1);
                    m.quad(c, d, i, h, metal, metal, metal, metal, 1);
                    m.quad(d, a, e, i, metal, metal, metal, metal, 1);
                }
            }
        }
    }

    Model model;
    model.ply = m.ply({"farm_0_0.jpg", "farm_0_1.jpg"});
    model.ground_jpg = encode(ground_texture(f, gx0, gy0, gw, gd), "JPG", 85);
    model.module_jpg = encode(module_texture(), "JPG", 90);
    return model;
}

}  // namespace

SampleOptions large_farm(int panels) {
    SampleOptions o;
    o.rows_per_table = 2;
    o.cols_per_table = 50;
    o.tables = panels / 100;
    o.with_images = false;
    o.with_model = false;
    return o;
}

std::string sample_project_json(const SampleOptions& options) {
    const Farm farm = build_farm(options);
    return project_json(farm, options.with_report && options.report_in_project);
}

void write_sample_package(const std::filesystem::path& out, const SampleOptions& options) {
    const Farm farm = build_farm(options);
    PackageBuilder zip;
    zip.add("manifest.json", manifest_json(farm));
    zip.add("data/project.json", project_json(farm, options.with_report && options.report_in_project));
    if (options.with_report && !options.report_in_project) {
        std::string report;
        JsonWriter w(report);
        write_report(w, farm);
        report += '\n';
        zip.add("data/report.json", report);
    }
    if (options.with_images) {
        const QImage map = render_map(farm);
        zip.add("maps/preview.jpg", encode(map, "JPG", 88), false);
        // Large maps trade some size for a much faster encode.
        const bool large = static_cast<qint64>(map.width()) * map.height() > 4'000'000;
        zip.add("maps/ir.png", encode(map, "PNG", large ? 80 : -1), false);
    }
    if (farm.media) {
        for (const Panel& p : farm.panels) {
            if (!p.has_media) continue;
            double lo = 0, hi = 0;
            const QImage roi = render_roi(p, lo, hi);
            zip.add(media_path(p, "source_annotated.png"), encode(render_source(farm, p), "PNG"), false);
            zip.add(media_path(p, "thermal_roi.png"), encode(roi, "PNG"), false);
            zip.add(media_path(p, "temperature_histogram.png"), encode(render_histogram(p, lo, hi), "PNG"), false);
        }
    }
    if (options.with_model) {
        const Model model = build_model(farm);
        zip.add("model/farm.ply", model.ply);
        zip.add("model/farm_0_0.jpg", model.ground_jpg, false);
        zip.add("model/farm_0_1.jpg", model.module_jpg, false);
    }
    if (options.with_logo) zip.add("branding/logo.png", encode(render_logo(), "PNG"), false);
    zip.write(out);
}

}  // namespace heliodex::tools
