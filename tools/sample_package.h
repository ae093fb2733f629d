// A realistic sample report package: a small farm with a map, per-panel
// analysis images, a report document and a textured 3D model.
#pragma once

#include <filesystem>
#include <string>

namespace heliodex::tools {

struct SampleOptions {
    std::string site_name = "Farma PV Zielona Dolina";
    std::string inspection_date = "2026-06-14";
    int tables = 6;           // mounting tables
    int rows_per_table = 2;   // rows of modules on each table
    int cols_per_table = 12;  // modules per row
    bool format_1_1 = false;  // 1.1 temperature names instead of 1.2
    bool with_images = true;  // map image and analysis images
    bool with_report = true;  // report entry
    bool with_model = true;   // textured PLY model
    unsigned seed = 7;        // varies defects and temperatures
};

// The project document (JSON text) of a sample farm.
std::string sample_project_json(const SampleOptions& options);
// Writes the whole package.
void write_sample_package(const std::filesystem::path& out, const SampleOptions& options);

}  // namespace heliodex::tools
