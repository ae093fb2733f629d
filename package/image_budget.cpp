#include "image_budget.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

namespace heliodex {

namespace {

// A JPEG's frame header comes after its application segments (Exif, its
// thumbnail, colour profiles, XMP): a few hundred kilobytes in real files.
// Past this stretch of the file the header is not looked for.
constexpr std::streamoff kJpegHeaderReach = 4 << 20;

std::uint32_t be16(const unsigned char* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }
std::uint32_t be32(const unsigned char* p) { return (be16(p) << 16) | be16(p + 2); }

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

bool read_exact(std::istream& in, unsigned char* out, std::streamsize n) {
    in.read(reinterpret_cast<char*>(out), n);
    return in.gcount() == n;
}

std::optional<ImageHeader> png_header(std::istream& in) {
    // Signature (8), IHDR length (4) and type (4), then its 13 bytes.
    std::array<unsigned char, 29> b{};
    if (!read_exact(in, b.data(), std::streamsize(b.size()))) return std::nullopt;
    if (be32(&b[8]) != 13 || std::string_view(reinterpret_cast<const char*>(&b[12]), 4) != "IHDR") return std::nullopt;
    ImageHeader h;
    h.format = ImageHeader::Format::Png;
    h.width = be32(&b[16]);
    h.height = be32(&b[20]);
    h.sixteen_bit = b[24] == 16;
    switch (b[25]) {
    case 0: case 3: h.components = 1; break;
    case 2: h.components = 3; break;
    case 4: h.components = 2; break;
    case 6: h.components = 4; break;
    default: return std::nullopt;
    }
    if (h.width == 0 || h.height == 0) return std::nullopt;
    return h;
}

bool is_frame_marker(unsigned char m) {
    // SOF0-SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool is_progressive_frame(unsigned char m) { return m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE; }

// Reads the frame header (the image's size, components and their sampling)
// and the first scan header (how many components it carries): a sequential
// image sent one component a scan is held whole, as a progressive one is.
std::optional<ImageHeader> jpeg_header(std::istream& in) {
    unsigned char soi[2];
    if (!read_exact(in, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) return std::nullopt;
    std::optional<ImageHeader> frame;
    for (;;) {
        if (in.tellg() > kJpegHeaderReach) return frame;
        // A marker: 0xFF, any fill bytes 0xFF, then its code. Stray bytes
        // before it are skipped, as the decoder skips them.
        unsigned char byte = 0;
        do {
            if (!read_exact(in, &byte, 1) || in.tellg() > kJpegHeaderReach) return frame;
        } while (byte != 0xFF);
        do {
            if (!read_exact(in, &byte, 1) || in.tellg() > kJpegHeaderReach) return frame;
        } while (byte == 0xFF);
        const unsigned char marker = byte;
        if (marker == 0xD9) return frame;                                   // end of image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
        unsigned char len_bytes[2];
        if (!read_exact(in, len_bytes, 2)) return frame;
        const std::uint32_t length = be16(len_bytes);
        if (length < 2) return frame;
        if (is_frame_marker(marker) && !frame) {
            std::array<unsigned char, 6 + 3 * 255> b{};
            if (length < 8 || length > b.size() + 2 || !read_exact(in, b.data(), std::streamsize(length - 2))) {
                return std::nullopt;
            }
            const int count = b[5];
            if (count == 0 || length != 8 + 3u * count) return std::nullopt;
            ImageHeader h;
            h.format = ImageHeader::Format::Jpeg;
            h.height = be16(&b[1]);
            h.width = be16(&b[3]);
            h.components = count;
            h.whole_image_coefficients = is_progressive_frame(marker);
            if (h.width == 0 || h.height == 0) return std::nullopt;
            std::uint32_t h_max = 1, v_max = 1;
            for (int c = 0; c < count; ++c) {
                const std::uint32_t hs = b[7 + 3 * c] >> 4, vs = b[7 + 3 * c] & 15;
                if (hs == 0 || vs == 0) return std::nullopt;
                h_max = std::max(h_max, hs);
                v_max = std::max(v_max, vs);
            }
            for (int c = 0; c < count; ++c) {
                const std::uint32_t hs = b[7 + 3 * c] >> 4, vs = b[7 + 3 * c] & 15;
                // Blocks of the component, padded to whole sampling units,
                // 64 coefficients of two bytes each.
                const std::uint64_t across = ceil_div(ceil_div(std::uint64_t(h.width) * hs, 8ull * h_max), hs) * hs;
                const std::uint64_t down = ceil_div(ceil_div(std::uint64_t(h.height) * vs, 8ull * v_max), vs) * vs;
                h.coefficient_bytes += across * down * 128;
            }
            frame = h;
            continue;
        }
        if (marker == 0xDA) {  // start of scan
            if (!frame) return std::nullopt;
            unsigned char ns = 0;
            if (length >= 3 && read_exact(in, &ns, 1) && ns < frame->components) frame->whole_image_coefficients = true;
            return frame;
        }
        in.seekg(std::streamoff(length) - 2, std::ios::cur);
        if (!in) return frame;
    }
}

}  // namespace

std::optional<ImageHeader> read_image_header(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    unsigned char sig[2];
    if (!read_exact(in, sig, 2)) return std::nullopt;
    in.seekg(0);
    if (sig[0] == 0x89 && sig[1] == 'P') return png_header(in);
    if (sig[0] == 0xFF && sig[1] == 0xD8) return jpeg_header(in);
    return std::nullopt;
}

std::uint64_t image_decode_bytes(const ImageHeader& header, std::uint32_t target_width, std::uint32_t target_height) {
    const std::uint64_t w = header.width, h = header.height;
    if (target_width == 0 || target_height == 0) {
        target_width = header.width;
        target_height = header.height;
    }
    const bool scaled = target_width != header.width || target_height != header.height;
    const std::uint64_t target_bytes = std::uint64_t(target_width) * target_height * 4;
    if (header.format == ImageHeader::Format::Png) {
        // A scaled read goes row by row into the smaller image.
        if (scaled) return target_bytes + w * 20;
        return w * h * (header.sixteen_bit ? 8 : 4);
    }
    // JPEG: one byte a pixel for grey, four for colour.
    const std::uint64_t pixel = header.components == 1 ? 1 : 4;
    std::uint64_t bytes = header.whole_image_coefficients ? header.coefficient_bytes : 0;
    if (!scaled) return bytes + w * h * pixel;
    // The reader asks the decoder for the smallest eighth of the image that
    // is at least the target, then scales that down to the target.
    const double factor = std::min(double(w) / target_width, double(h) / target_height);
    const std::uint64_t eighths = std::clamp<std::uint64_t>(std::uint64_t(std::ceil(8.0 / factor)), 1, 8);
    bytes += ceil_div(w * eighths, 8) * ceil_div(h * eighths, 8) * pixel;
    return bytes + target_bytes;
}

bool image_within_decode_budget(const std::filesystem::path& file, std::uint32_t target_width,
                                std::uint32_t target_height) {
    const auto header = read_image_header(file);
    if (!header) {
        // Only a file that says it is a PNG or JPEG needs its header here.
        std::ifstream in(file, std::ios::binary);
        unsigned char sig[2] = {0, 0};
        in.read(reinterpret_cast<char*>(sig), 2);
        const bool png_or_jpeg = in.gcount() == 2 && ((sig[0] == 0x89 && sig[1] == 'P') || (sig[0] == 0xFF && sig[1] == 0xD8));
        return !png_or_jpeg;
    }
    return image_decode_bytes(*header, target_width, target_height) <= IMAGE_DECODE_BUDGET;
}

}  // namespace heliodex
