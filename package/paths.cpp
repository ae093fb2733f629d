/*
 * Converts between UTF-8 text and filesystem paths and reduces relative names to clean components,
 * taking both slash and backslash as separators. Two policies share the same splitter: names for
 * the working directory are refused when they are absolute or climb out, while entry names merely
 * lose the unwanted parts. The work is done on the text alone, without looking at the disk.
 */
#include "paths.h"

#include <vector>

namespace heliodex {

namespace {

std::vector<std::string_view> split_components(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // The loop runs one step past the end to close the last component. Empty components are
    // dropped: "a//b\c/" gives a, b and c.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '/' || s[i] == '\\') {
            if (i > start) parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool has_drive(std::string_view s) {
    return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

}  // namespace

std::filesystem::path utf8_path(std::string_view utf8) {
    // The char8_t string makes the path constructor read the bytes as UTF-8 rather than in the
    // platform's narrow encoding.
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string path_to_utf8(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

namespace {

std::optional<std::vector<std::string_view>> workdir_components(std::string_view rel) {
    if (rel.empty() || rel.front() == '/' || rel.front() == '\\' || has_drive(rel)) return std::nullopt;
    if (rel.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> kept;
    for (std::string_view part : split_components(rel)) {
        if (part == ".") continue;
        if (part == "..") {
            if (kept.empty()) return std::nullopt;  // climbs out of the working directory
            // "a/../b" leaves b, while "a/../../b" fails at the second step up, even though it
            // goes down again afterwards.
            kept.pop_back();
            continue;
        }
        // The kept parts are views into `rel`, so its text must outlive the result.
        kept.push_back(part);
    }
    if (kept.empty()) return std::nullopt;  // names the working directory itself
    return kept;
}

}  // namespace

std::optional<std::filesystem::path> resolve_in_workdir(const std::filesystem::path& base_dir, std::string_view rel) {
    const auto kept = workdir_components(rel);
    if (!kept) return std::nullopt;
    std::filesystem::path out = base_dir;
    for (std::string_view part : *kept) out /= utf8_path(part);
    return out;
}

std::optional<std::string> workdir_relative(std::string_view rel) {
    const auto kept = workdir_components(rel);
    if (!kept) return std::nullopt;
    std::string out;
    for (std::string_view part : *kept) {
        // The result uses forward slashes whatever the input had: "a\.\b" becomes "a/b".
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

std::string sanitize_entry_name(std::string_view name) {
    if (has_drive(name)) name.remove_prefix(2);
    std::string out;
    for (std::string_view part : split_components(name)) {
        // Steps up are skipped without removing the part before them: "a/../b" gives "a/b" here,
        // not "b". If no part remains, the result is empty, which callers must expect.
        if (part == "." || part == ".." || has_drive(part)) continue;
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

}  // namespace heliodex
