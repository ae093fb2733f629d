// libFuzzer target of the library's quick read of a package: every input is
// the text of a manifest, stored in a package file that is read with
// read_solpak_metadata. A failure lands in the entry's error; a crash, a
// sanitizer report, a leak or a hang is a bug.
#include "library_entry.h"
#include "raw_zip.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

const std::filesystem::path& package_path() {
    static const std::filesystem::path path = [] {
        std::random_device rd;
        return std::filesystem::temp_directory_path() /
               ("heliodex_manifest_fuzz_" + std::to_string(rd()) + "_" + std::to_string(rd()) + "_2026.solpak");
    }();
    // The file goes with the process that made it (registered after the
    // path, so it runs before the path is destroyed).
    static const bool removed_at_exit = (std::atexit([] {
                                             std::error_code ignored;
                                             std::filesystem::remove(package_path(), ignored);
                                         }),
                                         true);
    (void)removed_at_exit;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace heliodex;
    const std::string manifest(reinterpret_cast<const char*>(data), size);
    tools::write_bytes(package_path(), tools::raw_zip({tools::stored_entry("manifest.json", manifest)}));
    const LibraryEntry e = read_solpak_metadata(QString::fromStdString(package_path().string()));
    (void)library_entry_text(e);
    // A year is four characters when there is one.
    if (!e.report_year.isEmpty() && e.report_year.size() != 4) __builtin_trap();
    return 0;
}
