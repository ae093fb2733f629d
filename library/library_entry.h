// A package of the report library, as read quickly from its manifest, and
// the scan of the library folder.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace heliodex {

class ZipArchive;

struct LibraryEntry {
    QString path;
    QString file_name;
    QString site_name;
    QString inspection_date;
    QString created_at;
    qint64 panel_count = 0;
    qint64 defect_count = 0;
    std::optional<QString> schema;
    QString report_year;
    std::optional<QString> error;

    bool operator==(const LibraryEntry&) const = default;
};

// The most the library reads of one manifest. A real manifest is a few
// hundred bytes; the library reads every package's manifest at each start and
// refresh, so a larger one is a failure to read, not a wait.
inline constexpr std::uint64_t LIBRARY_MANIFEST_LIMIT = 4ull << 20;

// Reads the manifest of the package at `path` straight from the archive.
// Never fails: a failure to read (a manifest over LIBRARY_MANIFEST_LIMIT
// among them) is recorded in `error`; the fields read before it keep their
// values and the rest keep their defaults.
LibraryEntry read_solpak_metadata(const QString& path);
// The same from the package's archive already open, for a reader that goes
// on to read more of it.
LibraryEntry read_solpak_metadata(const QString& path, const ZipArchive& zip);

// The packages of a library folder: the folder's own *.solpak entries,
// newest first, then every *.solpak at any depth below it (the folder's own
// included), newest first, each package once by its resolved absolute path.
// Paths are the folder joined with the path relative to it. Links to folders
// are not descended into; a folder whose name matches is collected like a
// file. A match whose modification time cannot be read (a dangling link, for
// instance) is still collected, after the dated matches of its list, so that
// the library shows it as an unreadable package. Names match case-sensitively
// except on Windows. Unreadable sub-folders are skipped.
QStringList collect_solpak_files(const QString& folder);

// A package found by the scan with what tells whether it changed since it was
// last read: its size in bytes (-1 when it cannot be read, a folder among
// them) and its modification time in the file clock's own ticks (none when it
// cannot be read).
struct FoundPackage {
    QString path;
    qint64 size = -1;
    std::optional<qint64> mtime;
};

// The packages of collect_solpak_files, in its order, with their sizes and
// times. Returns early, with what it has, once `stop` is set.
std::vector<FoundPackage> find_solpak_packages(const QString& folder, const std::atomic<bool>* stop = nullptr);

// The two lines of the entry's list item: the site (or "Bez nazwy"), then
// the date, the defect count and the panel count.
QString library_entry_text(const LibraryEntry& entry);

// True when two site names name different sites: both non-empty after
// trimming and not equal (case-sensitive). An empty site pairs with any.
bool sites_differ(const QString& a, const QString& b);

}  // namespace heliodex

Q_DECLARE_METATYPE(heliodex::LibraryEntry)
