// A realistic sample report package: a small farm with a map, per-panel
// analysis images, a report document and a textured 3D model.
//
// Everything is derived from the options alone (the seed included), so the
// same options always give the same bytes on every platform. Images are drawn
// without text rendering through fonts, so no QGuiApplication is needed; a
// QCoreApplication helps the JPEG writer plugin to be found.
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

    // Time the package was made (ISO 8601); empty: two days after the
    // inspection date at 16:20 UTC.
    std::string created_at;
    // Per-panel analysis images are written only up to this many panels; a
    // larger farm gets the map images alone (and no `media` members).
    int media_panel_limit = 2000;
    bool with_logo = true;  // branding/logo.png named by the manifest
    // The report document goes into the project document's `report` member
    // instead of a report entry (only with with_report).
    bool report_in_project = false;
    // The same farm (same options and seed) inspected a year later: some
    // defects mended, some new, the others with other temperatures,
    // priorities and statuses.
    bool follow_up = false;
    // Inspection `series_index` (0 first) of a series of `series_count`
    // inspections of the farm (sample_series.h); no series while the count
    // is 0. The inspection date is the series' date of the index, counted
    // from `inspection_date`.
    int series_count = 0;
    int series_index = 0;
};

// A large farm of `panels` modules (tables of 2 rows × 50), without images
// or a model: the input of the benchmarks.
SampleOptions large_farm(int panels);

// The project document (JSON text) of a sample farm.
std::string sample_project_json(const SampleOptions& options);
// Writes the whole package.
void write_sample_package(const std::filesystem::path& out, const SampleOptions& options);

}  // namespace heliodex::tools
