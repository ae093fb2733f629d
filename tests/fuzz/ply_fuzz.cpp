// libFuzzer target of the PLY reader: every input is written to a file and
// read; a PlyError or any other exception is a normal outcome, a crash, a
// sanitizer report, a leak or a hang is a bug.
#include "ply_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// One file per fuzzing process, so parallel jobs do not share it.
const std::filesystem::path& input_path() {
    static const std::filesystem::path path = [] {
        std::random_device rd;
        return std::filesystem::temp_directory_path() /
               ("heliodex_ply_fuzz_" + std::to_string(rd()) + "_" + std::to_string(rd()) + ".ply");
    }();
    // The file goes with the process that made it (registered after the
    // path, so it runs before the path is destroyed).
    static const bool removed_at_exit = (std::atexit([] {
                                             std::error_code ignored;
                                             std::filesystem::remove(input_path(), ignored);
                                         }),
                                         true);
    (void)removed_at_exit;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(input_path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return 0;
    }
    try {
        const heliodex::PlyModel model = heliodex::_read_textured_ply(input_path());
        // Whatever was accepted is consistent.
        if (model.vertices.size() % 3 != 0) __builtin_trap();
        if (model.colors && model.colors->size() != model.vertices.size()) __builtin_trap();
        if (model.faces) {
            const heliodex::PlyFaces& f = *model.faces;
            if (model.kind != "mesh" || f.vertex_indices.size() != 3 * f.size() ||
                f.texcoord.size() != 6 * f.size() || f.vertex_count.size() != f.size() ||
                f.texcoord_count.size() != f.size())
                __builtin_trap();
        } else if (model.kind != "point_cloud" || !model.texture_files.empty()) {
            __builtin_trap();
        }
    } catch (const heliodex::PlyError&) {
    } catch (const std::exception&) {
    }
    return 0;
}
