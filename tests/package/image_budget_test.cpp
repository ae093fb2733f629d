// What an image's decoder may take, judged from the header in its first
// bytes before it starts.
#include "forged_jpeg.h"
#include "image_budget.h"
#include "raw_zip.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace heliodex;
namespace fs = std::filesystem;

namespace {

// The most significant byte goes first, as PNG stores its numbers. The braces build the string
// from four separate characters, so zero bytes stay in: 100 becomes 00 00 00 64.
std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// The signature and header chunk of a PNG (nothing after it).
std::string png_header_bytes(std::uint32_t width, std::uint32_t height, std::uint32_t ihdr_length = 13) {
    // The five bytes after the sizes are passed with their length, because a plain literal would
    // end at its first zero. With two sizes of four bytes they make the 13 bytes of the default
    // length; passing 12 makes the declared length disagree with the data. The checksum is written
    // as zero, so these cases count on a reader that does not verify it.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(ihdr_length) + "IHDR" + be32(width) + be32(height) +
           std::string("\x08\x02\x00\x00\x00", 5) + be32(0);
}

tools::JpegForgery jpeg(std::uint16_t w, std::uint16_t h, bool progressive) {
    tools::JpegForgery f;
    f.width = w;
    f.height = h;
    f.progressive = progressive;
    return f;
}

// Works on its own copy, so a variant can be written inline in a table of cases without touching
// the forgery it starts from.
tools::JpegForgery changed(tools::JpegForgery f, const std::function<void(tools::JpegForgery&)>& change) {
    change(f);
    return f;
}

struct ImageCase {
    const char* what;
    std::string bytes;
    // The decoder may scale down while reading, so the same file can be over the budget at full
    // size and within it at a smaller target.
    std::uint32_t target;   // the longer side read (0: the full size)
    bool header;            // a PNG or JPEG header is found
    bool whole_image;       // the decoder holds every coefficient
    // Does not simply follow from header: a PNG or JPEG whose header cannot be read is refused,
    // while bytes of neither format pass.
    bool within;            // within IMAGE_DECODE_BUDGET
};

TEST(ImageBudget, HeaderAndFormatDecideBeforeDecoding) {
    const ImageCase cases[] = {
        {"progressive 20,000² (2.4 GB of coefficients), read small", tools::forged_jpeg(jpeg(20000, 20000, true)), 4096, true, true, false},
        {"progressive 20,000² 4:2:0 (1.2 GB)", tools::forged_jpeg(changed(jpeg(20000, 20000, true), [](auto& f) { f.luma_sampling = 2; })), 4096, true, true, false},
        {"progressive 8,000² grey (128 MB)", tools::forged_jpeg(changed(jpeg(8000, 8000, true), [](auto& f) { f.components = 1; })), 0, true, true, true},
        {"progressive 6,000 × 4,000 read whole", tools::forged_jpeg(jpeg(6000, 4000, true)), 0, true, true, true},
        {"baseline 20,000² read small", tools::forged_jpeg(jpeg(20000, 20000, false)), 4096, true, false, true},
        {"baseline 20,000² read whole (1.6 GB)", tools::forged_jpeg(jpeg(20000, 20000, false)), 0, true, false, false},
        {"baseline 20,000² sent a component a scan", tools::forged_jpeg(changed(jpeg(20000, 20000, false), [](auto& f) { f.one_component_scan = true; })), 4096, true, true, false},
        // Read at 8192 the decoder gives a quarter (16,375², 1 GB), at 8187 an eighth.
        {"baseline 65,500² cut short, read at 8192", tools::forged_jpeg(changed(jpeg(65500, 65500, false), [](auto& f) { f.end_marker = false; })), 8192, true, false, false},
        {"baseline 65,500² cut short, read at 8187", tools::forged_jpeg(changed(jpeg(65500, 65500, false), [](auto& f) { f.end_marker = false; })), 8187, true, false, true},
        {"frame header after 1 MB of application data", tools::forged_jpeg(changed(jpeg(100, 100, false), [](auto& f) { f.app_bytes = 1u << 20; })), 0, true, false, true},
        {"frame header beyond 4 MB of application data", tools::forged_jpeg(changed(jpeg(100, 100, true), [](auto& f) { f.app_bytes = 5u << 20; })), 0, false, false, false},
        {"stray bytes before a marker", [] { std::string s = tools::forged_jpeg(jpeg(20000, 20000, true)); s.insert(2, "junk"); return s; }(), 4096, true, true, false},
        {"JPEG signature alone", std::string("\xFF\xD8\xFF", 3), 0, false, false, false},
        {"PNG 20,000² read small", png_header_bytes(20000, 20000), 4096, true, false, true},
        {"PNG 20,000² read whole", png_header_bytes(20000, 20000), 0, true, false, false},
        {"PNG with a damaged header", png_header_bytes(100, 100, 12), 0, false, false, false},
        {"neither PNG nor JPEG", "GIF89a and more", 0, false, false, true},
    };
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "image";
    for (const ImageCase& c : cases) {
        tools::write_bytes(file, c.bytes);
        const auto header = read_image_header(file);
        EXPECT_EQ(header.has_value(), c.header) << c.what;
        if (header) { EXPECT_EQ(header->whole_image_coefficients, c.whole_image) << c.what; }
        std::uint32_t tw = 0, th = 0;
        // Without a header or with target 0 both sides stay 0, which asks for the full size.
        // Otherwise the longer side is scaled to the target and the other by the same factor, with
        // fractions cut off.
        if (header && c.target) {
            const double f = double(c.target) / std::max(header->width, header->height);
            tw = std::uint32_t(header->width * f);
            th = std::uint32_t(header->height * f);
        }
        EXPECT_EQ(image_within_decode_budget(file, tw, th), c.within) << c.what;
    }
}

// The height is chosen so that rounding shows: 999 rows need 125 luma blocks of 8, but whole units
// of 16 rows make 63 units and so 126 blocks. The total is 23,814 blocks, or 3,048,192 bytes.
TEST(ImageBudget, CoefficientBufferFollowsTheSampling) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "p.jpg";
    tools::write_bytes(file, tools::forged_jpeg(changed(jpeg(1001, 999, true), [](auto& f) { f.luma_sampling = 2; })));
    const auto h = read_image_header(file);
    // Stops the test here when no header is found, as the lines below dereference it.
    ASSERT_TRUE(h);
    EXPECT_EQ(h->width, 1001u);
    EXPECT_EQ(h->height, 999u);
    EXPECT_EQ(h->components, 3);
    // Luma 126 × 126 blocks (whole 2 × 2 units), each chroma 63 × 63; 128 bytes a block.
    EXPECT_EQ(h->coefficient_bytes, (126ull * 126 + 2 * 63 * 63) * 128);
}

}  // namespace
