#include "sample_farm.h"

#include "sample_number_text.h"
#include "sample_random.h"
#include "sample_series.h"

#include <algorithm>
#include <cstdio>

namespace heliodex::tools::sample {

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

namespace {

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
    if (p.defect == Defect::HotSpot || p.defect == Defect::Soiling)
        tmax = std::max(tmax, module_temperature(p, p.hu, p.hv));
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
        return "Nagrzany cały podłańcuch ogniw (" + std::to_string(p.substring + 1) + "/3 modułu), ΔT " + pl1(delta) +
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

}  // namespace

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
    const bool any =
        std::any_of(f.panels.begin(), f.panels.end(), [](const Panel& p) { return p.defect != Defect::None; });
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
    const bool settled =
        p.service.empty() || p.service == "SPRAWNY" || p.service == "NAPRAWIONY" || p.service == "WYMIENIONY";
    return defect || !settled;
}

std::string media_path(const Panel& p, const char* name) { return "media/" + p.id + "/" + name; }

}  // namespace heliodex::tools::sample
