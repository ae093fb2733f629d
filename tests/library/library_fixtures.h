// Package fixtures for the report library and comparison tests.
#pragma once

#include "json.h"
#include "package_builder.h"
#include "panel_rules.h"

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

// A normalised project document holding `panels_json` as its panels.
inline JsonPtr project_of(const std::string& panels_json) {
    JsonDocPtr doc = parse_json("{\"panels\":" + panels_json + "}", "test");
    normalize_project_temperature_fields(*doc);
    return doc;
}

}  // namespace heliodex::test
