#include "local_catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <atomic>

namespace heliodex {

namespace {

// "HDEX": tells this program's catalogue from any other SQLite file.
constexpr qint64 kApplicationId = 0x48444558;
// The format of the tables below. A new format gets a new file name too, so
// that viewers of two versions on one computer never rebuild each other's.
constexpr int kSchemaVersion = 1;
const char* const kFileName = "library-index-1.sqlite";

// Packages are keyed by their folder's listing and position; a package's own
// identity for anything read from inside it later (the panels of the history
// of a module, say) is its path with its size and time, the same test that
// decides whether a listed package must be read again.
const char* const kSchema[] = {
    "CREATE TABLE folders(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE)",
    "CREATE TABLE packages("
    " folder INTEGER NOT NULL, position INTEGER NOT NULL,"
    " path TEXT NOT NULL, file_name TEXT NOT NULL, size INTEGER NOT NULL, mtime INTEGER,"
    " site_name TEXT NOT NULL, inspection_date TEXT NOT NULL, created_at TEXT NOT NULL,"
    " panel_count INTEGER NOT NULL, defect_count INTEGER NOT NULL,"
    " schema TEXT, report_year TEXT NOT NULL, error TEXT,"
    " PRIMARY KEY(folder, position)) WITHOUT ROWID",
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
        if (checked_) return Opened::Ready;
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
    if (!code) return true;
    problem_ = write_failure_text(code);
    // A file found damaged while writing is made anew for the next store.
    if (is_damage(code)) rebuild();
    return false;
}

}  // namespace heliodex
