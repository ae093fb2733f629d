// Writes the work order, the spreadsheet and the CSV of a package's defects,
// to look at (not a test): export_sample PACKAGE.solpak OUT_FOLDER
#include "archive.h"
#include "defects_export.h"
#include "package_reader.h"
#include "panel_rules.h"
#include "paths.h"
#include "work_order.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

using namespace heliodex;

// Returns 2 for a wrong number of arguments, 1 when reading or writing throws a std::exception,
// whose text goes to stderr, and 0 once all three files are written.
int main(int argc, char** argv) {
    // Must exist before the PDF is painted, since Qt needs the application object for fonts. It
    // also takes the options it knows out of argc, so the check below counts only what is left.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: export_sample PACKAGE.solpak OUT_FOLDER\n");
        return 2;
    }
    try {
        // Deleted with its contents at the end of the try block, so the work order, which gets
        // this folder as its base, has to be written inside the block.
        QTemporaryDir work;
        const std::filesystem::path base(work.path().toStdString());
        ZipArchive(utf8_path(argv[1])).extract_all(base);
        JsonDocPtr manifest = read_json_file(base / MANIFEST_ENTRY, MANIFEST_ENTRY);
        JsonDocPtr project = read_json_file(base / project_entry_name(*manifest), "project");
        normalize_project_temperature_fields(*project);
        std::vector<JsonPtr> defects;
        for (const JsonPtr& p : project_panels(project)) {
            if (is_defect(*p)) defects.push_back(p);
        }
        const std::filesystem::path out = utf8_path(argv[2]);
        DefectExport data{text_or(member(*manifest, "site_name"), ""), text_or(member(*manifest, "inspection_date"), ""),
                          defects, std::nullopt, {}};
        write_defects_xlsx(out / "usterki.xlsx", data);
        write_defects_csv(out / "usterki.csv", data);
        // The work order gets the defects and, separately, every panel of the project.
        WorkOrderInput input{data.site, data.inspection_date, base, work_order_map_file(base, *manifest), defects,
                            std::nullopt, false, {}, project_panels(project), {}};
        write_work_order_pdf(out / "zlecenie.pdf", input);
        std::printf("%zu defects, %d pages\n", defects.size(), work_order_page_count(defects.size()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
