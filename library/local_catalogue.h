// The report library's catalogue on this computer: one SQLite file in the
// platform's cache folder, never beside the packages (SQLite's locking does
// not work on network file systems, where libraries usually live).
//
// The file carries its format in its name and inside (application id and
// user version). A file that is damaged, foreign or of another format is
// rebuilt empty; one that another viewer holds locked, or one that cannot be
// opened at all, is left alone and the library works without it. Every write
// is one transaction, so a listing is stored whole or not at all.
#pragma once

#include "history_records.h"
#include "report_catalogue.h"

#include <QString>

namespace heliodex {

class LocalCatalogue : public ReportCatalogue {
public:
    struct Options {
        // At most this many database pages (0: SQLite's own limit); a store
        // that needs more fails as on a full disk.
        int max_pages = 0;
        // Opens the file for reading only, as for a file the user may not write.
        bool read_only = false;
        // How long a read or write waits for another viewer's lock.
        int busy_timeout_ms = 250;
        // Checks every page of the file once a run before trusting it. A
        // connection that only reads rows another connection of the same run
        // has checked (and written) may leave it out: on a large history the
        // check takes seconds, and a damaged page still fails the read.
        bool check_pages = true;
    };

    // The catalogue kept in `file`; nothing is opened before the first use.
    explicit LocalCatalogue(QString file);
    LocalCatalogue(QString file, Options options);
    ~LocalCatalogue() override;
    LocalCatalogue(const LocalCatalogue&) = delete;
    LocalCatalogue& operator=(const LocalCatalogue&) = delete;

    // The catalogue's file in the platform's cache folder; "" when there is none.
    static QString default_file();

    std::optional<std::vector<CataloguedPackage>> listing(const QString& folder) override;
    bool store_listing(const QString& folder, const std::vector<CataloguedPackage>& packages) override;
    QString problem() const override { return problem_; }

    // The history of modules (history_records.h). Each call sets problem()
    // as the listing's calls do; nothing is returned when it fails.
    //
    // The package read from `path`, as last stored; none when it never was.
    std::optional<HistoryPackage> history_package(const QString& path);
    // Every package stored, in no order.
    std::optional<std::vector<HistoryPackage>> history_packages();
    // Keeps `package` with its panels, replacing what was kept of its path.
    bool store_history(const HistoryPackage& package, const std::vector<HistoryPanel>& panels);
    // Every stored inspection of the panel `panel_id`, in no order.
    std::optional<std::vector<HistoryEntry>> module_history(const QString& panel_id);
    // The panels of one stored package, in no order.
    std::optional<std::vector<HistoryPanel>> history_panels(const QString& path);

    const QString& file() const { return file_; }

private:
    enum class Opened { Ready, Busy, Unavailable };
    Opened ensure_open();
    Opened prepare_schema();
    Opened rebuild();
    void close();
    // Runs `read` on a ready connection, once more after a rebuild when the
    // file proved damaged; false (with problem() set) when it failed.
    template <class Read>
    bool read_history(Read&& read);

    QString file_;
    Options options_;
    QString connection_;
    bool open_ = false;
    bool checked_ = false;  // the file passed its integrity check in this run
    QString problem_;
};

}  // namespace heliodex
