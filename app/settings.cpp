/*
 * Reads and writes the viewer's settings, one JSON object in a file of the user's configuration
 * directory, with helpers for single members and for tidying paths. Loading lays the stored
 * members over a few defaults and keeps those it does not know, so they survive the next save.
 * Saving first moves an unreadable file aside and then replaces the settings in one step. Loading
 * and saving let no exception out: a failed load gives a usable object, a failed save gives false.
 */
#include "settings.h"

#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>

namespace heliodex {

namespace {

const char* const kFileName = "viewer_config.json";

QString env_text(const char* name) { return qEnvironmentVariable(name); }

std::filesystem::path fs_path(const QString& path) { return utf8_path(path.toUtf8().toStdString()); }

}  // namespace

StoredSettings read_stored_settings(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone looks absent; the second test makes
    // it Unreadable and not Missing.
    if (!info.exists() && !info.isSymLink()) return {StoredSettings::State::Missing, nullptr};
    auto unreadable = [] { return StoredSettings{StoredSettings::State::Unreadable, nullptr}; };
    // Only a regular file: a pipe or a device in its place would never end.
    if (!info.isFile() || info.size() > MAX_SETTINGS_SIZE) return unreadable();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return unreadable();
    // One byte more than the limit is asked for, because the file may have grown since its size
    // was checked: exactly MAX_SETTINGS_SIZE bytes pass, one more is refused.
    const QByteArray bytes = f.read(MAX_SETTINGS_SIZE + 1);
    if (bytes.size() > MAX_SETTINGS_SIZE || f.error() != QFileDevice::NoError) return unreadable();
    try {
        // Windows editors begin a UTF-8 file with a byte-order mark.
        const std::string_view text(bytes.constData(), static_cast<size_t>(bytes.size()));
        JsonDocPtr doc = parse_json(without_byte_order_mark(text), kFileName);
        // Valid JSON of another kind, such as [1], counts as unreadable too, so callers can rely
        // on an object in the Read state.
        if (!doc->IsObject()) return unreadable();
        return {StoredSettings::State::Read, std::move(doc)};
    } catch (...) {
        return unreadable();
    }
}

// True only when the file was moved to its .bak name; a missing or readable file stays where it is
// and gives false.
bool keep_unreadable_settings(const QString& path) {
    if (read_stored_settings(path).state != StoredSettings::State::Unreadable) return false;
    const QString backup = path + QStringLiteral(".bak");
    const QFileInfo kept(backup);
    // An earlier backup is kept: nothing is moved over it, not even over a link that leads
    // nowhere.
    if (kept.exists() || kept.isSymLink()) return false;
    // Renamed, never copied: whatever it is (a pipe too) stays as it was.
    std::error_code ec;
    std::filesystem::rename(fs_path(path), fs_path(backup), ec);
    return !ec;
}

// The platform is a parameter, so both branches can run on any system. The directory is created if
// needed; an empty result means that this failed, and app_config_path then puts the file straight
// into the home directory.
QString app_config_dir_for(bool windows) {
    QString dir;
    if (windows) {
        QString base = env_text("APPDATA");
        if (base.isEmpty()) base = env_text("LOCALAPPDATA");
        if (base.isEmpty()) base = QDir::homePath();
        dir = QDir(base).filePath("ZELTRAK/Heliodex");
    } else {
        dir = QDir(QDir::homePath()).filePath(".zeltrak/heliodex");
    }
    if (!QDir().mkpath(dir)) return {};
    return dir;
}

QString app_config_path() {
#ifdef Q_OS_WIN
    const QString dir = app_config_dir_for(true);
#else
    const QString dir = app_config_dir_for(false);
#endif
    if (dir.isEmpty()) return QDir(QDir::homePath()).filePath(kFileName);
    return QDir(dir).filePath(kFileName);
}

JsonDocPtr load_app_config() {
    auto config = std::make_shared<JsonDocument>();
    config->SetObject();
    auto& a = config->GetAllocator();
    config->AddMember("reports_folder", JsonValue("", a), a);
    config->AddMember("recent_reports", JsonValue(rapidjson::kArrayType), a);
    config->AddMember("last_report", JsonValue("", a), a);
    try {
        const StoredSettings stored = read_stored_settings(app_config_path());
        if (!stored.settings) return config;
        // A stored value replaces the default whatever its type, so readers have to check the type
        // as stored_flag does. Of two stored members with the same name the later one wins. Names
        // and values are copied with the allocator of `config`, because the stored document ends
        // with this block.
        for (auto& m : stored.settings->GetObject()) {
            auto it = config->FindMember(m.name);
            if (it != config->MemberEnd()) {
                it->value.CopyFrom(m.value, a);
            } else {
                config->AddMember(JsonValue(m.name, a), JsonValue(m.value, a), a);
            }
        }
    } catch (...) {
        // Settings that cannot be taken over give the defaults.
    }
    return config;
}

bool save_app_config(const JsonValue& config) {
    try {
        const QString path = app_config_path();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Has to come before the commit below, which would otherwise replace the unreadable file
        // before it could be kept.
        keep_unreadable_settings(path);
#ifdef Q_OS_WIN
        const std::string text = to_pretty_json(config, "\r\n");
#else
        const std::string text = to_pretty_json(config, "\n");
#endif
        // Written whole to a temporary file and then moved into place, so a
        // failed write never leaves a truncated settings file behind.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return false;
        // A short write, as on a full disk, counts as a failure: the temporary file is dropped and
        // the old settings stay.
        if (f.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
            f.cancelWriting();
            return false;
        }
        return f.commit();
    } catch (...) {
        return false;
    }
}

// A new key is stored as a pointer, so its text must outlive `config`. The value is moved in, and
// any memory it holds has to come from the allocator of `config`. A document that is no object is
// turned into an empty one first.
void put_setting(JsonDocument& config, const char* key, JsonValue value) {
    if (!config.IsObject()) config.SetObject();
    auto it = config.FindMember(key);
    if (it != config.MemberEnd()) it->value = value;
    else config.AddMember(rapidjson::StringRef(key), value, config.GetAllocator());
}

// Only a real JSON boolean counts; a 1 or the text "true" gives the fallback.
bool stored_flag(const JsonValue& config, const char* key, bool fallback) {
    const JsonValue* v = member(config, key);
    return v && v->IsBool() ? v->GetBool() : fallback;
}

// Works on the text alone, without looking at the disk. Repeated and trailing separators and "."
// parts go, while ".." parts stay: with "/" as separator, "/a//b/./c/" has the prefix "/" and the
// parts a, b and c, which gives "/a/b/c".
QString native_path(const QString& path) {
    if (path.isEmpty()) return path;
    const QString p = QDir::toNativeSeparators(path);
    QString prefix;
#ifdef Q_OS_WIN
    const QChar sep = '\\';
    // Keep a leading double separator (a network path).
    if (p.startsWith(QString(sep) + sep)) prefix = QString(sep) + sep;
    else if (p.startsWith(sep)) prefix = QString(sep);
#else
    const QChar sep = '/';
    if (p.startsWith(sep)) prefix = QString(sep);
#endif
    const QStringList parts = p.mid(prefix.size()).split(sep, Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString& part : parts) {
        if (part == ".") continue;
        kept << part;
    }
    QString out = prefix + kept.join(sep);
    // A path such as "./" has no prefix and no part left; it still means the current directory,
    // whereas an empty path was returned empty above.
    if (out.isEmpty()) out = ".";
    return out;
}

void put_setting(JsonDocument& config, const char* key, const std::string& text) {
    // The text is copied into the allocator of `config` with its length given, so the string may
    // go afterwards and a null character inside it does not cut it short.
    JsonValue value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), config.GetAllocator());
    put_setting(config, key, std::move(value));
}

}  // namespace heliodex
