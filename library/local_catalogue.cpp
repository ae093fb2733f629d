#include "local_catalogue.h"

#include "paths.h"
#include "qt_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace heliodex {

namespace {

// "HDEX": tells this program's catalogue from any other SQLite file.
constexpr qint64 kApplicationId = 0x48444558;
// The format of the tables below, counted within the file's name. A new
// format gets a new file name, so that viewers of two versions on one
// computer never rebuild each other's; the first name held the listings alone.
constexpr int kSchemaVersion = 1;
const char* const kFileName = "library-index-2.sqlite";

// Packages are keyed by their folder's listing and position; a package's own
// identity for anything read from inside it (the panels of the history of a
// module) is its path with its size and time, the same test that decides
// whether a listed package must be read again.
const char* const kSchema[] = {
    "CREATE TABLE folders(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE)",
    "CREATE TABLE packages("
    " folder INTEGER NOT NULL, position INTEGER NOT NULL,"
    " path TEXT NOT NULL, file_name TEXT NOT NULL, size INTEGER NOT NULL, mtime INTEGER,"
    " site_name TEXT NOT NULL, inspection_date TEXT NOT NULL, created_at TEXT NOT NULL,"
    " panel_count INTEGER NOT NULL, defect_count INTEGER NOT NULL,"
    " schema TEXT, report_year TEXT NOT NULL, error TEXT,"
    " PRIMARY KEY(folder, position)) WITHOUT ROWID",
    // The history: one row per package read, one per panel of it. Panels are
    // keyed by their package first: a package's panels are written as one run
    // at the end of the table (not spread over every page of it), and one
    // module's history is a look-up per package of the site.
    "CREATE TABLE history_packages("
    " id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, size INTEGER NOT NULL, mtime INTEGER NOT NULL,"
    " site_name TEXT NOT NULL, inspection_date TEXT NOT NULL, created_at TEXT NOT NULL,"
    " file_name TEXT NOT NULL, error TEXT)",
    "CREATE TABLE history_panels("
    " panel_id TEXT NOT NULL, package INTEGER NOT NULL, priority TEXT NOT NULL, priority_class INTEGER NOT NULL,"
    " defect TEXT NOT NULL, is_defect INTEGER NOT NULL, status TEXT NOT NULL, tmax REAL, dt REAL,"
    " dt_text TEXT NOT NULL, PRIMARY KEY(package, panel_id)) WITHOUT ROWID",
};

// SQLite's primary result codes, as the driver reports them.
enum SqliteCode { Busy = 5, Locked = 6, ReadOnly = 8, IoErr = 10, Corrupt = 11, Full = 13, NotADb = 26 };

int code_of(const QSqlError& e) {
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

bool is_busy(int code) { return code == Busy || code == Locked; }
bool is_damage(int code) { return code == Corrupt || code == NotADb; }

const QString kBusyText =
    QStringLiteral("Indeks biblioteki jest zajęty przez inne okno programu — lista jest odczytywana z folderu.");
const QString kUnavailableText =
    QStringLiteral("Indeks biblioteki jest niedostępny — lista jest odczytywana z folderu.");

QString write_failure_text(int code) {
    if (code == Full) return QStringLiteral("Nie udało się zapisać indeksu biblioteki: brak miejsca na dysku.");
    if (code == ReadOnly) return QStringLiteral("Nie udało się zapisać indeksu biblioteki: plik jest tylko do odczytu.");
    if (is_busy(code)) return kBusyText;
    return QStringLiteral("Nie udało się zapisać indeksu biblioteki.");
}

// The catalogue files whose pages a connection of this run checked, each
// with its state since: the last write of a connection of this run, or the
// check. A file found in that state need not be checked again (the history's
// reading opens a connection of its own for each open report, and the check
// of a large history takes seconds); one that changed otherwise (another
// viewer wrote it, or it was damaged) is.
struct FileState {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type mtime;
    bool operator==(const FileState&) const = default;
};

std::optional<FileState> state_of(const QString& file) {
    std::error_code ec;
    const std::filesystem::path path = utf8_path(file.toStdString());
    FileState state;
    state.size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    state.mtime = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return state;
}

std::mutex checked_mutex;
std::map<QString, FileState> checked_files;

bool checked_in_this_run(const QString& file) {
    const std::optional<FileState> now = state_of(file);
    const std::lock_guard lock(checked_mutex);
    const auto it = checked_files.find(file);
    return now && it != checked_files.end() && it->second == *now;
}

// The file as this run left it is sound.
void remember_sound(const QString& file) {
    const std::optional<FileState> now = state_of(file);
    const std::lock_guard lock(checked_mutex);
    if (now) checked_files[file] = *now;
    else checked_files.erase(file);
}

QString connection_name() {
    static std::atomic<int> next{0};
    return QStringLiteral("heliodex_catalogue_%1").arg(next.fetch_add(1));
}

// A text column: an empty text, never the null that a default QString binds as.
QVariant text_of(const QString& text) { return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text); }

QVariant text_or_null(const std::optional<QString>& text) {
    return text ? text_of(*text) : QVariant(QMetaType::fromType<QString>());
}

}  // namespace

