/*
 * Keeps the crew's repair entries as JSON in up to two files, one beside the package and one in
 * the local cache, and presents them as one merged list. Reading a file either yields its complete
 * entries or refuses it whole with a message for the user. RepairLog::reload() reads both files,
 * merges them by id and rebuilds entries_ together with latest_, which holds indices into it.
 * add() reloads, stops if either file was refused, then has _write_to() put the entry beside the
 * package or, failing that, in the cache, and reloads again. An Outcome of CannotWrite means the
 * next place may be tried, while an exception ends the attempt.
 */
#include "repair_log.h"

#include "json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <set>
#include <utility>

namespace heliodex {

namespace {

QString shown_path(const QString& path) { return QDir::toNativeSeparators(path); }

// Needs a non-null text value, which callers check first. The length is passed along so that a NUL
// character inside the text does not cut it short.
QString text_of(const JsonValue* v) {
    return QString::fromUtf8(v->GetString(), static_cast<qsizetype>(v->GetStringLength()));
}

// A text member of an entry, or nothing when it is absent or not a text.
std::optional<QString> text_member(const JsonValue& obj, std::string_view key) {
    const JsonValue* v = member(obj, key);
    if (!v || !v->IsString()) return std::nullopt;
    return text_of(v);
}

// One entry of the file; nothing when it is not a whole entry.
std::optional<RepairEntry> entry_from_json(const JsonValue& v) {
    if (!v.IsObject()) return std::nullopt;
    RepairEntry e;
    const auto id = text_member(v, "id");
    const auto panel = text_member(v, "panel_id");
    const auto state = text_member(v, "state");
    const auto date = text_member(v, "date");
    const auto crew = text_member(v, "crew");
    const auto note = text_member(v, "note");
    const auto logged = text_member(v, "logged_at");
    // The id must hold something because merging relies on it; an empty panel, crew or note is
    // accepted as long as the member is there and is a text.
    if (!id || id->isEmpty() || !panel || !state || !date || !crew || !note || !logged) return std::nullopt;
    const auto known = repair_state_from_key(state->toStdString());
    if (!known) return std::nullopt;
    e.id = *id;
    e.panel_id = *panel;
    e.state = *known;
    e.date = QDate::fromString(*date, Qt::ISODate);
    e.crew = *crew;
    e.note = *note;
    e.logged_at = QDateTime::fromString(*logged, Qt::ISODateWithMs);
    // Text that does not parse gives an invalid date rather than an error, so it has to be caught
    // here.
    if (!e.date.isValid() || !e.logged_at.isValid()) return std::nullopt;
    // A time stored with an offset is brought to UTC, so 12:00+02:00 becomes 10:00Z and is written
    // back in the same form as the other entries.
    e.logged_at = e.logged_at.toUTC();
    return e;
}

// Passing the allocator makes the value copy the bytes; without it the value would point into
// `utf8`, which is gone once this returns.
JsonValue json_text(const QString& s, JsonDocument::AllocatorType& a) {
    const QByteArray utf8 = s.toUtf8();
    return JsonValue(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()), a);
}

// Both texts go into one arg() call, which fills the places in a single pass, so a path that
// itself contains "%2" is not filled in a second time.
QString refused_damaged(const QString& path, const QString& why) {
    return QStringLiteral("Dziennik napraw „%1” jest uszkodzony (%2). Plik pozostawiono bez zmian; "
                          "nowe wpisy nie będą zapisywane, dopóki nie zostanie poprawiony lub usunięty.")
        .arg(shown_path(path), why);
}

// The entries of both copies, each id once: the first copy's entry wins
// (an entry is never changed, so two with one id are the same entry).
std::vector<RepairEntry> merged(const std::vector<RepairEntry>& a, const std::vector<RepairEntry>& b) {
    // With ids {1, 2} in `a` and {2, 3} in `b`, the result holds 1 and 2 from `a` and 3 from `b`,
    // then is sorted. The order of the arguments therefore decides whose copy of 2 is kept.
    std::set<QString> ids;
    std::vector<RepairEntry> out;
    out.reserve(a.size() + b.size());
    for (const std::vector<RepairEntry>* list : {&a, &b}) {
        for (const RepairEntry& e : *list) {
            if (ids.insert(e.id).second) out.push_back(e);
        }
    }
    std::stable_sort(out.begin(), out.end(), repair_entry_before);
    return out;
}

}  // namespace

QString repair_state_text(RepairState state) {
    switch (state) {
    case RepairState::Repaired: return QStringLiteral("naprawiono");
    case RepairState::CheckedNoFault: return QStringLiteral("sprawdzono — bez usterki");
    case RepairState::Recheck: return QStringLiteral("do ponownej kontroli");
    }
    return {};
}

