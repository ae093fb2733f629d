// The settings file viewer_config.json: where it lives, reading and writing.
#pragma once

#include "json.h"

#include <QString>

namespace heliodex {

// The settings folder by the rules of Windows (`windows` true) or of other
// systems, created with its parents; empty when it cannot be made.
QString app_config_dir_for(bool windows);
// The settings file, worked out again at every call.
QString app_config_path();
// The settings: defaults (reports_folder, recent_reports, last_report) with
// the stored members over them. Never fails.
JsonDocPtr load_app_config();
// Writes the whole settings object; false when the write failed.
bool save_app_config(const JsonValue& config);

// A path in the platform's native form: its own separators, no repeated
// separators, no "." steps and no trailing separator.
QString native_path(const QString& path);

}  // namespace heliodex