LocalCatalogue::LocalCatalogue(QString file) : LocalCatalogue(std::move(file), Options{}) {}

LocalCatalogue::LocalCatalogue(QString file, Options options)
    : file_(std::move(file)), options_(options), connection_(connection_name()) {}

LocalCatalogue::~LocalCatalogue() { close(); }

QString LocalCatalogue::default_file() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return dir.isEmpty() ? QString() : QDir(dir).filePath(QString::fromLatin1(kFileName));
}

void LocalCatalogue::close() {
    if (QSqlDatabase::contains(connection_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }
    open_ = false;
}

LocalCatalogue::Opened LocalCatalogue::ensure_open() {
    if (file_.isEmpty()) return Opened::Unavailable;
    // A file deleted while the viewer runs is made again, not written into
    // the nameless copy the old connection still holds.
    if (open_ && QFileInfo::exists(file_)) return checked_ ? Opened::Ready : prepare_schema();
    close();
    const QFileInfo info(file_);
    if (!QDir().mkpath(info.absolutePath())) return Opened::Unavailable;
    if (info.exists() && !info.isFile()) return Opened::Unavailable;  // a folder in its place is not ours to remove

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(file_);
    const bool read_only = options_.read_only || (info.exists() && !info.isWritable());
    QString connect = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(options_.busy_timeout_ms);
    if (read_only) connect += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(connect);
    if (!db.open()) {
        close();
        return Opened::Unavailable;
    }
    open_ = true;
    if (options_.max_pages > 0) QSqlQuery(db).exec(QStringLiteral("PRAGMA max_page_count=%1").arg(options_.max_pages));
    return prepare_schema();
}

LocalCatalogue::Opened LocalCatalogue::prepare_schema() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    const auto read_number = [&](const QString& sql, qint64& out) -> int {
        if (!q.exec(sql) || !q.next()) return q.lastError().isValid() ? code_of(q.lastError()) : Corrupt;
        out = q.value(0).toLongLong();
        return 0;
    };
    qint64 app_id = 0, version = 0, tables = 0;
    int failed = read_number(QStringLiteral("PRAGMA application_id"), app_id);
    if (!failed) failed = read_number(QStringLiteral("PRAGMA user_version"), version);
    if (!failed) failed = read_number(QStringLiteral("SELECT count(*) FROM sqlite_master"), tables);
    q.finish();
    if (is_busy(failed)) return Opened::Busy;
    if (failed) return is_damage(failed) ? rebuild() : Opened::Unavailable;

    if (app_id == kApplicationId && version == kSchemaVersion) {
        if (checked_ || !options_.check_pages) return Opened::Ready;
        if (checked_in_this_run(file_)) {
            checked_ = true;
            return Opened::Ready;
        }
        // Once a run: a file cut short or scribbled over reads as a list
        // that is merely shorter unless its pages are checked.
        if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()) {
            const int code = code_of(q.lastError());
            q.finish();
            return is_busy(code) ? Opened::Busy : rebuild();
        }
        const bool ok = q.value(0).toString() == QLatin1String("ok");
        q.finish();
        if (!ok) return rebuild();
        checked_ = true;
        remember_sound(file_);
        return Opened::Ready;
    }
    if (app_id != 0 || version != 0 || tables != 0) return rebuild();  // foreign, or another format

    // A new, empty file.
    if (!db.transaction()) return is_busy(code_of(db.lastError())) ? Opened::Busy : Opened::Unavailable;
    bool ok = q.exec(QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId)) &&
              q.exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
    for (const char* sql : kSchema) ok = ok && q.exec(QString::fromLatin1(sql));
    if (ok && db.commit()) {
        checked_ = true;
        remember_sound(file_);
        return Opened::Ready;
    }
    const int code = code_of(q.lastError().isValid() ? q.lastError() : db.lastError());
    db.rollback();
    return is_busy(code) ? Opened::Busy : Opened::Unavailable;
}