const char* repair_state_key(RepairState state) {
    switch (state) {
    case RepairState::Repaired: return "repaired";
    case RepairState::CheckedNoFault: return "checked_ok";
    case RepairState::Recheck: return "recheck";
    }
    return "";
}

const char* repair_state_colour(RepairState state) {
    switch (state) {
    case RepairState::Repaired: return "#5fc77a";
    case RepairState::CheckedNoFault: return "#6fb3e8";
    case RepairState::Recheck: return "#e8b04a";
    }
    return "#d8e2e9";
}

// Matches the stored key exactly, case included: "checked_ok" gives CheckedNoFault, "Repaired"
// gives nothing. A new state has to be added to REPAIR_STATES as well as to the switches above, or
// entries carrying its key make their file refused.
std::optional<RepairState> repair_state_from_key(std::string_view key) {
    for (RepairState s : REPAIR_STATES) {
        if (key == repair_state_key(s)) return s;
    }
    return std::nullopt;
}

RepairEntry RepairEntry::make(const QString& panel_id, RepairState state, const QDate& date, const QString& crew,
                              const QString& note) {
    RepairEntry e;
    e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.panel_id = panel_id;
    e.state = state;
    e.date = date;
    e.crew = crew;
    e.note = note;
    e.logged_at = QDateTime::currentDateTimeUtc();
    return e;
}

// The day of the work outranks the time of logging: an entry made today for yesterday's work sorts
// before one made earlier today for today's work. The id settles the remaining ties, which gives a
// strict order over distinct entries.
bool repair_entry_before(const RepairEntry& a, const RepairEntry& b) {
    if (a.date != b.date) return a.date < b.date;
    if (a.logged_at != b.logged_at) return a.logged_at < b.logged_at;
    return a.id < b.id;
}

RepairLogFile read_repair_log_file(const QString& path) {
    RepairLogFile out;
    const QFileInfo info(path);
    // A link whose target is gone does not count as existing, so it is asked about separately. It
    // then fails the isFile() test and is refused instead of passing for a log that has not been
    // started.
    if (!info.exists() && !info.isSymLink()) return out;
    // Set up front so that each early return below reports a refusal; the state becomes Read once
    // the last entry has passed.
    out.state = RepairLogFile::State::Refused;
    // Only a regular file is read: a folder, a pipe or a device in its place
    // is named and left alone.
    if (!info.isFile()) {
        out.problem = QStringLiteral("W miejscu dziennika napraw „%1” jest folder lub inny obiekt, który nie jest "
                                     "plikiem. Pozostawiono go bez zmian; nowe wpisy nie będą zapisywane.")
                          .arg(shown_path(path));
        return out;
    }
    if (info.size() > MAX_REPAIR_LOG_SIZE) {
        out.problem = refused_damaged(path, QStringLiteral("plik jest zbyt duży"));
        return out;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out.problem = QStringLiteral("Nie można odczytać dziennika napraw „%1” (brak uprawnień lub błąd odczytu). "
                                     "Plik pozostawiono bez zmian; nowe wpisy nie będą zapisywane.")
                          .arg(shown_path(path));
        return out;
    }
    // The file may have grown since its size was checked. Asking for one byte over the limit
    // (33,554,433 for 32 MiB) reveals that, while still bounding the memory used.
    const QByteArray bytes = f.read(MAX_REPAIR_LOG_SIZE + 1);
    if (f.error() != QFileDevice::NoError || bytes.size() > MAX_REPAIR_LOG_SIZE) {
        out.problem = refused_damaged(path, QStringLiteral("błąd odczytu"));
        return out;
    }
    JsonDocPtr doc;
    try {
        doc = parse_json(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), "dziennik napraw");
    } catch (...) {
        out.problem = refused_damaged(path, QStringLiteral("to nie jest poprawny JSON"));
        return out;
    }
    const JsonValue* format = member(*doc, "format");
    // The format is checked before the version, so JSON of some other kind is reported as foreign
    // and not as a damaged log.
    if (!doc->IsObject() || !format || !format->IsString() || text_of(format) != QLatin1String(REPAIR_LOG_FORMAT)) {
        out.problem = QStringLiteral("Plik „%1” nie jest dziennikiem napraw programu Heliodex. Pozostawiono go bez "
                                     "zmian; nowe wpisy nie będą zapisywane, dopóki go nie usuniesz lub nie "
                                     "przeniesiesz.")
                          .arg(shown_path(path));
        return out;
    }
    const std::optional<std::int64_t> version = integer_value(member(*doc, "version"));
    if (!version || *version < 1) {
        out.problem = refused_damaged(path, QStringLiteral("brak poprawnej wersji formatu"));
        return out;
    }
    // This comes before the entries are looked at, so a file of a higher version is not judged by
    // the layout known here.
    if (*version > REPAIR_LOG_VERSION) {
        out.problem = QStringLiteral("Dziennik napraw „%1” zapisała nowsza wersja programu (format w wersji %2). "
                                     "Pozostawiono go bez zmian; zaktualizuj program, aby go odczytać i dopisywać "
                                     "wpisy.")
                          .arg(shown_path(path))
                          .arg(*version);
        return out;
    }
    const JsonValue* list = member(*doc, "entries");
    if (!list || !list->IsArray()) {
        out.problem = refused_damaged(path, QStringLiteral("brak listy wpisów"));
        return out;
    }
    // One entry that cannot be read refuses the whole file: a rewrite that
    // left it out would lose it.
    std::set<QString> ids;
    for (const JsonValue& v : list->GetArray()) {
        std::optional<RepairEntry> e = entry_from_json(v);
        if (!e) {
            // A refused file must hand over no entries, because RepairLog::reload() merges the
            // lists of both files without looking at their state.
            out.entries.clear();
            out.problem = refused_damaged(path, QStringLiteral("wpis nr %1 jest niepełny").arg(ids.size() + 1));
            return out;
        }
        if (ids.insert(e->id).second) out.entries.push_back(std::move(*e));
    }
    out.state = RepairLogFile::State::Read;
    return out;
}

