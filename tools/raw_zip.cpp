/*
 * Assembles ZIP archives and PNG images as byte strings, using zlib for compression and checksums.
 * The entry builders fill a RawEntry with true sizes and CRC; a caller may then change its fields
 * before raw_zip copies them into the headers without checking them against the data. raw_zip
 * makes one pass over the entries, growing the local part and the central directory side by side,
 * and joins them at the end. Nothing is kept between calls.
 */
#include "raw_zip.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace heliodex::tools {

namespace {

// ZIP numbers are little-endian: 0x5a21 becomes the bytes 21 5a. Higher bits are dropped, so
// 0x10000 is written as 0.
void put16(std::string& out, std::uint64_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, std::uint64_t v) {
    put16(out, v & 0xffff);
    put16(out, (v >> 16) & 0xffff);
}
void put64(std::string& out, std::uint64_t v) {
    put32(out, v & 0xffffffffu);
    put32(out, v >> 32);
}

// Tag 0x0001 marks the ZIP64 field; the length counts only the 8-byte values after it, 16 for two
// and 24 for three. The order is fixed: uncompressed size, compressed size, offset. The offset is
// given only for the central directory, as a local header has no such field.
std::string zip64_extra(const RawEntry& e, std::optional<std::uint64_t> offset) {
    std::string extra;
    put16(extra, 0x0001);
    put16(extra, offset ? 24 : 16);
    put64(extra, e.size);
    put64(extra, e.comp_size);
    if (offset) put64(extra, *offset);
    return extra;
}

}  // namespace

std::uint32_t crc32_of(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string deflate_raw(const std::string& bytes) {
    z_stream z{};
    // Negative window bits make zlib leave out its own header and trailer, as ZIP method 8
    // expects; 15 stands for a 32 kB window.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    // deflateBound gives room for the worst case, so a single Z_FINISH call must reach the end of
    // the stream; any other result counts as a failure.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    return out;
}

RawEntry stored_entry(const std::string& name, const std::string& bytes) {
    RawEntry e;
    e.name = name;
    e.data = bytes;
    e.crc = crc32_of(bytes);
    e.comp_size = e.size = bytes.size();
    return e;
}

RawEntry deflated_entry(const std::string& name, const std::string& bytes) {
    // The CRC and `size` describe the uncompressed bytes and stay as stored_entry set them; only
    // the method, the data and the compressed size change.
    RawEntry e = stored_entry(name, bytes);
    e.method = 8;
    e.data = deflate_raw(bytes);
    e.comp_size = e.data.size();
    return e;
}

RawEntry deflated_run(const std::string& name, char byte, std::uint64_t size) {
    RawEntry e;
    e.name = name;
    e.method = 8;
    e.size = size;
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_RLE) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    // One chunk is fed to zlib again and again, so memory grows with the compressed data and not
    // with `size`.
    const std::string chunk(1 << 20, byte);
    std::string out(1 << 16, '\0');
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t left = size;
    int flush = Z_NO_FLUSH;
    // The loop body runs at least once, so a size of 0 still gets its Z_FINISH and a complete,
    // empty stream. For 2.5 MiB the rounds take 1 MiB, 1 MiB and 0.5 MiB, the last one with
    // Z_FINISH.
    do {
        const auto n = static_cast<uInt>(std::min<std::uint64_t>(left, chunk.size()));
        left -= n;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), n);
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        z.avail_in = n;
        // A full output buffer may mean that zlib holds more, so it is called again until it
        // leaves room.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            e.data.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    e.crc = static_cast<std::uint32_t>(crc);
    e.comp_size = e.data.size();
    return e;
}

RawEntry deflated_run_flushed(const std::string& name, char byte, std::uint64_t size, std::uint32_t flush_every) {
    RawEntry e;
    e.name = name;
    e.method = 8;
    e.size = size;
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_RLE) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    // Compresses `in` with one deflate call on the shared stream, so the buffer has to take all of
    // the output; the extra 1024 bytes cover the overhead of very short inputs.
    const auto compress = [&z](const std::string& in, int flush) {
        std::string out(in.size() + 1024, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        // Cut to what zlib wrote. erase, unlike resize, can never grow the
        // string, which GCC 12 otherwise warns of inside libstdc++.
        out.erase(out.size() - std::min<std::size_t>(z.avail_out, out.size()));
        return out;
    };
    // After a full flush the compressor starts afresh: every later block of
    // the same bytes compresses to the same bytes.
    const std::string chunk(std::max<std::uint32_t>(flush_every, 1), byte);
    const std::uint64_t whole = size / chunk.size();
    std::uint64_t done = 0;
    std::string block;
    for (; done < whole; ++done) {
        // Only the first two blocks go through zlib. `block` then keeps the second, the first one
        // made after a full flush, and is appended for the rest. With size 20000 and flush_every
        // 4096 there are 4 whole blocks, two compressed and two repeated, and 3616 bytes are left
        // over.
        if (done < 2) {
            block = compress(chunk, Z_FULL_FLUSH);
        }
        e.data += block;
    }
    // The remainder may be empty, but the call is still needed: Z_FINISH writes the block that
    // ends the stream.
    e.data += compress(std::string(size - whole * chunk.size(), byte), Z_FINISH);
    deflateEnd(&z);
    const std::string mib(1 << 20, byte);
    uLong crc = crc32(0, nullptr, 0);
    // The CRC covers the uncompressed run, repeated blocks included, so it is worked out apart
    // from the compression.
    for (std::uint64_t left = size; left > 0;) {
        const auto n = static_cast<uInt>(std::min<std::uint64_t>(left, mib.size()));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(mib.data()), n);
        left -= n;
    }
    e.crc = static_cast<std::uint32_t>(crc);
    e.comp_size = e.data.size();
    return e;
}