LocalCatalogue::Opened LocalCatalogue::rebuild() {
    close();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const QString path = file_ + QLatin1String(suffix);
        if (QFileInfo::exists(path) && !QFile::remove(path)) return Opened::Unavailable;
    }
    const QFileInfo info(file_);
    if (info.exists()) return Opened::Unavailable;
    return ensure_open();
}

std::optional<std::vector<CataloguedPackage>> LocalCatalogue::listing(const QString& folder) {
    problem_.clear();
    Opened state = ensure_open();
    for (int attempt = 0; state == Opened::Ready && attempt < 2; ++attempt) {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral(
            "SELECT p.path, p.file_name, p.size, p.mtime, p.site_name, p.inspection_date, p.created_at,"
            " p.panel_count, p.defect_count, p.schema, p.report_year, p.error"
            " FROM folders f JOIN packages p ON p.folder = f.id WHERE f.path = ? ORDER BY p.position"));
        q.addBindValue(folder);
        if (!q.exec()) {
            const int code = code_of(q.lastError());
            q.finish();
            if (is_busy(code)) {
                state = Opened::Busy;
                break;
            }
            if (!is_damage(code)) break;
            state = rebuild();
            continue;
        }
        std::vector<CataloguedPackage> out;
        bool seen_folder = false;
        while (q.next()) {
            seen_folder = true;
            CataloguedPackage p;
            LibraryEntry& e = p.entry;
            e.path = q.value(0).toString();
            e.file_name = q.value(1).toString();
            p.size = q.value(2).toLongLong();
            if (!q.isNull(3)) p.mtime = q.value(3).toLongLong();
            e.site_name = q.value(4).toString();
            e.inspection_date = q.value(5).toString();
            e.created_at = q.value(6).toString();
            e.panel_count = q.value(7).toLongLong();
            e.defect_count = q.value(8).toLongLong();
            if (!q.isNull(9)) e.schema = q.value(9).toString();
            e.report_year = q.value(10).toString();
            if (!q.isNull(11)) e.error = q.value(11).toString();
            if (e.path.isEmpty()) return std::nullopt;  // not a row this program wrote
            out.push_back(std::move(p));
        }
        const int code = q.lastError().isValid() ? code_of(q.lastError()) : 0;
        q.finish();
        if (code) {
            if (is_busy(code)) {
                state = Opened::Busy;
                break;
            }
            state = is_damage(code) ? rebuild() : Opened::Unavailable;
            continue;
        }
        if (!seen_folder) {
            // An empty listing is kept as the folder alone.
            QSqlQuery f(db);
            f.prepare(QStringLiteral("SELECT 1 FROM folders WHERE path = ?"));
            f.addBindValue(folder);
            if (!f.exec() || !f.next()) return std::nullopt;
        }
        return out;
    }
    if (state == Opened::Busy) problem_ = kBusyText;
    else if (state == Opened::Unavailable) problem_ = kUnavailableText;
    return std::nullopt;
}