// Takes its own copy of the list to sort, so the same entries give the same text whatever order
// they arrive in.
std::string repair_log_json(std::vector<RepairEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(), repair_entry_before);
    JsonDocument doc;
    doc.SetObject();
    auto& a = doc.GetAllocator();
    doc.AddMember("format", JsonValue(REPAIR_LOG_FORMAT, a), a);
    doc.AddMember("version", JsonValue(REPAIR_LOG_VERSION), a);
    JsonValue list(rapidjson::kArrayType);
    for (const RepairEntry& e : entries) {
        JsonValue v(rapidjson::kObjectType);
        v.AddMember("id", json_text(e.id, a), a);
        v.AddMember("panel_id", json_text(e.panel_id, a), a);
        v.AddMember("state", JsonValue(repair_state_key(e.state), a), a);
        v.AddMember("date", json_text(e.date.toString(Qt::ISODate), a), a);
        v.AddMember("crew", json_text(e.crew, a), a);
        v.AddMember("note", json_text(e.note, a), a);
        v.AddMember("logged_at", json_text(e.logged_at.toUTC().toString(Qt::ISODateWithMs), a), a);
        list.PushBack(v, a);
    }
    doc.AddMember("entries", list, a);
    return to_pretty_json(doc) + "\n";
}

QString repair_log_sidecar_path(const QString& package_path) { return package_path + QStringLiteral(".log.json"); }

QString repair_log_cache_path(const QString& package_path) {
    // Links are resolved first, so one package reached by two paths shares one cached log. The
    // canonical path is empty when the package does not exist, and the absolute path then takes
    // its place. Changing this key, the hash or its cut to 32 hex digits would leave logs already
    // in the cache unfound.
    const QFileInfo info(package_path);
    const QString canonical = info.canonicalFilePath();
    const QString key = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/repair_logs/") +
           QString::fromLatin1(hash) + QStringLiteral(".log.json");
}

namespace {

// Gives size and change time as "2048@1700000000000", or "-" for a missing file, so that a log
// appearing or disappearing also changes the stamp.
QString file_stamp(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("-");
    return QString::number(info.size()) + QLatin1Char('@') +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}

}  // namespace

RepairLog::RepairLog(QString package_path) : package_path_(std::move(package_path)) { reload(); }

void RepairLog::reload() {
    entries_.clear();
    latest_.clear();
    problem_.clear();
    cache_has_entries_ = false;
    if (!is_open()) return;
    // The stamp is taken before the files are read. A write landing between the two costs one
    // extra reload later; stamped afterwards, that write could go unnoticed.
    stamp_ = file_stamp(repair_log_sidecar_path(package_path_)) + QLatin1Char('|') +
             file_stamp(repair_log_cache_path(package_path_));
    const RepairLogFile beside = read_repair_log_file(repair_log_sidecar_path(package_path_));
    const RepairLogFile cached = read_repair_log_file(repair_log_cache_path(package_path_));
    QStringList problems;
    for (const RepairLogFile* f : {&beside, &cached}) {
        if (f->state == RepairLogFile::State::Refused) problems << f->problem;
    }
    problem_ = problems.join(QLatin1Char('\n'));
    cache_has_entries_ = !cached.entries.empty();
    entries_ = merged(beside.entries, cached.entries);
    // entries_ runs from older to newer, so a later index overwrites an earlier one: a module with
    // entries at 0 and 3 ends up with 3.
    for (std::size_t i = 0; i < entries_.size(); ++i) latest_[entries_[i].panel_id] = i;
}

