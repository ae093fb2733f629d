// The repair log the crew keeps beside a package: what was done about each
// module's defect, by whom and when. The package itself is never written;
// the log lives in its own file beside it (NAME.solpak.log.json), so that it
// travels with the package on a share, or in the local cache where the
// package's folder cannot be written.
//
// Entries are never changed once written. Each has an id and the time it was
// made, and every write reads the file again under a lock and merges by id,
// so two viewers writing one log keep each other's entries.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace heliodex {

// What the crew found or did.
enum class RepairState { Repaired, CheckedNoFault, Recheck };
inline constexpr RepairState REPAIR_STATES[] = {RepairState::Repaired, RepairState::CheckedNoFault,
                                                RepairState::Recheck};
// The state as the user reads it: "naprawiono", "sprawdzono — bez usterki",
// "do ponownej kontroli".
QString repair_state_text(RepairState state);
// The state as the file stores it ("repaired", "checked_ok", "recheck"), so
// that a change of wording never makes an old log unreadable.
const char* repair_state_key(RepairState state);
// The colour a logged state is shown in (card, map): done green, found sound
// blue, to look at again amber; "#rrggbb".
const char* repair_state_colour(RepairState state);
std::optional<RepairState> repair_state_from_key(std::string_view key);

struct RepairEntry {
    QString id;         // unique across every copy of the log
    QString panel_id;   // the module, as the package names it
    RepairState state = RepairState::Repaired;
    QDate date;         // the day the work was done
    QString crew;
    QString note;
    QDateTime logged_at;  // when the entry was made (UTC, to the millisecond)

    // A new entry with a fresh id, made now.
    static RepairEntry make(const QString& panel_id, RepairState state, const QDate& date, const QString& crew,
                            const QString& note);
};
// Newer entries last: by the day of the work, then by when they were made,
// then by id (so every copy of the log orders them alike).
bool repair_entry_before(const RepairEntry& a, const RepairEntry& b);

// The format this program writes; a file of a higher version is refused.
inline constexpr const char* REPAIR_LOG_FORMAT = "heliodex-repair-log";
inline constexpr int REPAIR_LOG_VERSION = 1;
// A log of a farm's lifetime stays far below this; a larger file is refused
// rather than read.
inline constexpr qint64 MAX_REPAIR_LOG_SIZE = 32 << 20;

// A failure of the log with its Polish description, as the user is shown it.
class RepairLogError : public std::runtime_error {
public:
    explicit RepairLogError(const QString& what) : std::runtime_error(what.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// What is stored at a log path: nothing yet, a log read, or a file refused
// (damaged, foreign, of a newer version, not a file, unreadable) with why.
struct RepairLogFile {
    enum class State { Missing, Read, Refused } state = State::Missing;
    std::vector<RepairEntry> entries;  // when read, in file order
    QString problem;                   // when refused
};
RepairLogFile read_repair_log_file(const QString& path);
// The text of a log holding `entries` (ordered by repair_entry_before).
std::string repair_log_json(std::vector<RepairEntry> entries);

// NAME.solpak.log.json beside the package.
QString repair_log_sidecar_path(const QString& package_path);
// The log's place in the local cache: a name made from a hash of the
// package's absolute path, so nothing of the path reaches the file name.
QString repair_log_cache_path(const QString& package_path);

// The log of one package: the entries of its file beside the package and of
// its copy in the cache, merged by id.
class RepairLog {
public:
    RepairLog() = default;
    explicit RepairLog(QString package_path);

    const QString& package_path() const { return package_path_; }
    bool is_open() const { return !package_path_.isEmpty(); }
    // Reads both files again.
    void reload();
    // Reads them again when either changed on disk since the last read (size
    // or time of change; another viewer wrote an entry). True when it did.
    bool reload_if_changed();

    // Every entry, older first.
    const std::vector<RepairEntry>& entries() const { return entries_; }
    // The newest entry of a module, or nullptr.
    const RepairEntry* latest_for(const QString& panel_id) const;
    // Every entry of a module, newest first.
    std::vector<const RepairEntry*> entries_for(const QString& panel_id) const;

    // A file of the log was refused: why, in Polish (empty when none was).
    // While one is, no entry is written, so that it stays as it is.
    const QString& problem() const { return problem_; }
    // Entries are kept in the cache (the package's folder could not be
    // written): some already are, or the folder is read-only.
    bool uses_cache() const;

    // Adds `entry`: takes the lock beside the file, reads the file again,
    // merges and writes it through a temporary file renamed over it. Where
    // the package's folder or the file cannot be written, the cache takes the
    // entry. `before_commit` runs between the write and the rename (for a
    // test of a crash there). Throws RepairLogError.
    void add(const RepairEntry& entry, const std::function<void()>& before_commit = {});

    // How long a write waits for another's lock before it gives up.
    int lock_timeout_ms = 5000;

private:
    enum class Outcome { Written, CannotWrite };
    Outcome _write_to(const QString& path, const RepairEntry& entry, const std::function<void()>& before_commit);

    QString package_path_;
    std::vector<RepairEntry> entries_;
    std::map<QString, std::size_t> latest_;  // panel id -> index in entries_
    QString problem_;
    bool cache_has_entries_ = false;
    QString stamp_;  // size and time of change of both files at the last read
};

}  // namespace heliodex
