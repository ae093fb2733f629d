// Opening a report package up to the point where the window shows it: a
// fresh working directory, the package extracted into it, the manifest,
// project and report documents read and joined. Nothing on screen changes
// here; the window puts what this gives in place of the report it shows
// (MainWindow::load_report_path).
#pragma once

#include "json.h"
#include "working_dir.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace heliodex {

class OpenProgress;

// The documents of an opened package and the working directory that holds
// its files; the directory goes with the object.
struct OpenedReport {
    std::unique_ptr<WorkingDir> temp_dir;
    std::filesystem::path base_dir;  // the working directory's path
    JsonDocPtr manifest;
    // The temperatures in the 1.2 names; the report's `texts` and
    // `inspection_meta` copied in as `report_texts` and `inspection_meta`.
    JsonDocPtr project;
    // The report entry's document, or else the project's own `report`
    // object, or else an empty object.
    JsonPtr report_data;
};

// What open_report gives: the report, or why there is none.
struct OpenReportResult {
    std::optional<OpenedReport> report;
    std::string error;       // the failure's Polish text, shown as it stands
    bool cancelled = false;  // the user cancelled: no report and nothing to say
};

// Opens the package at `path`, telling `progress` how far it is; the last
// point at which the user can cancel is passed before it returns. A report
// entry that is missing or unreadable is no failure (see `report_data`).
OpenReportResult open_report(const QString& path, OpenProgress& progress);

}  // namespace heliodex