bool RepairLog::reload_if_changed() {
    if (!is_open()) return false;
    const QString now = file_stamp(repair_log_sidecar_path(package_path_)) + QLatin1Char('|') +
                        file_stamp(repair_log_cache_path(package_path_));
    if (now == stamp_) return false;
    reload();
    return true;
}

// The pointer leads into entries_ and is invalid after the next reload, which add() and
// reload_if_changed() also cause. The same holds for the pointers from entries_for().
const RepairEntry* RepairLog::latest_for(const QString& panel_id) const {
    auto it = latest_.find(panel_id);
    return it == latest_.end() ? nullptr : &entries_[it->second];
}

std::vector<const RepairEntry*> RepairLog::entries_for(const QString& panel_id) const {
    std::vector<const RepairEntry*> out;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->panel_id == panel_id) out.push_back(&*it);
    }
    return out;
}

bool RepairLog::uses_cache() const {
    if (!is_open()) return false;
    if (cache_has_entries_) return true;
    const QFileInfo folder(QFileInfo(package_path_).absolutePath());
    const QFileInfo beside(repair_log_sidecar_path(package_path_));
    // The folder matters even when the log beside the package exists, since both the lock file and
    // the temporary file are created there. A log file that is itself read-only also sends entries
    // to the cache.
    return !(folder.isDir() && folder.isWritable()) || (beside.exists() && beside.isFile() && !beside.isWritable());
}

RepairLog::Outcome RepairLog::_write_to(const QString& path, const RepairEntry& entry,
                                         const std::function<void()>& before_commit) {
    // Creates the cache's folder on first use; a folder that already exists counts as success.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return Outcome::CannotWrite;
    QLockFile lock(path + QStringLiteral(".lock"));
    // A lock left by a viewer that died is taken over once it is this old;
    // a write holds it for milliseconds.
    lock.setStaleLockTime(30'000);
    if (!lock.tryLock(lock_timeout_ms)) {
        // A lock held by someone else is an error and not a reason to turn to the cache: the place
        // is writable, just busy. Other lock failures fall through to CannotWrite.
        if (lock.error() == QLockFile::LockFailedError) {
            throw RepairLogError(QStringLiteral("Dziennik napraw „%1” jest właśnie zapisywany przez inny program "
                                                "(plik blokady „%2”). Wpis nie został zapisany; spróbuj ponownie "
                                                "za chwilę.")
                                     .arg(shown_path(path), shown_path(path + QStringLiteral(".lock"))));
        }
        return Outcome::CannotWrite;  // the folder cannot be written
    }
    // Read again while the lock is held, because another viewer may have written since add()
    // reloaded. Merging with the list in memory instead would drop that viewer's entry.
    const RepairLogFile stored = read_repair_log_file(path);
    if (stored.state == RepairLogFile::State::Refused) throw RepairLogError(stored.problem);
    const std::string text = repair_log_json(merged(stored.entries, {entry}));
    // The text goes to a temporary file that replaces the log on commit(). Leaving before that, by
    // return or exception, discards it and keeps the old log; the lock is released on leaving too.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return Outcome::CannotWrite;
    if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        out.cancelWriting();
        throw RepairLogError(
            QStringLiteral("Nie można zapisać dziennika napraw „%1” (brak miejsca na dysku lub błąd zapisu). "
                           "Dotychczasowy plik pozostał bez zmian.")
                .arg(shown_path(path)));
    }
    if (before_commit) before_commit();
    if (!out.commit()) return Outcome::CannotWrite;
    return Outcome::Written;
}

void RepairLog::add(const RepairEntry& entry, const std::function<void()>& before_commit) {
    if (!is_open()) throw RepairLogError(QStringLiteral("Nie otwarto żadnego raportu."));
    // problem_ may date from an earlier read, so both files are read anew before it is trusted. A
    // refusal of either one blocks the entry, even if the other could take it.
    reload();
    if (!problem_.isEmpty()) throw RepairLogError(problem_);
    // Beside the package first; where that folder or file cannot be written,
    // the cache keeps the entry and the card says so.
    if (_write_to(repair_log_sidecar_path(package_path_), entry, before_commit) == Outcome::CannotWrite) {
        const QString cache = repair_log_cache_path(package_path_);
        if (_write_to(cache, entry, before_commit) == Outcome::CannotWrite) {
            throw RepairLogError(QStringLiteral("Nie można zapisać dziennika napraw ani obok pakietu, ani w pamięci "
                                                "podręcznej programu („%1”). Wpis nie został zapisany.")
                                     .arg(shown_path(cache)));
        }
    }
    // Brings the new entry, and those other viewers wrote meanwhile, into entries_ and renews the
    // stamp, so reload_if_changed() does not report this write as a change.
    reload();
}

}  // namespace heliodex
