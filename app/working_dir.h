// The working directory of an open package, and the removal of those that
// viewers ended without cleaning up (killed, or the system went down).
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class QLockFile;

namespace heliodex {

// A temporary directory in the system's temporary folder, named "solpak_"
// and a random suffix, deleted with everything in it when the object goes.
// Beside the package it holds two files of the viewer's own: a lock, held
// while the object lives, and then a marker (WORKING_DIR_MARKER: the process
// id and the time it was made) that names it as a viewer's working
// directory. A directory whose lock could not be taken gets no marker and is
// never removed by another viewer.
class WorkingDir {
public:
    // Throws FileError when the directory cannot be made.
    WorkingDir();
    ~WorkingDir();
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;

    QString path() const { return dir_.path(); }
    // Whether the marker and lock are in place.
    bool marked() const { return marked_; }

private:
    QTemporaryDir dir_;
    std::unique_ptr<QLockFile> lock_;  // released before the directory goes
    bool marked_ = false;
};

inline constexpr const char* WORKING_DIR_MARKER = ".heliodex-workdir";
inline constexpr const char* WORKING_DIR_LOCK = ".heliodex-workdir.lock";
// The first line of the marker.
inline constexpr const char* WORKING_DIR_MARKER_TITLE = "Heliodex working directory";

// Removes, in `folder` (the system's temporary folder by default), the
// working directories that viewers no longer running left behind: folders
// named "solpak_…" (not links) holding the marker whose lock no one holds.
// Nothing else is touched: a folder without the marker, or one whose lock a
// live viewer holds, stays. Returns how many were removed.
int remove_stale_working_dirs(const QString& folder = QString());

}  // namespace heliodex
