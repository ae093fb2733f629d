// The printable work order for the service crew: an A4 PDF with a title
// page, optionally a page of the inspection summary, the map with the
// defects outlined and numbered, and one block per defect, most urgent first.
#pragma once

#include "json.h"
#include "repair_mark.h"
#include "severity.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QRectF;

namespace heliodex {

// Paints the inspection summary into a rectangle of a page, in device
// pixels of a 300 dpi A4 page. The work order does not draw the summary's
// charts itself: whoever has them hands over the painting.
using WorkOrderSummaryPainter = std::function<void(QPainter& painter, const QRectF& area)>;

struct WorkOrderInput {
    std::string site;                                // site name, may be empty
    std::string inspection_date;                     // may be empty
    std::optional<std::filesystem::path> base_dir;   // working directory: analysis images
    std::optional<std::filesystem::path> map_image;  // the map's background image, if any
    std::vector<JsonPtr> panels;                     // the defects, in the order of the list
    // With a rule each block gives the panel's ΔTn and class; with
    // `group_by_class` too, each priority lists its most severe class first.
    std::optional<SeverityRule> severity;
    bool group_by_class = false;
    // With a painter, the page after the title page is the summary of the
    // inspection, before the map: the crew sees the whole before the parts.
    WorkOrderSummaryPainter summary;
    // Every panel of the report: the map page labels the tables with them,
    // as the map does. None: a map without table labels.
    std::vector<JsonPtr> farm_panels;
    // With the crew's log, each block whose panel the log holds says so in a
    // line "Dziennik napraw": "zrobione — " and the state when nothing more
    // is to be done there, the state alone when it is to be checked again.
    RepairMarkFn repair_mark;
};

inline constexpr int WORK_ORDER_BLOCKS_PER_PAGE = 3;

// Pages of a work order of `defects` defects: title page, the summary page
// when there is one, map page, and one page per three defects.
int work_order_page_count(std::size_t defects, bool with_summary = false);

// The records in work-order order: P4 first down to P0, then those without a
// priority class; the order of the list within one class. The class is the
// first of P0..P4 found in the upper-cased priority text, as for its colour.
std::vector<JsonPtr> work_order_sequence(const std::vector<JsonPtr>& panels);
// The same, and within one priority class by severity class when `by_class`
// is given: "pilna naprawa" first, "brak klasy" last, list order within.
std::vector<JsonPtr> work_order_sequence(const std::vector<JsonPtr>& panels, const SeverityRule* by_class);

// The map image the map view shows: the first of the manifest's maps
// `preview`, `ir`, `rgb` that is named, inside the working directory.
std::optional<std::filesystem::path> work_order_map_file(const std::filesystem::path& base_dir,
                                                         const JsonValue& manifest);

// Called after each finished page with the pages done and the total; a false
// answer stops the writing (nothing is left at `out`).
using WorkOrderProgress = std::function<bool(int done, int total)>;

// Writes the PDF, page by page, so that memory does not grow with the number
// of defects. Returns false when stopped through `progress`. Throws FileError
// with a Polish description when the file cannot be written; a file already
// at `out` is replaced only on success. Needs a QGuiApplication (fonts).
bool write_work_order_pdf(const std::filesystem::path& out, const WorkOrderInput& input,
                          const WorkOrderProgress& progress = {});

}  // namespace heliodex
