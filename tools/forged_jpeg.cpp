/*
 * Builds a JPEG byte stream in memory, marker by marker, in the order a decoder expects. The
 * declared size and the amount of scan data come from separate fields that are not compared, so
 * the header can promise far more than follows.
 */
#include "forged_jpeg.h"

#include <algorithm>

namespace heliodex::tools {

namespace {

void put16(std::string& out, std::uint32_t v) {
    out += char((v >> 8) & 0xFF);
    out += char(v & 0xFF);
}

void segment(std::string& out, unsigned char marker, const std::string& body) {
    out += '\xFF';
    out += char(marker);
    // The length counts its own two bytes but not the marker: the 65-byte quantisation body gets
    // 67. Being 16 bits wide, it limits a body to 65533 bytes.
    put16(out, std::uint32_t(body.size() + 2));
    out += body;
}

}  // namespace

std::string forged_jpeg(const JpegForgery& f) {
    std::string out = "\xFF\xD8";
    for (std::uint32_t left = f.app_bytes; left > 0;) {
        // Stays below the segment limit: 130000 bytes become 60000, 60000 and 10000.
        const std::uint32_t n = std::min<std::uint32_t>(left, 60000);
        segment(out, 0xE1, std::string(n, 'x'));
        left -= n;
    }
    segment(out, 0xDB, std::string(1, '\0') + std::string(64, '\1'));
    std::string frame;
    frame += char(8);
    put16(frame, f.height);
    put16(frame, f.width);
    frame += char(f.components);
    for (int c = 0; c < f.components; ++c) {
        frame += char(c + 1);
        const int s = c == 0 ? f.luma_sampling : 1;
        // Horizontal factor in the high half, vertical in the low: 2 gives 0x22.
        frame += char((s << 4) | s);
        frame += char(0);
    }
    segment(out, f.progressive ? 0xC2 : 0xC0, frame);
    // DC table 0 and AC table 0: one code, the bit 0, for the value 0 (a DC
    // difference of zero; the end of a block).
    for (unsigned char table_class : {0x00, 0x10}) {
        std::string body(1, char(table_class));
        body += char(1);
        body += std::string(15, '\0');
        body += char(0);
        segment(out, 0xC4, body);
    }
    const int in_scan = f.one_component_scan ? 1 : f.components;
    std::string scan;
    scan += char(in_scan);
    for (int c = 0; c < in_scan; ++c) {
        scan += char(c + 1);
        scan += char(0x00);
    }
    scan += char(0);                          // first coefficient
    scan += char(f.progressive ? 0 : 63);     // last: the DC alone in a first progressive scan
    scan += char(0);
    segment(out, 0xDA, scan);
    out += std::string(f.scan_bytes, '\0');
    if (f.end_marker) out += "\xFF\xD9";
    return out;
}

}  // namespace heliodex::tools
