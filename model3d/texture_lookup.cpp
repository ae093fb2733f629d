#include "texture_lookup.h"

#include "paths.h"

#include <QString>

#include <array>
#include <limits>
#include <vector>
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

constexpr std::array<const char*, 3> kNumberedSuffixes = {".jpg", ".jpeg", ".png"};

// The number N of a key "prefix N suffix", written as std::to_string writes
// a non-negative int (no sign, no leading zero), or none.
std::optional<std::int64_t> numbered_part(const std::string& key, const std::string& prefix,
                                          const std::string& suffix) {
    if (key.size() <= prefix.size() + suffix.size() || key.compare(0, prefix.size(), prefix) != 0 ||
        key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    const std::size_t digits = key.size() - prefix.size() - suffix.size();
    if (digits > 10 || (digits > 1 && key[prefix.size()] == '0')) return std::nullopt;
    std::int64_t n = 0;
    for (std::size_t i = prefix.size(); i < prefix.size() + digits; ++i) {
        if (key[i] < '0' || key[i] > '9') return std::nullopt;
        n = n * 10 + (key[i] - '0');
    }
    if (n > std::numeric_limits<int>::max()) return std::nullopt;
    return n;
}

}  // namespace

TextureLookup::TextureLookup(const PlyModel& model, const std::filesystem::path& model_path)
    : model_(model), folder_(model_path.parent_path()) {
    std::vector<std::string> listed;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder_, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        const std::string name = path_to_utf8(it->path().filename());
        if (names_.insert(name_key(name)).second) listed.push_back(name);
    }
    const std::string prefix = name_key(path_to_utf8(model_path.stem()) + "_0_");
    for (std::size_t s = 0; s < kNumberedSuffixes.size(); ++s) {
        const std::string suffix = name_key(kNumberedSuffixes[s]);
        for (const std::string& name : listed) {
            const auto n = numbered_part(name_key(name), prefix, suffix);
            // An earlier suffix wins: emplace keeps it.
            if (n) numbered_.emplace(*n, path_to_utf8(model_path.stem()) + "_0_" + std::to_string(*n) +
                                             kNumberedSuffixes[s]);
        }
    }
}

bool TextureLookup::has_file(const std::string& name) const { return names_.count(name_key(name)) != 0; }

std::optional<std::filesystem::path> TextureLookup::find(int n) const {
    if (n < 0) return std::nullopt;
    // The name of the TextureFile line; without one, the numbered .jpg name,
    // which the numbered names below try first anyway.
    if (std::size_t(n) < model_.texture_files.size()) {
        std::string name = model_.texture_files[std::size_t(n)];
        // Only the file name counts: the folders of another computer are
        // dropped, and both slash and backslash separate them.
        const std::size_t cut = name.find_last_of("/\\");
        if (cut != std::string::npos) name.erase(0, cut + 1);
        // "." and ".." would name a folder (and ".." one outside the model's);
        // only a regular file beside the model counts as found.
        if (!name.empty() && name != "." && name != ".." && has_file(name)) return folder_ / utf8_path(name);
    }
    const auto it = numbered_.find(n);
    if (it == numbered_.end()) return std::nullopt;
    return folder_ / utf8_path(it->second);
}

std::optional<std::filesystem::path> find_texture_image(const PlyModel& model,
                                                        const std::filesystem::path& model_path, int n) {
    return TextureLookup(model, model_path).find(n);
}

}  // namespace heliodex
