// Reading report packages (ZIP archives) with libzip.
#pragma once

#include "document_budget.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

struct zip;

namespace heliodex {

// Largest entry read whole into memory (documents: manifest, project, report).
inline constexpr std::uint64_t MAX_DOCUMENT_ENTRY_SIZE = MAX_DOCUMENT_BYTES;

// How far an extraction has come; totals are the archive's declared ones.
struct ExtractProgress {
    std::uint64_t entries_done = 0;
    std::uint64_t entries_total = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
};
// Called often during an extraction (after every entry and every block written).
using ExtractProgressFn = std::function<void(const ExtractProgress&)>;

class ZipArchive {
public:
    // Opens `file` for reading; throws ArchiveError when it is not a readable ZIP archive.
    explicit ZipArchive(const std::filesystem::path& file);
    // An archive held in memory; `name` stands for the file in failure descriptions.
    static ZipArchive from_bytes(std::string_view bytes, const std::string& name);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ZipArchive(ZipArchive&& other) noexcept;
    ZipArchive& operator=(ZipArchive&&) = delete;

    // The bytes that extraction leaves at the relative path `name`, read
    // without extracting anything: `name` is resolved as a path in a document
    // is ("./a//b.json" is "a/b.json"; an absolute or climbing path names no
    // entry), and of the entries extracted to it the last one counts, as
    // extraction writes them in order. Throws ArchiveError when there is no
    // such entry, it cannot be read, it declares more than `max_size` bytes
    // or is a likely ZIP bomb, or it yields other than the number of bytes it
    // declares.
    std::string read_entry(std::string_view name, std::uint64_t max_size = MAX_DOCUMENT_ENTRY_SIZE) const;

    // Extracts every entry below `dest`, streaming each to disk. Entry names are
    // sanitised (no root, drive or ".." steps), links are never created, and the
    // whole archive is refused before anything is written when an entry is a
    // likely ZIP bomb, the entries together are more than the archive can
    // plausibly hold (check_total_size) or do not fit on the disk. An entry
    // that yields more or fewer bytes than it declares is damaged (ArchiveError).
    void extract_all(const std::filesystem::path& dest, const ExtractProgressFn& progress = {}) const;

    // Sum of the declared uncompressed sizes of all entries; a sum beyond the
    // range of the type stays at its largest value.
    std::uint64_t declared_size() const;
    // The size of the archive itself: its file, or the bytes it was read from.
    std::uint64_t archive_size() const { return archive_size_; }

private:
    ZipArchive() = default;
    // Throws ArchiveError for the first entry that is a likely ZIP bomb.
    void check_compression_ratios() const;

    std::string name_;  // the file, as failure descriptions name it
    zip* archive_ = nullptr;
    std::uint64_t archive_size_ = 0;
};

// Refuses (ArchiveError) when `needed` bytes do not fit in the free space
// of the disk that holds `dest`.
void ensure_disk_space(std::uint64_t needed, const std::filesystem::path& dest);

// Refuses (ArchiveError) an entry of `size` bytes stored in `compressed_size`
// bytes when it is larger than BOMB_MIN_SIZE and compressed more than
// BOMB_MAX_RATIO to one: no real image, model or document compresses so.
void check_compression_ratio(std::string_view entry, std::uint64_t size, std::uint64_t compressed_size);

// Refuses (ArchiveError) an archive of `archive_size` bytes whose entries
// declare `declared` bytes in all, when that is more than TOTAL_FREE_SIZE
// and TOTAL_MAX_RATIO times the archive together, or more than
// TOTAL_MAX_SIZE: many entries each under the ratio bound (or entries that
// share their compressed data) must not fill the disk either.
void check_total_size(std::uint64_t declared, std::uint64_t archive_size);

inline constexpr std::uint64_t BOMB_MIN_SIZE = 100ull << 20;
inline constexpr std::uint64_t BOMB_MAX_RATIO = 1000;
// A real package is images, a model and a few documents: taken together they
// compress a few times, the documents alone a few dozen times at most.
inline constexpr std::uint64_t TOTAL_FREE_SIZE = 100ull << 20;
inline constexpr std::uint64_t TOTAL_MAX_RATIO = 200;
inline constexpr std::uint64_t TOTAL_MAX_SIZE = 64ull << 30;

}  // namespace heliodex
