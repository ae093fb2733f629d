// Paths named inside a package, and the conversion between file-system paths
// and the UTF-8 texts that documents and the user interface use.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace heliodex {

std::filesystem::path utf8_path(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& p);

// The file that a document's relative path names below the working directory.
// Slash and backslash both separate folders. An absolute path, a path with a
// drive letter, and a path that climbs out of the working directory name no
// file (std::nullopt), exactly as a missing file.
std::optional<std::filesystem::path> resolve_in_workdir(const std::filesystem::path& base_dir,
                                                        std::string_view rel);

// The same resolution as a relative path with forward slashes ("./a//b"
// gives "a/b"); std::nullopt where resolve_in_workdir names no file.
std::optional<std::string> workdir_relative(std::string_view rel);

// The relative path an archive entry is extracted to: the name's root, drive
// letter, "." and ".." steps are dropped, so that nothing lands outside the
// working directory. Empty when nothing is left.
std::string sanitize_entry_name(std::string_view name);

}  // namespace heliodex
