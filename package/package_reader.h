// Where the documents of a package are, and reading them.
#pragma once

#include "json.h"

#include <filesystem>
#include <string>

namespace heliodex {

inline constexpr const char* MANIFEST_ENTRY = "manifest.json";
inline constexpr const char* DEFAULT_PROJECT_ENTRY = "data/project.json";

// The project entry named by the manifest: `data`.`project`, or
// "data/project.json" when `data` has no `project` (absent, or any value
// that is not an object).
// A `project` member that is not a non-empty text names no readable entry
// (FormatError).
std::string project_entry_name(const JsonValue& manifest);

// Reads and parses a JSON file; `what` names it in failure descriptions.
JsonDocPtr read_json_file(const std::filesystem::path& file, const std::string& what);
// The same for a project document, with what its parse found out.
JsonDocPtr read_json_file(const std::filesystem::path& file, const std::string& what, ProjectFacts& facts,
                          const ParseProgressFn& progress = {});

// Manifest and project document of a package straight from the archive,
// the project normalised. Nothing is extracted.
struct PackageDocuments {
    JsonDocPtr manifest;
    JsonDocPtr project;
};
PackageDocuments load_solpak_project(const std::filesystem::path& package);

class ZipArchive;
// The same from an archive already open (a file or bytes in memory);
// `places` tells what the project keeps of where its panels lie.
PackageDocuments load_solpak_documents(const ZipArchive& zip, PanelPlaces places = PanelPlaces::Kept);

}  // namespace heliodex
