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
// Writes the whole settings object; false when the write failed. A file in
// its place that could not be read is kept first (keep_unreadable_settings).
bool save_app_config(const JsonValue& config);

// Puts `value` under `key` in the settings object: in its place when the
// member exists, after the others when not. `key` is a literal (it is not
// copied).
void put_setting(JsonDocument& config, const char* key, JsonValue value);
// A yes/no choice of the settings: `fallback` while the member is absent or
// holds anything but true or false.
bool stored_flag(const JsonValue& config, const char* key, bool fallback = false);
// The same for a text member.
void put_setting(JsonDocument& config, const char* key, const std::string& text);

// What is stored at `path`: a settings object read (a leading byte-order
// mark allowed), nothing, or something unreadable (not a regular file, over
// MAX_SETTINGS_SIZE, not readable, not JSON, not an object).
struct StoredSettings {
    enum class State { Missing, Read, Unreadable } state;
    JsonDocPtr settings;  // when read
};
StoredSettings read_stored_settings(const QString& path);
// Before the first write over an unreadable settings file: keeps it as
// `path`.bak, unless a backup is there already (that one is never replaced).
// True when it was kept.
bool keep_unreadable_settings(const QString& path);
inline constexpr qint64 MAX_SETTINGS_SIZE = 16 << 20;

// A path in the platform's native form: its own separators, no repeated
// separators, no "." steps and no trailing separator.
QString native_path(const QString& path);

}  // namespace heliodex
