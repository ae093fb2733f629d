// Writes seed inputs of the package-layer fuzz targets into four folders
// below the given one: json/, package/, manifest/ and compare/.
#include "raw_zip.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace heliodex::tools;

// panel_count is a number and defect_count a text, so one seed carries both ways of writing a
// count. The logo, preview and model paths name archive entries, and of these only
// maps/preview.png is packed below, in deflated.solpak.
const char* const MANIFEST =
    R"({"site_name": "Farma Zielona", "inspection_date": "2026-06-14", "created_at": "2026-06-15T10:00:00",
"panel_count": 6, "defect_count": "4", "schema": "solpak/1.2",
"data": {"project": "data/project.json", "report": "data/report.json"}, "logo": "branding/logo.png",
"maps": {"preview": "maps/preview.png"}, "model3d": "model/farm.ply"})";

// Numbers come bare, as text ("2", "40.5") and as null, and NaN and -Infinity stand where standard
// JSON allows no such value. The ids cover a text, a number (7) and a non-ASCII letter. A-1 and
// Ł-2 occur in PROJECT_11 too, which gives the compare seed panels present in both documents.
const char* const PROJECT_12 = R"({"panels": [
{"panel_id": "A-1", "table_id": "T1", "row": 1, "col": "2", "priority": "P3", "defect": "Hot-spot",
 "service_status": "DO NAPRAWY", "temperature": {"min_c": 30, "avg_c": 35.5, "max_c": 61.25, "reference_c": "40.5",
 "delta_reference_c": null}, "polygon_2d": [[10, 10], [40, 10], [40, 30.5], [10, 30]],
 "polygon_3d": [[0, 0, 0], [1, 0, 0], [1, 1, 0.5]], "coordinate_3d": [0.5, 0.5, 0, 9],
 "media": {"thermal_roi": "media/A-1/roi.png"}},
{"panel_id": 7, "priority": "p1", "defect": "BRAK DEFEKTU", "service_status": "NAPRAWIONY"},
{"panel_id": "Ł-2", "defect": "Pęknięcie", "temperature": {"max_c": NaN, "string_reference_c": -Infinity}}
], "report": {"texts": {"section_1_title": "Dane"}}, "inspection_meta": {"client": "Klient"}})";

// Read as the older document against PROJECT_12, A-1 goes from P1 to P3, from NAPRAWIONY to DO
// NAPRAWY and from 50 to 61.25 in max_c, B-9 disappears and 7 appears. Changing an id here takes
// that pairing away.
const char* const PROJECT_11 = R"({"panels": [
{"panel_id": "A-1", "priority": "P1", "defect": "Hot-spot", "service_status": "NAPRAWIONY",
 "temperature": {"max_c": 50, "avg_c": 33, "string_reference_c": 40, "delta_neighbor_c": 5}},
{"panel_id": "B-9", "priority": "P4", "defect": "Dioda", "temperature": {"max_c": "1e2", "string_reference_c": 40}},
{"panel_id": "Ł-2", "defect": "BRAK DEFEKTU", "service_status": "SPRAWNY"}
]})";

// Binary mode keeps each "\n" a single byte on every platform; the compare separator and the
// archives both depend on exact bytes. The unnamed stream is closed at the end of its statement.
void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: package_fuzz_seeds FOLDER\n";
        return 2;
    }
    const fs::path out = argv[1];
    // The order counts: MANIFEST and the two projects must stay the first three, because the
    // second loop below copies items 0 to 2 into manifest/ as well.
    const std::vector<std::string> json = {
        MANIFEST, PROJECT_12, PROJECT_11, "[1, -0.0, 1e-05, 1e+16, 12.9, \"12\", \" 3 \", true, null, {}, []]",
        R"({"a": 1, "a": 2, "b": {"a": [NaN, Infinity, -Infinity]}})", "\"\\u0141\\ud83d\\ude00\"", "0.0000000000000000000001"};
    for (size_t i = 0; i < json.size(); ++i) write(out / "json" / ("seed" + std::to_string(i) + ".json"), json[i]);
    for (size_t i = 0; i < 3; ++i) write(out / "manifest" / ("seed" + std::to_string(i) + ".json"), json[i]);
    write(out / "manifest" / "counts.json", R"({"panel_count": " 12 ", "defect_count": 3.9, "site_name": 5})");
    // The compare target splits at the first "\n----\n" and takes the text before it as the older
    // document. One side has to be a std::string, since two char pointers cannot be added.
    write(out / "compare" / "seed0.txt", std::string(PROJECT_11) + "\n----\n" + PROJECT_12);
    write(out / "compare" / "seed1.txt", std::string(PROJECT_12) + "\n----\n" + PROJECT_12);
    write(out / "compare" / "seed2.txt", std::string("{}\n----\n{\"panels\": []}"));

    const std::string report = R"({"texts": {"section_1_title": "Dane"}, "inspection_meta": {"client": "Klient SA"}})";
    write(out / "package" / "stored.solpak",
          raw_zip({stored_entry("manifest.json", MANIFEST), stored_entry("data/project.json", PROJECT_12),
                   stored_entry("data/report.json", report)}));
    write(out / "package" / "deflated.solpak",
          raw_zip({deflated_entry("manifest.json", MANIFEST), deflated_entry("data/project.json", PROJECT_11),
                   deflated_entry("data/report.json", report), deflated_entry("maps/preview.png", "\x89PNG")}));
    // Only the project entry gets the flag. The manifest beside it is "{}", so it gives no path to
    // the project.
    RawEntry big = deflated_entry("data/project.json", PROJECT_12);
    big.zip64 = true;
    write(out / "package" / "zip64.solpak", raw_zip({stored_entry("manifest.json", "{}"), big}));
    write(out / "package" / "default_project.solpak",
          raw_zip({stored_entry("manifest.json", R"({"data": null})"), stored_entry("data/project.json", "{}")}));
    return 0;
}
