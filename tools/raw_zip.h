// Writes ZIP archives byte by byte, every header field under the caller's
// control, for the tests of damaged and hostile packages: sizes and checksums
// that lie, unknown methods, encryption flags, Unix links, ZIP64 sizes, a
// central directory that lies about its entries or is cut short.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace heliodex::tools {

struct RawEntry {
    std::string name;
    std::string data;            // the bytes as stored in the archive
    std::uint16_t method = 0;    // 0 stored, 8 deflate, anything else as given
    std::uint16_t flags = 0x0800;  // bit 11: UTF-8 name; bit 0: encrypted
    std::uint32_t crc = 0;
    std::uint64_t comp_size = 0;  // declared compressed size
    std::uint64_t size = 0;       // declared uncompressed size
    std::uint16_t made_by = 0x031e;  // Unix, version 3.0
    std::uint32_t external_attributes = 0100644u << 16;
    bool zip64 = false;  // sizes in a ZIP64 extra field (central and local)
};

// An entry holding `bytes` uncompressed / deflated, with true sizes and CRC.
RawEntry stored_entry(const std::string& name, const std::string& bytes);
RawEntry deflated_entry(const std::string& name, const std::string& bytes);
// Raw deflate stream of `bytes` (no zlib header).
std::string deflate_raw(const std::string& bytes);
std::uint32_t crc32_of(const std::string& bytes);
// An entry of `size` copies of `byte`, deflated without ever holding them all
// (the classic ZIP bomb when `size` is large).
RawEntry deflated_run(const std::string& name, char byte, std::uint64_t size);
// The same with a full flush every `flush_every` bytes: each flush costs a few
// bytes, which keeps the ratio below that of a plain run (blanks: 157:1 at
// 4 kB, 476:1 at 20,000 bytes, 671:1 at 40 kB). Built from one compressed
// block repeated, so a gigabyte takes a moment.
RawEntry deflated_run_flushed(const std::string& name, char byte, std::uint64_t size, std::uint32_t flush_every);

struct RawZipOptions {
    std::optional<std::uint64_t> declared_entries;  // entry count in the end record
    std::optional<std::uint64_t> cut_at;            // keep only this many leading bytes
};

// The archive's bytes: local headers and data, central directory, end record
// (ZIP64 end records when an entry asks for ZIP64).
std::string raw_zip(const std::vector<RawEntry>& entries, const RawZipOptions& options = {});

// An honest PNG of `width` × `height` black pixels, one bit each or RGB:
// a few kilobytes or megabytes that decode to gigabytes.
std::string black_png(std::uint32_t width, std::uint32_t height, bool rgb = false);

void write_bytes(const std::filesystem::path& out, const std::string& bytes);

}  // namespace heliodex::tools
