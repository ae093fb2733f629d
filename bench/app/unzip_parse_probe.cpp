// The reference of the first open in a new process: a program that unzips
// a package's manifest and project document into memory and parses them
// (the least any open does), then prints its CPU time ("cpu_ms=N") as the viewer does when
// measured (HELIODEX_EXIT_AFTER_PAINT).
//   unzip_parse_probe PACKAGE
#include "archive.h"
#include "json.h"
#include "paths.h"

#include <cstdio>
#include <ctime>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: unzip_parse_probe PACKAGE\n");
        return 2;
    }
    try {
        const heliodex::ZipArchive archive(heliodex::utf8_path(argv[1]));
        const auto manifest = heliodex::parse_json(archive.read_entry("manifest.json"), "manifest.json");
        const auto project = heliodex::parse_json(archive.read_entry("data/project.json"), "project.json");
        if (!manifest->IsObject() || !project->IsObject()) return 1;
        std::printf("cpu_ms=%.3f\n", 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unzip_parse_probe: %s\n", e.what());
        return 1;
    }
}
