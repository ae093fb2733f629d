/*
 * Writes the mesh collected by MeshBuilder as a text header followed by packed binary records,
 * vertices first and then faces. The records have no padding or markers, so their field order and
 * sizes must match the properties declared in the header.
 */
#include "sample_ply.h"

#include <cstring>

namespace heliodex::tools::sample {
namespace {

void put_u32(std::string& out, uint32_t v) {
    // Shifting out the lowest byte first gives little-endian output whatever the byte order of the
    // host.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put_f32(std::string& out, float f) {
    uint32_t v;
    // Copies the bit pattern; a cast would convert the value instead.
    std::memcpy(&v, &f, 4);
    put_u32(out, v);
}

}  // namespace

std::string MeshBuilder::ply(const std::vector<std::string>& textures) const {
    std::string h =
        "ply\nformat binary_little_endian 1.0\ncomment Heliodex sample farm, metres (x east, y north, z up)\n";
    for (const std::string& t : textures) h += "comment TextureFile " + t + "\n";
    h += "element vertex " + std::to_string(vertex_count()) + "\n";
    h += "property float x\nproperty float y\nproperty float z\n";
    h += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    h += "element face " + std::to_string(face_count()) + "\n";
    h += "property list uchar uint vertex_indices\n";
    h += "property list uchar float texcoord\n";
    h += "property int texnumber\n";
    h += "end_header\n";
    std::string out;
    // A vertex takes 3 × 4 + 3 = 15 bytes, a face 1 + 12 + 1 + 24 + 4 = 42.
    out.reserve(h.size() + vertex_count() * 15 + face_count() * 42);
    out += h;
    for (size_t i = 0; i < vertex_count(); ++i) {
        for (int k = 0; k < 3; ++k) put_f32(out, xyz_[i * 3 + k]);
        for (int k = 0; k < 3; ++k) out += static_cast<char>(rgb_[i * 3 + k]);
    }
    for (const Face& f : faces_) {
        // Each PLY list starts with its length in one byte: 3 indices here, 6 texture coordinates
        // below.
        out += static_cast<char>(3);
        for (uint32_t v : f.v) put_u32(out, v);
        out += static_cast<char>(6);
        for (float t : f.tc) put_f32(out, t);
        put_u32(out, static_cast<uint32_t>(f.tex));
    }
    return out;
}

}  // namespace heliodex::tools::sample
