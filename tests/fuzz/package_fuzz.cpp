// libFuzzer target of the package open up to the documents: every input is
// an archive held in memory; its manifest and project entry are read,
// parsed and normalised, and the report entry is read. Package errors are
// normal outcomes; a crash, a sanitizer report, a leak or a hang is a bug.
#include "archive.h"
#include "json.h"
#include "package_reader.h"
#include "panel_rules.h"
#include "paths.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace heliodex;
    try {
        const ZipArchive zip =
            ZipArchive::from_bytes(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.solpak");
        (void)zip.declared_size();
        const PackageDocuments docs = load_solpak_documents(zip);
        (void)project_panels(docs.project);
        const JsonValue* d = member(*docs.manifest, "data");
        const JsonValue* report = (d && d->IsObject()) ? member(d, "report") : nullptr;
        if (!is_empty(report)) {
            const std::string entry = display_text(report);
            (void)sanitize_entry_name(entry);
            (void)resolve_in_workdir("/w", entry);
            (void)parse_json(zip.read_entry(entry), entry);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
