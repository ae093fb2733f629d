// What decoding an image of a package costs, judged from its first bytes
// before anything is decoded. A header of a few hundred bytes may declare an
// image whose decoder needs gigabytes: a progressive JPEG keeps a coefficient
// for every sample of the whole image whatever size it is read at, and a
// scaled JPEG read first decodes at one of the decoder's own eighths. Every
// reader of a package image (map, 3D texture, panel card, work order) asks
// here before it decodes, and treats an image over the budget as one it
// cannot read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace heliodex {

// The most memory the decoding of one image may take: generous for every
// real map, texture and analysis image (a 65,500² JPEG texture read at an
// eighth takes about 540 MB, a 20,000² PNG map read at 4096² under 100 MB),
// far below what a forged header can ask for (a progressive JPEG of 20,000²
// in 400 bytes: 2.4 GB).
inline constexpr std::uint64_t IMAGE_DECODE_BUDGET = 1ull << 30;

struct ImageHeader {
    enum class Format { Png, Jpeg };
    Format format = Format::Png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;  // JPEG: colour components of the frame; PNG: samples per pixel
    // JPEG: the decoder holds every coefficient of the image at once (a
    // progressive frame, or a sequential one sent in several scans).
    bool whole_image_coefficients = false;
    // JPEG: bytes of that coefficient buffer, at the image's full size.
    std::uint64_t coefficient_bytes = 0;
    bool sixteen_bit = false;  // PNG: 16 bits a sample
};

// The header of a PNG or JPEG file, read from its first bytes (a JPEG's
// segments before its frame header are skipped, not read, within a bounded
// stretch of the file). std::nullopt for a file of another format, one that
// cannot be read, or a PNG or JPEG whose header is damaged or not found
// within that stretch.
std::optional<ImageHeader> read_image_header(const std::filesystem::path& file);

// Rough peak bytes the toolkit's reader and the format's decoder hold to
// decode the image to `target_width` × `target_height` pixels (the declared
// size: a full read).
std::uint64_t image_decode_bytes(const ImageHeader& header, std::uint32_t target_width, std::uint32_t target_height);

// Whether the image at `file`, read at the given size, stays within
// IMAGE_DECODE_BUDGET. A file whose PNG or JPEG signature is there but whose
// header cannot be read is refused; a file of another format passes, and its
// reader's own size check applies.
bool image_within_decode_budget(const std::filesystem::path& file, std::uint32_t target_width,
                                std::uint32_t target_height);

}  // namespace heliodex
