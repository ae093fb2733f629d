#include "library_entry.h"

#include "archive.h"
#include "errors.h"
#include "json.h"
#include "package_reader.h"
#include "paths.h"
#include "qt_text.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace heliodex {

namespace fs = std::filesystem;

namespace {


fs::path to_fs_path(const QString& path) { return utf8_path(path.toStdString()); }

QString from_fs_path(const fs::path& path) { return qt_text(path_to_utf8(path)); }

// Display text of a manifest member, or "" when it is an empty value.
QString manifest_text(const JsonValue& manifest, const char* key) { return qt_text(text_or(member(manifest, key), "")); }

qint64 manifest_count(const JsonValue& manifest, const char* key) {
    const JsonValue* v = member(manifest, key);
    const auto value = integer_value(v);
    if (!value) {
        throw FormatError("Nieprawidłowa wartość pola " + std::string(key) + " w manifeście: " +
                          shorten_for_display(display_text(v)) +
                          " (oczekiwano liczby całkowitej).");
    }
    return static_cast<qint64>(*value);
}

// "20" and two more ASCII digits, leftmost first: the digits of other
// scripts make no year.
QString find_year(const QString& text) {
    // One per thread: the library's check reads manifests on a worker.
    thread_local const QRegularExpression year(QStringLiteral("(20[0-9]{2})"));
    const QRegularExpressionMatch m = year.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Whether the last component of `path` names a package.
bool name_matches(const fs::path& path) {
#ifdef Q_OS_WIN
    return from_fs_path(path.filename()).endsWith(QStringLiteral(".solpak"), Qt::CaseInsensitive);
#else
    // The bytes of the name: whatever else it holds, ".solpak" is ASCII at its end.
    return std::string_view(path.native()).ends_with(".solpak");
#endif
}

struct Found {
    fs::path path;                            // as listed, below the root
    fs::path relative;                        // relative to the root
    std::optional<fs::file_time_type> mtime;  // none when it cannot be read
    std::uintmax_t size = static_cast<std::uintmax_t>(-1);
    bool link = false;                        // the entry itself is a link
};

Found make_found(const fs::directory_entry& entry, const fs::path& relative) {
    Found f{entry.path(), relative, std::nullopt};
    std::error_code ec;
    const auto t = entry.last_write_time(ec);  // follows links
    if (!ec) f.mtime = t;
    const auto size = entry.file_size(ec);
    if (!ec) f.size = size;
    std::error_code e2;
    f.link = entry.is_symlink(e2) || e2;
    return f;
}

// Matches in one folder (not descending); sub-folders to descend into are
// appended to `subdirs` when given. Links are never descended into.
void scan_folder(const fs::path& dir, const fs::path& relative, std::vector<Found>& out,
                 std::vector<std::pair<fs::path, fs::path>>* subdirs, const std::atomic<bool>* stop) {
    std::error_code ec;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec || (stop && stop->load(std::memory_order_relaxed))) break;
        const fs::directory_entry& entry = *it;
        const bool match = name_matches(entry.path());
        std::error_code e1, e2;
        const bool descend = subdirs && !entry.is_symlink(e1) && entry.is_directory(e2) && !e1 && !e2;
        if (!match && !descend) continue;
        const fs::path rel = relative.empty() ? entry.path().filename() : relative / entry.path().filename();
        if (match) out.push_back(make_found(entry, rel));
        if (descend) subdirs->emplace_back(entry.path(), rel);
    }
}

void sort_newest_first(std::vector<Found>& list) {
    std::stable_sort(list.begin(), list.end(), [](const Found& a, const Found& b) {
        if (a.mtime && b.mtime) return *a.mtime > *b.mtime;
        return a.mtime.has_value() && !b.mtime.has_value();  // undated last
    });
}

fs::path resolved_form(const fs::path& p) {
    // (links followed, like the canonical form; falls back for paths that
    // cannot be resolved, a dangling link among them)
    std::error_code ec;
    fs::path r = fs::canonical(p, ec);
    if (!ec) return r;
    r = fs::weakly_canonical(p, ec);
    if (!ec) return r;
    r = fs::absolute(p, ec);
    return ec ? p.lexically_normal() : r.lexically_normal();
}

}  // namespace

