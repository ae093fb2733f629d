// Package fixtures for the report library and comparison tests.
#pragma once

#include "package_builder.h"

#include <QString>

#include <chrono>
#include <filesystem>
#include <string>

namespace heliodex::test {

inline QString qpath(const std::filesystem::path& p) {
    const std::u8string s = p.generic_u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(s.data()), static_cast<qsizetype>(s.size()));
}

// A package with the given manifest text and, when not empty, a project
// document at data/project.json.
inline void write_package(const std::filesystem::path& file, const std::string& manifest,
                          const std::string& project = {}) {
    std::filesystem::create_directories(file.parent_path());
    tools::PackageBuilder b;
    b.add("manifest.json", manifest);
    if (!project.empty()) b.add("data/project.json", project);
    b.write(file);
}

// Sets the modification time of `file` to `hours_ago` hours before now.
inline void set_age(const std::filesystem::path& file, int hours_ago) {
    std::filesystem::last_write_time(file,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(hours_ago));
}

}  // namespace heliodex::test
