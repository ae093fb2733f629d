// Writes the seed corpus of the PLY fuzz target: small valid and nearly
// valid files of every variant the reader knows.
//   ply_fuzz_seeds <folder>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// Collects the body of a binary PLY file as little-endian bytes on any host. The argument's type
// decides how many bytes are written, so each value needs the exact type its header property
// declares: an int passed for a uchar would write four bytes and shift all that follows. Calls
// chain because put returns the object.
class Le {
public:
    template <class T>
    Le& put(T v) {
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        // The first byte of a 16-bit 1 is 1 on a little-endian host and 0 on a big-endian one. In
        // the second case the loop takes the bytes from the last to the first, so the uint32 70000
        // (0x00011170) always comes out as 70 11 01 00.
        std::uint16_t probe = 1;
        unsigned char first;
        std::memcpy(&first, &probe, 1);
        for (std::size_t i = 0; i < sizeof(T); ++i) s += static_cast<char>(raw[first ? i : sizeof(T) - 1 - i]);
        return *this;
    }
    std::string s;
};

// Goes directly after an "element vertex" line and ends with a newline, so further vertex
// properties can be appended. As a std::string it also lets the literals around it be joined with
// +.
const std::string kXyz = "property float x\nproperty float y\nproperty float z\n";

// Two textured triangles over three coloured vertices. A vertex row takes 15 bytes (three floats,
// three uchars) and a good face row 42: a count and three indices, a count and six floats, and the
// texture number. The second TextureFile comment has extra spaces round its words.
std::string mesh(bool good) {
    std::string h = "ply\nformat binary_little_endian 1.0\ncomment TextureFile tex_0.jpg\n"
                    "comment   TextureFile  tex_1.png  \nelement vertex 3\n" + kXyz +
                    "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 2\n"
                    "property list uchar int vertex_indices\nproperty list uchar float texcoord\n"
                    "property int texnumber\nend_header\n";
    Le b;
    for (int i = 0; i < 3; ++i) b.put(float(i)).put(float(i * 2)).put(0.5f).put(std::uint8_t(i)).put(std::uint8_t(1)).put(std::uint8_t(200));
    for (int f = 0; f < 2; ++f) {
        b.put(std::uint8_t(3)).put(std::uint32_t(0)).put(std::uint32_t(1)).put(std::uint32_t(2));
        // With good false the second face announces 4 coordinates while six floats still follow. A
        // reader that trusts the count takes the fifth float as the texture number and has 8 bytes
        // left over.
        b.put(std::uint8_t(good || f == 0 ? 6 : 4));
        for (int k = 0; k < 6; ++k) b.put(float(k) / 6);
        // The texture numbers are -1 for the first face and 0 for the second.
        b.put(std::int32_t(f - 1));
    }
    return h + b.s;
}

// Mixes spellings of the type names (SHORT, uint32, float64, int8) with colours that are not uchar
// and properties outside position and colour. Each vertex row is 32 bytes, and the puts must keep
// the header's order and widths.
std::string binary_types() {
    std::string h = "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty double x\n"
                    "property SHORT y\nproperty uint32 z\nproperty float red\nproperty float64 green\n"
                    "property int8 blue\nproperty uint16 extra\nproperty char c\nproperty ushort u\n"
                    "element material 1\nproperty uchar id\nend_header\n";
    Le b;
    for (int i = 0; i < 2; ++i)
        b.put(1.5 * i).put(std::int16_t(-3)).put(std::uint32_t(70000)).put(0.5f).put(1.0).put(std::int8_t(1))
            .put(std::uint16_t(9)).put(std::int8_t(-1)).put(std::uint16_t(2));
    return h + b.s;
}

// The colours carry the diffuse_ prefix, and a float comes after them, so a row is 19 bytes and
// does not end with the colour.
std::string diffuse() {
    std::string h = "ply\nformat binary_little_endian 1.0\nelement vertex 1\n" + kXyz +
                    "property uchar diffuse_red\nproperty uchar diffuse_green\nproperty uchar diffuse_blue\n"
                    "property float nx\nend_header\n";
    Le b;
    b.put(1.0f).put(2.0f).put(3.0f).put(std::uint8_t(1)).put(std::uint8_t(2)).put(std::uint8_t(3)).put(0.0f);
    return h + b.s;
}

