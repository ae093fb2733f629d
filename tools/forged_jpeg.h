// JPEG files written marker by marker, for the tests of images whose header
// declares far more than their data holds: any size, a progressive or a
// sequential frame, any sampling, a first scan of one component or all,
// application segments before the frame, a stream cut short.
#pragma once

#include <cstdint>
#include <string>

namespace heliodex::tools {

struct JpegForgery {
    std::uint16_t width = 16;
    std::uint16_t height = 16;
    bool progressive = false;   // SOF2, else SOF0 (baseline)
    int components = 3;
    int luma_sampling = 1;      // horizontal and vertical sampling of the first component (1: 4:4:4, 2: 4:2:0)
    bool one_component_scan = false;  // the first scan carries one component only
    std::uint32_t app_bytes = 0;      // bytes of APP1 segments before the frame header
    std::uint32_t scan_bytes = 64;    // entropy-coded bytes after the first scan header (all zero bits)
    bool end_marker = true;           // ends with EOI; false: cut short after the scan data
};

// A file the JPEG library reads the header of and starts to decode: one
// quantisation table, one Huffman table of each class whose one code is a
// single zero bit, the frame, the first scan.
std::string forged_jpeg(const JpegForgery& f);

}  // namespace heliodex::tools
