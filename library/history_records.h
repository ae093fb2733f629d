// What the history of a module keeps of each inspection: one record per
// package read, and per panel of it the values the card shows, by the card's
// own rules, read once so that a module's history never opens the packages.
#pragma once

#include <QString>

#include <optional>

namespace heliodex {

// A package as it was when its panels were read. Its path, size and time
// tell whether it must be read again.
struct HistoryPackage {
    QString path;
    qint64 size = -1;
    qint64 mtime = 0;
    QString site_name;
    QString inspection_date;
    QString created_at;
    QString file_name;
    std::optional<QString> error;  // the package could not be read: it has no panels

    bool operator==(const HistoryPackage&) const = default;
};

// One panel of one inspection.
struct HistoryPanel {
    QString panel_id;
    QString priority;         // as the card writes it ("-" for none)
    int priority_class = -1;  // 0..4 for P0..P4, -1 for none
    QString defect;           // as the card writes it
    bool is_defect = false;
    QString status;           // service status, as the card writes it
    std::optional<double> tmax;
    std::optional<double> dt;  // ΔT, as the card takes it
    QString dt_text;           // "12.3 °C" or "-"

    bool operator==(const HistoryPanel&) const = default;
};

struct HistoryEntry {
    HistoryPackage package;
    HistoryPanel panel;
};

}  // namespace heliodex
