// A package of the report library, as read quickly from its manifest.
#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace heliodex {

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
};

// Reads the manifest of the package at `path` straight from the archive.
// Never fails: a failure to read is recorded in `error`.
LibraryEntry read_solpak_metadata(const QString& path);

}  // namespace heliodex

Q_DECLARE_METATYPE(heliodex::LibraryEntry)
