// Where the image of a texture number is found: beside the model file, by the
// name its TextureFile line gives, then by the numbered names the photogrammetry
// tools write. The folder is listed once per model load, so that a model with
// a million texture numbers costs a million look-ups in memory, not four
// million calls to the file system.
#pragma once

#include "ply_reader.h"

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>

namespace heliodex {

// The regular files of one folder (symbolic links to regular files count),
// listed once.
class FolderListing {
public:
    explicit FolderListing(const std::filesystem::path& folder);
    const std::filesystem::path& folder() const { return folder_; }
    // Whether a regular file of this name (UTF-8) is in the folder.
    bool has_file(const std::string& name) const;

private:
    std::filesystem::path folder_;
    std::unordered_set<std::string> names_;
};

// The image of texture number n of a model read from model_path, looked up in
// the listing of the model's folder; none when n < 0 or no image is there.
std::optional<std::filesystem::path> find_texture_image(const PlyModel& model,
                                                        const std::filesystem::path& model_path, int n,
                                                        const FolderListing& listing);

}  // namespace heliodex
