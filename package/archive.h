// Reading report packages (ZIP archives) with libzip.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct zip;

namespace heliodex {

class ZipArchive {
public:
    // Opens `file` for reading; throws ArchiveError when it is not a readable ZIP archive.
    explicit ZipArchive(const std::filesystem::path& file);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The bytes that extraction leaves at the relative path `name`, read
    // without extracting anything: `name` is resolved as a path in a document
    // is ("./a//b.json" is "a/b.json"; an absolute or climbing path names no
    // entry), and of the entries extracted to it the last one counts, as
    // extraction writes them in order. Throws ArchiveError when there is no
    // such entry or it cannot be read.
    std::string read_entry(std::string_view name) const;

    // Extracts every entry below `dest`, streaming each to disk. Entry names are
    // sanitised (no root, drive or ".." steps), links are never created, and the
    // whole archive is refused when its declared size does not fit on the disk.
    void extract_all(const std::filesystem::path& dest) const;

    // Sum of the declared uncompressed sizes of all entries.
    std::uint64_t declared_size() const;

private:
    std::filesystem::path file_;
    zip* archive_ = nullptr;
};

// Refuses (ArchiveError) when `needed` bytes do not fit in the free space
// of the disk that holds `dest`.
void ensure_disk_space(std::uint64_t needed, const std::filesystem::path& dest);

// Largest entry read whole into memory (documents: manifest, project, report).
inline constexpr std::uint64_t MAX_DOCUMENT_ENTRY_SIZE = 1ull << 30;

}  // namespace heliodex
