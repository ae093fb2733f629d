#include "library_entry.h"
namespace heliodex {
LibraryEntry read_solpak_metadata(const QString& path) { LibraryEntry e; e.path = path; return e; }
}  // namespace heliodex
