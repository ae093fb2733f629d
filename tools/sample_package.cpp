/*
 * Turns the options into a finished package. One Farm is built first and every document, image and
 * model is made from it, so they describe the same panels and defects. Entries are collected in a
 * PackageBuilder and go to the output path in the final write call.
 */
#include "sample_package.h"

#include "package_builder.h"
#include "sample_documents.h"
#include "sample_farm.h"
#include "sample_images.h"
#include "sample_model.h"

#include <QImage>

namespace heliodex::tools {

using sample::build_farm;
using sample::encode;
using sample::media_path;

// A table holds 2 × 50 = 100 modules and the division drops the remainder, so pass a multiple of
// 100: 250 gives 2 tables with 200 modules.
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
    const sample::Farm farm = build_farm(options);
    return sample::project_json(farm, options.with_report && options.report_in_project);
}

void write_sample_package(const std::filesystem::path& out, const SampleOptions& options) {
    const sample::Farm farm = build_farm(options);
    PackageBuilder zip;
    zip.add("manifest.json", sample::manifest_json(farm));
    // The report goes either into this document or into its own entry below, not into both.
    zip.add("data/project.json", sample::project_json(farm, options.with_report && options.report_in_project));
    if (options.with_report && !options.report_in_project) { zip.add("data/report.json", sample::report_json(farm)); }
    if (options.with_images) {
        const QImage map = sample::render_map(farm);
        zip.add("maps/preview.jpg", encode(map, "JPG", 88), false);
        // Large maps trade some size for a much faster encode.
        const bool large = static_cast<qint64>(map.width()) * map.height() > 4'000'000;
        // For PNG, Qt reads the quality as compression effort: 80 compresses lightly and -1 is the
        // default. The pixels are lossless either way.
        zip.add("maps/ir.png", encode(map, "PNG", large ? 80 : -1), false);
    }
    if (farm.media) {
        for (const sample::Panel& p : farm.panels) {
            if (!p.has_media) continue;
            double lo = 0, hi = 0;
            // Has to run before render_histogram, because it sets the palette range lo and hi that
            // the histogram is drawn with.
            const QImage roi = sample::render_roi(p, lo, hi);
            zip.add(media_path(p, "source_annotated.png"), encode(sample::render_source(farm, p), "PNG"), false);
            zip.add(media_path(p, "thermal_roi.png"), encode(roi, "PNG"), false);
            zip.add(media_path(p, "temperature_histogram.png"), encode(sample::render_histogram(p, lo, hi), "PNG"),
                    false);
        }
    }
    if (options.with_model) {
        const sample::Model model = sample::build_model(farm);
        // The PLY header names its textures without a folder, so the three entries stay together
        // and keep these file names.
        zip.add("model/farm.ply", model.ply);
        zip.add("model/farm_0_0.jpg", model.ground_jpg, false);
        zip.add("model/farm_0_1.jpg", model.module_jpg, false);
    }
    if (options.with_logo) zip.add("branding/logo.png", encode(sample::render_logo(), "PNG"), false);
    zip.write(out);
}

}  // namespace heliodex::tools
