#include "texture_lookup.h"

#include "paths.h"

#include <QString>

#include <system_error>

namespace heliodex {

namespace {

// The key a name is compared by: as the file system compares names. Windows
// and macOS folders ignore letter case; the others do not.
std::string name_key(const std::string& name) {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return QString::fromStdString(name).toLower().toStdString();
#else
    return name;
#endif
}

}  // namespace

FolderListing::FolderListing(const std::filesystem::path& folder) : folder_(folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_regular_file(type_ec)) names_.insert(name_key(path_to_utf8(it->path().filename())));
    }
}

bool FolderListing::has_file(const std::string& name) const { return names_.count(name_key(name)) != 0; }

std::optional<std::filesystem::path> find_texture_image(const PlyModel& model,
                                                        const std::filesystem::path& model_path, int n,
                                                        const FolderListing& listing) {
    if (n < 0) return std::nullopt;
    const std::string stem = path_to_utf8(model_path.stem());
    const std::string numbered = stem + "_0_" + std::to_string(n);
    std::string name = std::size_t(n) < model.texture_files.size() ? model.texture_files[std::size_t(n)]
                                                                    : numbered + ".jpg";
    // Only the file name counts: the folders of another computer are dropped,
    // and both slash and backslash separate them.
    const std::size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    // "." and ".." would name a folder (and ".." one outside the model's);
    // only a regular file beside the model counts as found.
    if (!name.empty() && name != "." && name != ".." && listing.has_file(name)) {
        return listing.folder() / utf8_path(name);
    }
    for (const char* suffix : {".jpg", ".jpeg", ".png"}) {
        const std::string candidate = numbered + suffix;
        if (listing.has_file(candidate)) return listing.folder() / utf8_path(candidate);
    }
    return std::nullopt;
}

}  // namespace heliodex