std::string raw_zip(const std::vector<RawEntry>& entries, const RawZipOptions& options) {
    std::string out;
    std::string central;
    bool any64 = false;
    for (const RawEntry& e : entries) {
        // Taken before anything is appended: this is where the local header starts, and the
        // central record points back to it.
        const std::uint64_t offset = out.size();
        // All ones tells a reader to take the value from the ZIP64 extra field; without zip64 only
        // the low 32 bits are written.
        const std::uint64_t small_size = e.zip64 ? 0xffffffffu : (e.size & 0xffffffffu);
        const std::uint64_t small_comp = e.zip64 ? 0xffffffffu : (e.comp_size & 0xffffffffu);
        any64 |= e.zip64;
        const std::string local_extra = e.zip64 ? zip64_extra(e, std::nullopt) : std::string();
        put32(out, 0x04034b50);
        // Version needed to extract: 4.5 for ZIP64, otherwise 2.0.
        put16(out, e.zip64 ? 45 : 20);
        put16(out, e.flags);
        put16(out, e.method);
        put16(out, 0);       // time
        put16(out, 0x5a21);  // date
        put32(out, e.crc);
        put32(out, small_comp);
        put32(out, small_size);
        put16(out, e.name.size());
        put16(out, local_extra.size());
        out += e.name;
        out += local_extra;
        out += e.data;

        const std::string central_extra = e.zip64 ? zip64_extra(e, offset) : std::string();
        put32(central, 0x02014b50);
        put16(central, e.made_by);
        put16(central, e.zip64 ? 45 : 20);
        put16(central, e.flags);
        put16(central, e.method);
        put16(central, 0);
        put16(central, 0x5a21);
        put32(central, e.crc);
        put32(central, small_comp);
        put32(central, small_size);
        put16(central, e.name.size());
        put16(central, central_extra.size());
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, e.external_attributes);
        put32(central, e.zip64 ? 0xffffffffu : offset);
        central += e.name;
        central += central_extra;
    }
    const std::uint64_t cd_offset = out.size();
    out += central;
    // A declared count replaces only the number in the end records; the central directory still
    // holds one record per entry.
    const std::uint64_t count = options.declared_entries.value_or(entries.size());
    if (any64) {
        const std::uint64_t end64 = out.size();
        put32(out, 0x06064b50);
        // The record's length without its signature and this field: 2+2+4+4 bytes, then four
        // 8-byte values, makes 44.
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, central.size());
        put64(out, cd_offset);
        put32(out, 0x07064b50);
        put32(out, 0);
        // The locator leads back to the ZIP64 end record, which readers find by way of the
        // ordinary end record.
        put64(out, end64);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, any64 ? 0xffff : count & 0xffff);
    put16(out, any64 ? 0xffff : count & 0xffff);
    put32(out, any64 ? 0xffffffffu : central.size());
    put32(out, any64 ? 0xffffffffu : cd_offset);
    put16(out, 0);
    // Done last, so the cut can fall in any part of the archive; a value at or beyond the length
    // changes nothing.
    if (options.cut_at && *options.cut_at < out.size()) out.resize(*options.cut_at);
    return out;
}

void write_bytes(const std::filesystem::path& out, const std::string& bytes) {
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + out.string());
}

// An honest PNG of `width` × `height` black pixels, one bit each or RGB:
// a few kilobytes or megabytes that decode to gigabytes.
std::string black_png(std::uint32_t width, std::uint32_t height, bool rgb) {
    // PNG numbers are big-endian, unlike those of put32.
    const auto be32 = [](std::string& out, std::uint32_t v) {
        for (int shift : {24, 16, 8, 0}) out += static_cast<char>((v >> shift) & 0xff);
    };
    const auto chunk = [&](std::string& out, const char* type, const std::string& body) {
        // The length counts the body alone, while the CRC covers the type and the body.
        be32(out, static_cast<std::uint32_t>(body.size()));
        const std::string typed = type + body;
        out += typed;
        be32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
    };
    std::string ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    // The explicit length 5 is needed because the literals contain zero bytes.
    ihdr += rgb ? std::string("\x08\x02\x00\x00\x00", 5)   // 8-bit RGB
                : std::string("\x01\x00\x00\x00\x00", 5);  // 1-bit greyscale
    z_stream z{};
    // Plain deflateInit keeps the zlib header, which PNG requires, unlike the raw streams above.
    deflateInit(&z, Z_BEST_COMPRESSION);
    // Each row starts with a filter byte, 0 for none. A width of 10 takes 1 + 30 bytes as RGB, or
    // 1 + 2 at one bit per pixel, rounded up to whole bytes.
    const std::string row(1 + (rgb ? std::size_t(width) * 3 : (width + 7) / 8), '\0');
    std::string idat;
    std::string buffer(1 << 16, '\0');
    for (std::uint32_t y = 0; y < height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            idat.append(buffer.data(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", "");
    return png;
}

}  // namespace heliodex::tools
