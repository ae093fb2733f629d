// Where the image of a texture number is found: beside the model file, by the
// name its TextureFile line gives, then by the numbered names the photogrammetry
// tools write (stem_0_N.jpg, .jpeg, .png). The folder is listed once per model
// load, so that a model with a million texture numbers costs a million
// look-ups in memory, not four million calls to the file system.
#pragma once

#include "ply_reader.h"

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace heliodex {

class TextureLookup {
public:
    // Lists the folder of model_path once.
    TextureLookup(const PlyModel& model, const std::filesystem::path& model_path);

    // The image of texture number n; none when n < 0 or no image is there.
    std::optional<std::filesystem::path> find(int n) const;

private:
    bool has_file(const std::string& name) const;

    const PlyModel& model_;
    std::filesystem::path folder_;
    std::unordered_set<std::string> names_;  // regular files of the folder, as compared
    // The numbered image of each number that has one: stem_0_N with the first
    // of .jpg, .jpeg, .png that is there.
    std::unordered_map<std::int64_t, std::string> numbered_;
};

// The image of texture number n of a model read from model_path (one listing
// of the folder for this call alone).
std::optional<std::filesystem::path> find_texture_image(const PlyModel& model,
                                                        const std::filesystem::path& model_path, int n);

}  // namespace heliodex
