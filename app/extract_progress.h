// Extracting a package while the user waits: a busy cursor from the start
// and, once it has taken a second, a progress dialog.
#pragma once

#include <filesystem>

class QWidget;

namespace heliodex {

// Extracts the package at `package` into `dest` (ZipArchive::extract_all);
// failures propagate as they are. The dialog, parent `parent`, offers no
// cancelling: a half-extracted package is of no use.
void extract_package_with_progress(QWidget* parent, const std::filesystem::path& package,
                                   const std::filesystem::path& dest);

}  // namespace heliodex
