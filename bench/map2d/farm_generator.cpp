/*
 * Builds a synthetic farm in memory as a manifest document and a project document, whose panels
 * are computed from their index plus a seeded random generator. One pass over the panels places
 * each outline, grows the farm's extent to cover it and appends its record to the project. An
 * empty map path leaves the manifest without "maps".
 */
#include "farm_generator.h"

#include <cmath>
#include <random>

namespace heliodex::bench {

Farm make_farm(int panel_count, const std::string& map_path) {
    constexpr int kRows = 2, kCols = 14;
    constexpr double kPanelW = 40, kPanelH = 24, kGapX = 2, kGapY = 2;
    constexpr double kTableStepX = kCols * (kPanelW + kGapX) + 60, kTableStepY = kRows * (kPanelH + kGapY) + 70;
    // Rounds up so that a partly filled last table counts: 2500 panels give 2527 / 28 = 90 tables,
    // the last holding 8.
    const int tables = (panel_count + kRows * kCols - 1) / (kRows * kCols);
    // Makes the farm roughly square: 90 tables at steps of 648 x 122 give sqrt(16.9), rounded up
    // to 5 per line, so 18 lines.
    const int tables_per_line = std::max(1, int(std::ceil(std::sqrt(tables * kTableStepY / kTableStepX))));

    Farm farm;
    farm.manifest = make_empty_object();
    auto& ma = farm.manifest->GetAllocator();
    if (!map_path.empty()) {
        JsonValue maps(rapidjson::kObjectType);
        maps.AddMember("preview", JsonValue(map_path.c_str(), ma), ma);
        farm.manifest->AddMember("maps", maps, ma);
    }

    farm.project = make_empty_object();
    auto& a = farm.project->GetAllocator();
    JsonValue panels(rapidjson::kArrayType);
    panels.Reserve(panel_count, a);
    // The fixed seed repeats the same farm on every run; an added or removed draw shifts the
    // values of all later panels.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const char* priorities[] = {"P0", "P1", "P2", "P3", "P4", "p2", ""};
    const char* statuses[] = {"SPRAWNY", "", "NAPRAWIONY", "naprawiony", "W TRAKCIE", "WYMIENIONY"};
    for (int i = 0; i < panel_count; ++i) {
        const int table = i / (kRows * kCols);
        const int in_table = i % (kRows * kCols);
        const int row = in_table / kCols, col = in_table % kCols;
        const double tx = (table % tables_per_line) * kTableStepX;
        const double ty = (table / tables_per_line) * kTableStepY + 60;
        const double x = tx + col * (kPanelW + kGapX), y = ty + row * (kPanelH + kGapY);
        const double skew = (unit(rng) - 0.5) * 2.0;
        // The margin of 2 covers the skew, which moves a corner by at most 1.
        farm.width = std::max(farm.width, x + kPanelW + 2);
        farm.height = std::max(farm.height, y + kPanelH + 2);

        JsonValue p(rapidjson::kObjectType);
        // Ids count rows and columns from 0, the fields below from 1: panel 30 is "T1-R0-C2" with
        // row 1, col 3.
        const std::string id = "T" + std::to_string(table) + "-R" + std::to_string(row) + "-C" + std::to_string(col);
        p.AddMember("panel_id", JsonValue(id.c_str(), a), a);
        p.AddMember("table_id", JsonValue(("T" + std::to_string(table)).c_str(), a), a);
        p.AddMember("row", row + 1, a);
        p.AddMember("col", col + 1, a);
        p.AddMember("priority", JsonValue(priorities[i % 7], a), a);
        const bool defect = unit(rng) < 0.12;
        p.AddMember("defect", JsonValue(defect ? "HOT-SPOT" : "BRAK DEFEKTU", a), a);
        p.AddMember("service_status", JsonValue(statuses[(i / 3) % 6], a), a);
        JsonValue temp(rapidjson::kObjectType);
        // Index 0 and multiples of 143 match both tests and get the text; only the numeric case
        // draws a random number.
        if (i % 11 == 0) temp.AddMember("max_c", JsonValue("n/a", a), a);
        else if (i % 13 != 0) temp.AddMember("max_c", 20.0 + unit(rng) * 70.0, a);
        temp.AddMember("reference_c", 30.0, a);
        p.AddMember("temperature", temp, a);
        JsonValue poly(rapidjson::kArrayType);
        const double pts[4][2] = {{x + skew, y}, {x + kPanelW + skew, y + skew * 0.3},
                                  {x + kPanelW - skew, y + kPanelH}, {x - skew, y + kPanelH - skew * 0.3}};
        for (const auto& pt : pts) {
            JsonValue xy(rapidjson::kArrayType);
            xy.PushBack(pt[0], a).PushBack(pt[1], a);
            poly.PushBack(xy, a);
        }
        p.AddMember("polygon_2d", poly, a);
        panels.PushBack(p, a);
    }
    farm.project->AddMember("panels", panels, a);
    return farm;
}

}  // namespace heliodex::bench