bool LocalCatalogue::store_listing(const QString& folder, const std::vector<CataloguedPackage>& packages) {
    problem_.clear();
    const Opened state = ensure_open();
    if (state != Opened::Ready) {
        problem_ = state == Opened::Busy ? kBusyText : kUnavailableText;
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    int code = 0;
    {
        QSqlQuery q(db);
        // Takes the write lock at once, so a second viewer's store waits for
        // this one instead of failing half-way.
        bool ok = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        ok = ok && q.prepare(QStringLiteral("INSERT OR IGNORE INTO folders(path) VALUES(?)"));
        if (ok) q.addBindValue(folder);
        ok = ok && q.exec();
        ok = ok && q.prepare(QStringLiteral("SELECT id FROM folders WHERE path = ?"));
        if (ok) q.addBindValue(folder);
        ok = ok && q.exec() && q.next();
        const qint64 id = ok ? q.value(0).toLongLong() : 0;
        ok = ok && q.prepare(QStringLiteral("DELETE FROM packages WHERE folder = ?"));
        if (ok) q.addBindValue(id);
        ok = ok && q.exec();
        ok = ok && q.prepare(QStringLiteral(
                       "INSERT INTO packages(folder, position, path, file_name, size, mtime, site_name,"
                       " inspection_date, created_at, panel_count, defect_count, schema, report_year, error)"
                       " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        qint64 position = 0;
        for (const CataloguedPackage& p : packages) {
            if (!ok) break;
            const LibraryEntry& e = p.entry;
            q.bindValue(0, id);
            q.bindValue(1, position++);
            q.bindValue(2, text_of(e.path));
            q.bindValue(3, text_of(e.file_name));
            q.bindValue(4, p.size);
            q.bindValue(5, p.mtime ? QVariant(*p.mtime) : QVariant(QMetaType::fromType<qint64>()));
            q.bindValue(6, text_of(e.site_name));
            q.bindValue(7, text_of(e.inspection_date));
            q.bindValue(8, text_of(e.created_at));
            q.bindValue(9, e.panel_count);
            q.bindValue(10, e.defect_count);
            q.bindValue(11, text_or_null(e.schema));
            q.bindValue(12, text_of(e.report_year));
            q.bindValue(13, text_or_null(e.error));
            ok = q.exec();
        }
        ok = ok && q.exec(QStringLiteral("COMMIT"));
        if (!ok) {
            code = code_of(q.lastError());
            if (code == 0) code = -1;
            q.finish();
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        }
    }
    if (!code) {
        if (checked_) remember_sound(file_);
        return true;
    }
    problem_ = write_failure_text(code);
    // A file found damaged while writing is made anew for the next store.
    if (is_damage(code)) rebuild();
    return false;
}


namespace {

const char* const kPackageColumns =
    "p.path, p.size, p.mtime, p.site_name, p.inspection_date, p.created_at, p.file_name, p.error";
const char* const kPanelColumns =
    "h.panel_id, h.priority, h.priority_class, h.defect, h.is_defect, h.status, h.tmax, h.dt, h.dt_text";
constexpr int kPanelColumnCount = 9;

HistoryPackage package_at(const QSqlQuery& q, int at) {
    HistoryPackage p;
    p.path = q.value(at).toString();
    p.size = q.value(at + 1).toLongLong();
    p.mtime = q.value(at + 2).toLongLong();
    p.site_name = q.value(at + 3).toString();
    p.inspection_date = q.value(at + 4).toString();
    p.created_at = q.value(at + 5).toString();
    p.file_name = q.value(at + 6).toString();
    if (!q.isNull(at + 7)) p.error = q.value(at + 7).toString();
    return p;
}

std::optional<double> real_at(const QSqlQuery& q, int at) {
    if (q.isNull(at)) return std::nullopt;
    return q.value(at).toDouble();
}

HistoryPanel panel_at(const QSqlQuery& q, int at) {
    HistoryPanel p;
    p.panel_id = q.value(at).toString();
    p.priority = q.value(at + 1).toString();
    p.priority_class = q.value(at + 2).toInt();
    p.defect = q.value(at + 3).toString();
    p.is_defect = q.value(at + 4).toInt() != 0;
    p.status = q.value(at + 5).toString();
    p.tmax = real_at(q, at + 6);
    p.dt = real_at(q, at + 7);
    p.dt_text = q.value(at + 8).toString();
    return p;
}

// SQLite keeps no NaN: it stands as null, as a value without a reading does.
bool has_real(const std::optional<double>& v) { return v && !std::isnan(*v); }

QVariant real_or_null(const std::optional<double>& v) {
    return has_real(v) ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

const char* const kInsertPanel =
    "INSERT OR REPLACE INTO history_panels(package, panel_id, priority, priority_class, defect, is_defect, status,"
    " tmax, dt, dt_text) VALUES(?,?,?,?,?,?,?,?,?,?)";

#ifdef Q_OS_LINUX
// The same for rows known to be new (the package's old rows are deleted
// first, and of one id only the last record is written).
const char* const kInsertNewPanel =
    "INSERT INTO history_panels(package, panel_id, priority, priority_class, defect, is_defect, status,"
    " tmax, dt, dt_text) VALUES(?,?,?,?,?,?,?,?,?,?)";

// The UTF-8 of the texts that recur from panel to panel (priorities,
// defects, statuses, temperatures: the reader shares each among its
// panels), converted once per store. Keyed by the shared characters: the
// panels are held unchanged for the whole store, so one address and length
// is one text. Past a few thousand texts (not shared after all) the rest are
// converted into `spare` each time; what was handed out stays valid.
class Utf8Texts {
public:
    const std::string& of(const QString& text, std::string& spare) {
        const Key key{text.constData(), text.size()};
        auto it = known_.find(key);
        if (it != known_.end()) return it->second;
        if (known_.size() >= kMost) {
            utf8_into(text, spare);
            return spare;
        }
        it = known_.emplace(key, std::string()).first;
        utf8_into(text, it->second);
        return it->second;
    }

private:
    struct Key {
        const QChar* data;
        qsizetype size;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        size_t operator()(const Key& k) const {
            return std::hash<const void*>()(k.data) ^ (static_cast<size_t>(k.size) * 0x9e3779b97f4a7c15ull);
        }
    };
    static constexpr size_t kMost = 4096;
    std::unordered_map<Key, std::string, Hash> known_;
};
#endif

// The panels written straight through SQLite's own interface: a package of
// 20,000 panels is written in a fraction of the time the driver's bound
// values take, which matters as every inspection of a site is written.
// Returns false with `code` set on a failure; -1 when the connection is not
// SQLite's own (the driver's way is taken then).
bool insert_panels_directly(QSqlDatabase& db, qint64 package, const std::vector<HistoryPanel>& panels, int& code) {
#ifndef Q_OS_LINUX
    // Qt's own builds for Windows and macOS carry a private copy of SQLite
    // inside the driver; a connection of that copy must never be handed to
    // another one. Only a Linux distribution's Qt runs on the system's
    // library, the one linked here.
    Q_UNUSED(db);
    Q_UNUSED(package);
    Q_UNUSED(panels);
    code = -1;
    return false;
#else
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        code = -1;
        return false;
    }
    sqlite3* h = *static_cast<sqlite3* const*>(handle.data());
    if (!h) {
        code = -1;
        return false;
    }
    // In key order, so that each page is filled once. Of one id twice, the
    // later record is the one kept: the others are left out, so that each
    // row is a plain insert.
    std::vector<const HistoryPanel*> order;
    order.reserve(panels.size());
    for (const HistoryPanel& p : panels) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(),
                     [](const HistoryPanel* a, const HistoryPanel* b) { return a->panel_id < b->panel_id; });
    sqlite3_stmt* stmt = nullptr;
    code = sqlite3_prepare_v3(h, kInsertNewPanel, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (code != SQLITE_OK) return false;
    Utf8Texts texts;
    std::string id, priority, defect, status, dt_text;  // spares, see Utf8Texts
    const auto text = [&](int at, const std::string& t) {
        sqlite3_bind_text(stmt, at, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
    };
    sqlite3_bind_int64(stmt, 1, package);
    for (size_t i = 0; i < order.size(); ++i) {
        const HistoryPanel& p = *order[i];
        if (i + 1 < order.size() && order[i + 1]->panel_id == p.panel_id) continue;
        utf8_into(p.panel_id, id);
        text(2, id);
        text(3, texts.of(p.priority, priority));
        sqlite3_bind_int(stmt, 4, p.priority_class);
        text(5, texts.of(p.defect, defect));
        sqlite3_bind_int(stmt, 6, p.is_defect ? 1 : 0);
        text(7, texts.of(p.status, status));
        if (has_real(p.tmax)) sqlite3_bind_double(stmt, 8, *p.tmax);
        else sqlite3_bind_null(stmt, 8);
        if (has_real(p.dt)) sqlite3_bind_double(stmt, 9, *p.dt);
        else sqlite3_bind_null(stmt, 9);
        text(10, texts.of(p.dt_text, dt_text));
        const int step = sqlite3_step(stmt);
        if (step != SQLITE_DONE) {
            code = sqlite3_extended_errcode(h) & 0xff;
            sqlite3_finalize(stmt);
            return false;
        }
        sqlite3_reset(stmt);
    }
    code = 0;
    sqlite3_finalize(stmt);
    return true;
#endif
}

}  // namespace

template <class Read>
bool LocalCatalogue::read_history(Read&& read) {
    problem_.clear();
    Opened state = ensure_open();
    for (int attempt = 0; state == Opened::Ready && attempt < 2; ++attempt) {
        QSqlQuery q(QSqlDatabase::database(connection_, false));
        q.setForwardOnly(true);
        if (read(q)) return true;
        const int code = code_of(q.lastError());
        q.finish();
        if (is_busy(code)) state = Opened::Busy;
        else if (is_damage(code)) state = rebuild();
        else state = Opened::Unavailable;
    }
    problem_ = state == Opened::Busy ? kBusyText : kUnavailableText;
    return false;
}

std::optional<HistoryPackage> LocalCatalogue::history_package(const QString& path) {
    std::optional<HistoryPackage> out;
    const bool ok = read_history([&](QSqlQuery& q) {
        out.reset();
        if (!q.prepare(QStringLiteral("SELECT %1 FROM history_packages p WHERE p.path = ?").arg(QLatin1String(kPackageColumns))))
            return false;
        q.addBindValue(path);
        if (!q.exec()) return false;
        if (q.next()) out = package_at(q, 0);
        return !q.lastError().isValid();
    });
    return ok ? out : std::nullopt;
}

std::optional<std::vector<HistoryPackage>> LocalCatalogue::history_packages() {
    std::vector<HistoryPackage> out;
    const bool ok = read_history([&](QSqlQuery& q) {
        out.clear();
        if (!q.exec(QStringLiteral("SELECT %1 FROM history_packages p").arg(QLatin1String(kPackageColumns)))) return false;
        while (q.next()) out.push_back(package_at(q, 0));
        return !q.lastError().isValid();
    });
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::vector<HistoryEntry>> LocalCatalogue::module_history(const QString& panel_id) {
    std::vector<HistoryEntry> out;
    const bool ok = read_history([&](QSqlQuery& q) {
        out.clear();
        // A look-up of (package, panel id) for each package: the cross join
        // keeps the packages as the outer loop whatever the planner guesses.
        if (!q.prepare(QStringLiteral("SELECT %1, %2 FROM history_packages p CROSS JOIN history_panels h"
                                      " ON h.package = p.id AND h.panel_id = ?")
                           .arg(QLatin1String(kPackageColumns), QLatin1String(kPanelColumns))))
            return false;
        q.addBindValue(panel_id);
        if (!q.exec()) return false;
        while (q.next()) out.push_back({package_at(q, 0), panel_at(q, 8)});
        return !q.lastError().isValid();
    });
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::vector<HistoryPanel>> LocalCatalogue::history_panels(const QString& path) {
    std::vector<HistoryPanel> out;
    const bool ok = read_history([&](QSqlQuery& q) {
        out.clear();
        if (!q.prepare(QStringLiteral("SELECT %1 FROM history_panels h JOIN history_packages p ON p.id = h.package"
                                      " WHERE p.path = ?")
                           .arg(QLatin1String(kPanelColumns))))
            return false;
        q.addBindValue(path);
        if (!q.exec()) return false;
        while (q.next()) out.push_back(panel_at(q, 0));
        return !q.lastError().isValid();
    });
    if (!ok) return std::nullopt;
    return out;
}

bool LocalCatalogue::store_history(const HistoryPackage& package, const std::vector<HistoryPanel>& panels) {
    problem_.clear();
    const Opened state = ensure_open();
    if (state != Opened::Ready) {
        problem_ = state == Opened::Busy ? kBusyText : kUnavailableText;
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    int code = 0;
    {
        QSqlQuery q(db);
        bool ok = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        // The package's row keeps its id, so that its panels are replaced in place.
        ok = ok && q.prepare(QStringLiteral(
                       "INSERT INTO history_packages(path, size, mtime, site_name, inspection_date, created_at,"
                       " file_name, error) VALUES(?,?,?,?,?,?,?,?) ON CONFLICT(path) DO UPDATE SET size=excluded.size,"
                       " mtime=excluded.mtime, site_name=excluded.site_name, inspection_date=excluded.inspection_date,"
                       " created_at=excluded.created_at, file_name=excluded.file_name, error=excluded.error"));
        if (ok) {
            q.bindValue(0, text_of(package.path));
            q.bindValue(1, package.size);
            q.bindValue(2, package.mtime);
            q.bindValue(3, text_of(package.site_name));
            q.bindValue(4, text_of(package.inspection_date));
            q.bindValue(5, text_of(package.created_at));
            q.bindValue(6, text_of(package.file_name));
            q.bindValue(7, text_or_null(package.error));
            ok = q.exec();
        }
        ok = ok && q.prepare(QStringLiteral("SELECT id FROM history_packages WHERE path = ?"));
        if (ok) q.addBindValue(package.path);
        ok = ok && q.exec() && q.next();
        const qint64 id = ok ? q.value(0).toLongLong() : 0;
        ok = ok && q.prepare(QStringLiteral("DELETE FROM history_panels WHERE package = ?"));
        if (ok) q.addBindValue(id);
        ok = ok && q.exec();
        q.finish();
        // A project that names one panel twice keeps the last record, as the
        // comparison does.
        int direct = 0;
        if (ok && !insert_panels_directly(db, id, panels, direct)) {
            if (direct != -1) {
                code = direct;
                ok = false;
            } else {
                ok = q.prepare(QString::fromLatin1(kInsertPanel));
                for (const HistoryPanel& p : panels) {
                    if (!ok) break;
                    q.bindValue(0, id);
                    q.bindValue(1, text_of(p.panel_id));
                    q.bindValue(2, text_of(p.priority));
                    q.bindValue(3, p.priority_class);
                    q.bindValue(4, text_of(p.defect));
                    q.bindValue(5, p.is_defect ? 1 : 0);
                    q.bindValue(6, text_of(p.status));
                    q.bindValue(7, real_or_null(p.tmax));
                    q.bindValue(8, real_or_null(p.dt));
                    q.bindValue(9, text_of(p.dt_text));
                    ok = q.exec();
                }
            }
        }
        ok = ok && q.exec(QStringLiteral("COMMIT"));
        if (!ok) {
            if (code == 0) code = code_of(q.lastError());
            if (code == 0) code = -1;
            q.finish();
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        }
    }
    if (!code) {
        if (checked_) remember_sound(file_);
        return true;
    }
    problem_ = write_failure_text(code);
    if (is_damage(code)) rebuild();
    return false;
}

}  // namespace heliodex