namespace {

// The entry of `path` with what its manifest in `open` (the archive, opened
// when none is given) tells; a failure is recorded, never thrown.
LibraryEntry metadata_of(const QString& path, const ZipArchive* open) {
    LibraryEntry e;
    e.path = path;
    e.file_name = from_fs_path(to_fs_path(path).filename());
    try {
        std::optional<ZipArchive> own;
        if (!open) open = &own.emplace(to_fs_path(path));
        const JsonDocPtr manifest = parse_json(open->read_entry(MANIFEST_ENTRY, LIBRARY_MANIFEST_LIMIT), MANIFEST_ENTRY);
        if (!manifest->IsObject()) throw FormatError("Nieprawidłowy manifest: manifest.json nie jest obiektem JSON.");
        const JsonValue& m = *manifest;
        e.site_name = manifest_text(m, "site_name");
        e.inspection_date = manifest_text(m, "inspection_date");
        e.created_at = manifest_text(m, "created_at");
        e.panel_count = manifest_count(m, "panel_count");
        e.defect_count = manifest_count(m, "defect_count");
        e.schema = manifest_text(m, "schema");
        for (const QString* text : {&e.inspection_date, &e.created_at, &e.file_name}) {
            const QString year = find_year(*text);
            if (!year.isEmpty()) {
                e.report_year = year;
                break;
            }
        }
    } catch (const std::exception& ex) {
        e.error = QString::fromUtf8(ex.what());
    } catch (...) {
        e.error = QStringLiteral("Nieznany błąd odczytu pakietu.");
    }
    return e;
}

}  // namespace

LibraryEntry read_solpak_metadata(const QString& path) { return metadata_of(path, nullptr); }

LibraryEntry read_solpak_metadata(const QString& path, const ZipArchive& zip) { return metadata_of(path, &zip); }

std::vector<FoundPackage> find_solpak_packages(const QString& folder, const std::atomic<bool>* stop) {
    const fs::path root = to_fs_path(folder);

    std::vector<Found> all;
    std::vector<Found> own;
    std::vector<std::pair<fs::path, fs::path>> pending{{root, {}}};
    bool at_root = true;
    while (!pending.empty() && !(stop && stop->load(std::memory_order_relaxed))) {
        auto [dir, rel] = pending.back();
        pending.pop_back();
        std::vector<std::pair<fs::path, fs::path>> subdirs;
        scan_folder(dir, rel, all, &subdirs, stop);
        if (at_root) own = all;  // the folder's own matches, listed once for both lists
        at_root = false;
        // Depth first, in listing order.
        pending.insert(pending.end(), subdirs.rbegin(), subdirs.rend());
    }
    sort_newest_first(own);
    sort_newest_first(all);

    // Below the root nothing is reached through a link to a folder (those
    // are not descended into), so an entry that is not a link itself resolves
    // to the root's resolved form joined with its relative path: one
    // resolution for the folder instead of one for every package.
    const fs::path resolved_root = resolved_form(root);
    std::vector<FoundPackage> result;
    result.reserve(all.size());
    std::unordered_set<fs::path::string_type> taken;
    taken.reserve(all.size());
    const QDir base(folder);
    for (const auto* list : {&own, &all}) {
        for (const Found& f : *list) {
            const fs::path resolved = f.link ? resolved_form(f.path) : resolved_root / f.relative;
            if (!taken.insert(resolved.native()).second) continue;
            const std::u8string rel = f.relative.generic_u8string();
            FoundPackage p;
            p.path = base.filePath(
                QString::fromUtf8(reinterpret_cast<const char*>(rel.data()), static_cast<qsizetype>(rel.size())));
            if (f.size != static_cast<std::uintmax_t>(-1)) p.size = static_cast<qint64>(f.size);
            if (f.mtime) p.mtime = static_cast<qint64>(f.mtime->time_since_epoch().count());
            result.push_back(std::move(p));
        }
    }
    return result;
}

QStringList collect_solpak_files(const QString& folder) {
    QStringList result;
    for (FoundPackage& p : find_solpak_packages(folder)) result.append(std::move(p.path));
    return result;
}

QString library_entry_text(const LibraryEntry& entry) {
    const QString site = entry.site_name.isEmpty() ? QStringLiteral("Bez nazwy") : shortened_for_display(entry.site_name);
    QString date = shortened_for_display(entry.inspection_date);
    if (date.isEmpty()) date = entry.report_year;
    if (date.isEmpty()) date = QStringLiteral("-");
    return site + QLatin1Char('\n') + date + QStringLiteral("  •  ") + QString::number(entry.defect_count) +
           QStringLiteral(" usterek  •  ") + QString::number(entry.panel_count) + QStringLiteral(" paneli");
}

bool sites_differ(const QString& a, const QString& b) {
    const QString x = a.trimmed();
    const QString y = b.trimmed();
    return !x.isEmpty() && !y.isEmpty() && x != y;
}

}  // namespace heliodex
