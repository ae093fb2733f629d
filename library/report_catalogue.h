// The catalogue of the report library: what the last check of a library
// folder found, kept so that the next start-up or refresh can show the list
// at once, before the folder has been walked again. It is a cache and never a
// source of truth: the check that follows always corrects the list from the
// folder itself, and a catalogue that cannot be read or written only costs
// that speed.
//
// The library pane talks to this interface alone, so that another kind of
// catalogue (one shared by a team on a database server, say) can stand in for
// the local one without touching the pane.
#pragma once

#include "library_entry.h"

#include <QString>

#include <optional>
#include <vector>

namespace heliodex {

// One package of a listing: its library entry as read from its manifest, and
// the size and time it had when it was read.
struct CataloguedPackage {
    LibraryEntry entry;
    qint64 size = -1;
    std::optional<qint64> mtime;
};

class ReportCatalogue {
public:
    virtual ~ReportCatalogue() = default;

    // The packages of `folder` in list order, as its last stored check found
    // them; nothing when no listing of that folder is kept or it cannot be
    // read now.
    virtual std::optional<std::vector<CataloguedPackage>> listing(const QString& folder) = 0;
    // Keeps `packages` as the listing of `folder`, replacing the one before;
    // false when it could not be kept (the old listing then stays whole).
    virtual bool store_listing(const QString& folder, const std::vector<CataloguedPackage>& packages) = 0;
    // A line for the library pane when the catalogue could not be used as it
    // should be (read, written or rebuilt), or "" when all went well. Set by
    // the last call of the two above.
    virtual QString problem() const = 0;
};

}  // namespace heliodex
