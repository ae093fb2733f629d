#include "opened_report.h"

#include "errors.h"
#include "open_progress.h"
#include "package_reader.h"
#include "panel_rules.h"
#include "paths.h"

#include <exception>
#include <string_view>
#include <system_error>

namespace heliodex {

namespace {

// The package's documents, read into `opened` (whose working directory holds
// the extracted package). Throws the failure, or OpenCancelled.
void read_documents(OpenedReport& opened, OpenProgress& progress) {
    const std::filesystem::path& base_dir = opened.base_dir;

    // Manifest, project document, normalised temperatures.
    JsonDocPtr manifest = read_json_file(base_dir / MANIFEST_ENTRY, MANIFEST_ENTRY);
    if (!manifest->IsObject()) throw FormatError("Nieprawidłowy manifest: manifest.json nie jest obiektem JSON.");
    const std::string entry = project_entry_name(*manifest);
    const auto project_file = resolve_in_workdir(base_dir, entry);
    if (!project_file) throw FileError("W pakiecie brak pliku projektu " + entry + ".");
    ProjectFacts facts;
    JsonDocPtr project =
        read_json_file(*project_file, entry, facts, [&progress](double read) { progress.reading_project(read); });
    if (!project->IsObject()) throw FormatError("Nieprawidłowy projekt: " + entry + " nie jest obiektem JSON.");
    normalize_project_temperature_fields(*project, facts);

    // The report document; an unreadable report entry is no failure.
    JsonPtr report_data = make_empty_object();
    const JsonValue* data = member(*manifest, "data");
    const JsonValue* report_path = (data && data->IsObject()) ? member(data, "report") : nullptr;
    if (!is_empty(report_path)) {
        const auto file = resolve_in_workdir(base_dir, display_text(report_path));
        std::error_code ec;
        if (file && std::filesystem::is_regular_file(*file, ec)) {
            try {
                report_data = read_json_file(*file, display_text(report_path));
            } catch (const std::exception&) {
                report_data = make_empty_object();
            }
        }
    }
    const bool report_from_project =
        is_empty(report_data) && member(*project, "report") && member(*project, "report")->IsObject();

    // The report's texts and inspection data travel with the project.
    const JsonValue* report_source = report_from_project ? member(*project, "report") : report_data.get();
    if (report_source && report_source->IsObject()) {
        auto& a = project->GetAllocator();
        for (const char* key : {"report_texts", "inspection_meta"}) {
            // Found again for each member: adding one to the project may
            // move the project's own `report` object in memory.
            if (report_from_project) report_source = member(*project, "report");
            const char* source_key = std::string_view(key) == "report_texts" ? "texts" : "inspection_meta";
            const JsonValue* value = member(report_source, source_key);
            if (!value || !value->IsObject()) continue;
            JsonValue copy(*value, a);
            auto it = project->FindMember(key);
            if (it != project->MemberEnd()) it->value = copy;
            else project->AddMember(rapidjson::StringRef(key), copy, a);
        }
    }
    // Taken after the project has its last members: adding members may
    // move the project's own `report` object in memory.
    if (report_from_project) report_data = json_alias(project, member(*project, "report"));

    opened.manifest = std::move(manifest);
    opened.project = std::move(project);
    opened.report_data = std::move(report_data);
}

}  // namespace

OpenReportResult open_report(const QString& path, OpenProgress& progress) {
    OpenReportResult result;
    try {
        OpenedReport opened;
        // A fresh working directory, beside the one of the report on screen.
        opened.temp_dir = std::make_unique<WorkingDir>();
        opened.base_dir = utf8_path(opened.temp_dir->path().toStdString());
        // The whole package, kept inside the working directory.
        extract_package_with_progress(progress, utf8_path(path.toStdString()), opened.base_dir);
        read_documents(opened, progress);
        // A cancel seen by now still ends the open with nothing changed.
        progress.check_cancelled();
        result.report = std::move(opened);
    } catch (const OpenCancelled&) {
        // The user's own choice; what the open wrote goes with its working
        // directory.
        result.cancelled = true;
    } catch (const std::exception& e) {
        result.error = failure_text(e);
    } catch (...) {
        result.error = "Nieznany błąd podczas otwierania pakietu.";
    }
    return result;
}

}  // namespace heliodex
