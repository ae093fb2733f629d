/*
 * Finds, reads and parses the manifest and project documents, either from loose files or from an
 * open archive. For an archive the manifest comes first, because it names the project entry; the
 * project is then parsed together with its facts, which steer the temperature normalisation that
 * follows. Each parse also gets a callback that fetches the same bytes again.
 */
#include "package_reader.h"

#include "archive.h"
#include "document_budget.h"
#include "errors.h"
#include "panel_rules.h"
#include "paths.h"

namespace heliodex {

std::string project_entry_name(const JsonValue& manifest) {
    // A `data` that is not an object has no `project` member either.
    const JsonValue* project = member(member(manifest, "data"), "project");
    if (!project) return DEFAULT_PROJECT_ENTRY;
    // A JSON null counts as present, so it is refused here instead of giving the default entry.
    if (!project->IsString() || project->GetStringLength() == 0) {
        throw FormatError("Manifest nie wskazuje pliku projektu (pole data.project jest puste lub nie jest tekstem).");
    }
    return display_text(project);
}

namespace {

// The bytes of a document file of the package; `what` names it.
std::string document_bytes(const std::filesystem::path& file, const std::string& what) {
    std::error_code ec;
    // With an error code the query does not throw: a path that cannot be examined gives false and
    // is reported as a missing file.
    if (!std::filesystem::is_regular_file(file, ec)) throw FileError("W pakiecie brak pliku " + what + ".");
    // Refused before it is read: the parse would refuse it anyway.
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    // A failed size query does not stop the reading; a file of exactly the limit passes.
    if (!ec && size > MAX_DOCUMENT_BYTES) throw FormatError(document_too_large_text(what, size, MAX_DOCUMENT_BYTES));
    return read_file_bytes(file);
}

}  // namespace

JsonDocPtr read_json_file(const std::filesystem::path& file, const std::string& what) {
    std::string bytes = document_bytes(file, what);
    return parse_json_in_place(bytes, what, nullptr, {}, [&] { return document_bytes(file, what); });
}

JsonDocPtr read_json_file(const std::filesystem::path& file, const std::string& what, ProjectFacts& facts,
                          const ParseProgressFn& progress) {
    std::string bytes = document_bytes(file, what);
    return parse_json_in_place(bytes, what, &facts, progress, [&] { return document_bytes(file, what); });
}

PackageDocuments load_solpak_project(const std::filesystem::path& package) {
    // The temporary archive lives until the whole call has returned, so the callbacks can still
    // read from it.
    return load_solpak_documents(ZipArchive(package));
}

PackageDocuments load_solpak_documents(const ZipArchive& zip, PanelPlaces places) {
    PackageDocuments docs;
    std::string manifest = zip.read_entry(MANIFEST_ENTRY);
    docs.manifest = parse_json_in_place(manifest, MANIFEST_ENTRY, nullptr, {}, [&] { return zip.read_entry(MANIFEST_ENTRY); });
    // The text is dropped here; from now on only the parsed manifest may be used.
    manifest = std::string();
    // Without this test a manifest with another root would look like one without `data` and lead
    // to the default entry.
    if (!docs.manifest->IsObject()) throw FormatError("Nieprawidłowy manifest: manifest.json nie jest obiektem JSON.");
    const std::string entry = project_entry_name(*docs.manifest);
    ProjectFacts facts;
    std::string project = zip.read_entry(entry);
    docs.project = parse_json_in_place(project, entry, &facts, {}, [&] { return zip.read_entry(entry); }, places);
    normalize_project_temperature_fields(*docs.project, facts);
    return docs;
}

}  // namespace heliodex