// Textured meshes as other tools write them: OpenMVS faces without a texture
// number (in either byte order), coordinates followed by RGBA, per-vertex
// coordinates, ASCII faces.
std::string openmvs(bool big) {
    // The parentheses round the choice are needed because + binds tighter than ?:.
    std::string h = std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") +
                    " 1.0\ncomment TextureFile scan.jpg\nelement vertex 3\n" + kXyz +
                    "element face 1\nproperty list uchar uint vertex_indices\nproperty list uchar float texcoord\n"
                    "end_header\n";
    std::string body;
    auto put = [&](const void* p, std::size_t n) {
        const auto* c = static_cast<const char*>(p);
        std::string v(c, n);
        std::uint16_t probe = 1;
        unsigned char first;
        std::memcpy(&first, &probe, 1);
        // Reverses when the wanted order is not the host's: first is 1 on a little-endian host, so
        // big must be true there, and false on a big-endian host. Single bytes such as the list
        // counts come out the same either way.
        if (big == bool(first)) v = std::string(v.rbegin(), v.rend());
        body += v;
    };
    // Nine floats make three vertices, each of them (0, 1, 2).
    for (int i = 0; i < 9; ++i) {
        const float f = float(i % 3);
        put(&f, 4);
    }
    const std::uint8_t three = 3, six = 6;
    put(&three, 1);
    for (std::uint32_t i = 0; i < 3; ++i) put(&i, 4);
    put(&six, 1);
    for (int i = 0; i < 6; ++i) {
        const float f = 0.25f * float(i);
        put(&f, 4);
    }
    return h + body;
}

std::string texcoord_rgba() {
    std::string h = "ply\nformat binary_little_endian 1.0\nelement vertex 3\n" + kXyz +
                    "element face 1\nproperty list uchar int vertex_indices\nproperty list uchar double texcoord\n"
                    "property ushort texnumber\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
                    "property uchar alpha\nend_header\n";
    Le b;
    for (int i = 0; i < 9; ++i) b.put(float(i));
    b.put(std::uint8_t(3)).put(std::int32_t(0)).put(std::int32_t(1)).put(std::int32_t(2)).put(std::uint8_t(6));
    // The header declares these coordinates as double, and 0.5 * i is one. With 0.5f each would be
    // 4 bytes short and the texture number and RGBA after them would be read from the wrong place.
    for (int i = 0; i < 6; ++i) b.put(0.5 * i);
    b.put(std::uint16_t(1)).put(std::uint8_t(1)).put(std::uint8_t(2)).put(std::uint8_t(3)).put(std::uint8_t(4));
    return h + b.s;
}

// Here the coordinates belong to the vertices, as texture_u and texture_v, and the face has only
// its indices, in a list called vertex_index where the other seeds say vertex_indices.
std::string vertex_uv() {
    std::string h = "ply\nformat binary_little_endian 1.0\nelement vertex 3\n" + kXyz +
                    "property float texture_u\nproperty float texture_v\nelement face 1\n"
                    "property list uchar int vertex_index\nend_header\n";
    Le b;
    for (int i = 0; i < 3; ++i) b.put(float(i)).put(0.f).put(1.f).put(0.5f * i).put(0.25f);
    b.put(std::uint8_t(3)).put(std::int32_t(0)).put(std::int32_t(1)).put(std::int32_t(2));
    return h + b.s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: ply_fuzz_seeds <folder>\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    // The text seeds are spelled out here. Among them they mix CRLF with LF, put spaces round
    // end_header, use numbers such as .5, 1., nan and inf, declare zero vertices, and leave
    // end_header out altogether.
    const std::pair<const char*, std::string> seeds[] = {
        {"mesh.ply", mesh(true)},
        {"mesh_bad_faces.ply", mesh(false)},
        {"binary_types.ply", binary_types()},
        {"diffuse.ply", diffuse()},
        {"ascii_rgb.ply", "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\n" + kXyz +
                              "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                              "element face 1\nproperty list uchar int vertex_indices\n  end_header \r\n"
                              "0 0 0 1 0 1\n1.5e1 -2 nan 0 1 0\n.5 1. inf 255 0 12\n3 0 1 2\n"},
        {"ascii_rgb_short.ply", "ply\nformat ascii 1.0\nelement vertex 2\n" + kXyz +
                                    "property float r\nproperty float g\nproperty float b\nend_header\n0 0 0 0.5 1 0\n"},
        {"big_endian.ply", "ply\nformat binary_big_endian 1.0\nelement vertex 0\n" + kXyz + "end_header\n"},
        {"no_end.ply", "ply\nformat ascii 1.0\nelement vertex 1\n" + kXyz},
        {"openmvs.ply", openmvs(false)},
        {"openmvs_big_endian.ply", openmvs(true)},
        {"texcoord_rgba.ply", texcoord_rgba()},
        {"vertex_uv.ply", vertex_uv()},
        {"ascii_faces.ply", "ply\nformat ascii 1.0\ncomment TextureFile a.png\nelement vertex 3\n" + kXyz +
                                "property float s\nproperty float t\nelement face 2\n"
                                "property list uchar int vertex_indices\nproperty list uchar float texcoord\n"
                                "property int texnumber\nend_header\n0 0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\n"
                                "3 0 1 2 6 0 0 1 0 0 1 0\n3 2 1 0 6 0 0 1 0 0 1 1\n"},
    };
    // The bodies hold zero bytes and bytes equal to a newline, so they are written by length and
    // in binary mode; newline translation would change the data.
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
