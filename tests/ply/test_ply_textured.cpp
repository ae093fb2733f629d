// Textured meshes as other tools write them: faces without a texture number,
// texture coordinates followed by colours or a texture number, coordinates on
// the vertices, any order and types of the face properties, big-endian and
// ASCII files. Each is read as the textured mesh it describes.
#include "ply_fixture.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace heliodex;
using heliodex::test::LeBytes;
using heliodex::test::ply_header;

namespace {

// Bytes of a binary body in either byte order.
class Bytes {
public:
    // The flag is the byte order wanted in the output, not that of the machine running the test.
    explicit Bytes(bool big) : big_(big) {}
    // The argument's type decides how many bytes are written, so callers cast to the type their
    // header declares: std::uint8_t for uchar, std::uint16_t for ushort, std::int32_t for int. A
    // bare 3 would be written as four bytes and shift everything after it.
    template <class T>
    Bytes& put(T value) {
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        // Swaps only when the wanted order and the machine's order differ. On a little-endian
        // machine Bytes(true) swaps and Bytes(false) does not; on a big-endian machine it is the
        // reverse.
        const bool swap = big_ != (std::endian::native == std::endian::big);
        if (swap) std::reverse(raw, raw + sizeof(T));
        bytes_.append(raw, sizeof(T));
        return *this;
    }
    // The reference is valid only as long as the object; xyz_body returns its result by value for
    // that reason.
    const std::string& str() const { return bytes_; }

private:
    bool big_;
    std::string bytes_;
};

const std::string kXyz = "property float x\nproperty float y\nproperty float z\n";
// The corners of a unit square at z = 0, in order round the edge, three floats a vertex. The index
// lists below refer to this order.
const std::vector<float> kVertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
// Two names, so that texture numbers 0 and 1 both have a file. The main test searches the content
// for the word TextureFile to decide which names to expect.
const std::string kTextures = "comment TextureFile scan_0.jpg\ncomment TextureFile scan_1.jpg\n";

// The four vertices of kVertices as float x, y, z (plus extra values per vertex).
std::string xyz_body(Bytes b, const std::function<void(Bytes&, int)>& extra = {}) {
    for (int i = 0; i < 4; ++i) {
        b.put(kVertices[i * 3]).put(kVertices[i * 3 + 1]).put(kVertices[i * 3 + 2]);
        // An empty std::function must not be called, as it would throw, hence the test. The extra
        // values come after x, y and z, so the header must declare their properties after kXyz.
        if (extra) extra(b, i);
    }
    return b.str();
}

// Flat lists as the reader returns them: per face three indices, six texture coordinates (u and v
// for three corners) and one texture number. A file without texture numbers is expected to give 0
// for each face.
struct Expected {
    std::vector<std::uint32_t> indices;
    std::vector<float> texcoord;
    std::vector<std::int32_t> texnumber;
};

// Two faces over the square: (0, 1, 2) and (0, 2, 3).
const Expected kTwoFaces = {{0, 1, 2, 0, 2, 3},
                            {0.f, 0.f, .5f, 0.f, .5f, .5f, 0.f, 0.f, .5f, .5f, 0.f, .5f},
                            {0, 0}};

struct Case {
    const char* what;
    std::string content;
    Expected expected;
};

// Each block writes the same two faces in another layout, so the expected indices and coordinates
// stay those of kTwoFaces and only the texture numbers vary. The puts must follow the header's
// property order and types exactly, so a change to one needs the same change to the other.
std::vector<Case> cases() {
    std::vector<Case> out;
    // The flat index is face * 6 + corner * 2 + axis. Face 1, corner 2, axis 1 gives 6 + 4 + 1 =
    // 11, the last value, .5.
    const auto uv_of = [](int face, int corner, int axis) { return kTwoFaces.texcoord[face * 6 + corner * 2 + axis]; };
    const std::uint32_t corners[2][3] = {{0, 1, 2}, {0, 2, 3}};

    {  // OpenMVS: 38-byte records, no texture number.
        // A record is 1 + 12 + 1 + 24 = 38 bytes: a count, three indices, a count, six floats.
        Bytes b(false);
        for (int f = 0; f < 2; ++f) {
            b.put(std::uint8_t(3));
            for (auto c : corners[f]) b.put(c);
            b.put(std::uint8_t(6));
            for (int k = 0; k < 6; ++k) b.put(kTwoFaces.texcoord[f * 6 + k]);
        }
        out.push_back({"OpenMVS faces without texnumber",
                       ply_header("binary_little_endian", kTextures + "element vertex 4\n" + kXyz +
                                                              "element face 2\nproperty list uchar uint vertex_indices\n"
                                                              "property list uchar float texcoord\n") +
                           xyz_body(Bytes(false)) + b.str(),
                       kTwoFaces});
    }
    {  // MeshLab: texture coordinates followed by an RGBA colour: 42 bytes, but not the 42-byte record.
        Bytes b(false);
        for (int f = 0; f < 2; ++f) {
            b.put(std::uint8_t(3));
            for (auto c : corners[f]) b.put(std::int32_t(c));
            b.put(std::uint8_t(6));
            for (int k = 0; k < 6; ++k) b.put(kTwoFaces.texcoord[f * 6 + k]);
            // These four bytes stand where a record with an int texnumber has that number. Read as
            // a little-endian int they would give -13474616, so the record length alone cannot
            // tell the layouts apart; the property names have to.
            b.put(std::uint8_t(200)).put(std::uint8_t(100)).put(std::uint8_t(50)).put(std::uint8_t(255));
        }
        out.push_back({"texcoord then RGBA",
                       ply_header("binary_little_endian",
                                  kTextures + "element vertex 4\n" + kXyz +
                                      "element face 2\nproperty list uchar int vertex_indices\n"
                                      "property list uchar float texcoord\nproperty uchar red\nproperty uchar green\n"
                                      "property uchar blue\nproperty uchar alpha\n") +
                           xyz_body(Bytes(false)) + b.str(),
                       kTwoFaces});
    }
    {  // texcoord, a texture number of another type, RGBA after it; double texture coordinates.
        // All widths differ from the usual record: ushort indices, an int as the list count and
        // double coordinates, which makes 1 + 6 + 4 + 48 + 2 + 4 = 65 bytes. The values 0 and .5
        // are exact in both float and double, so the conversion loses nothing.
        Bytes b(false);
        for (int f = 0; f < 2; ++f) {
            b.put(std::uint8_t(3));
            for (auto c : corners[f]) b.put(std::uint16_t(c));
            b.put(std::int32_t(6));
            for (int k = 0; k < 6; ++k) b.put(double(kTwoFaces.texcoord[f * 6 + k]));
            b.put(std::uint16_t(f));
            b.put(std::uint8_t(1)).put(std::uint8_t(2)).put(std::uint8_t(3)).put(std::uint8_t(4));
        }
        Expected e = kTwoFaces;
        // The file numbers its faces 0 and 1, so an expected list of zeros would no longer do.
        e.texnumber = {0, 1};
        out.push_back({"texcoord, ushort texnumber, RGBA",
                       ply_header("binary_little_endian",
                                  kTextures + "element vertex 4\n" + kXyz +
                                      "element face 2\nproperty list uchar ushort vertex_indices\n"
                                      "property list int double texcoord\nproperty ushort texnumber\n"
                                      "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                                      "property uchar alpha\n") +
                           xyz_body(Bytes(false)) + b.str(),
                       e});
    }
    {  // Any order of face properties, with a float quality among them.
        Bytes b(false);
        for (int f = 0; f < 2; ++f) {
            // The numbers run 1, 0, against the face order. A reader that ignored the property, or
            // used the position of the face instead, would not match.
            b.put(std::int32_t(1 - f));
            b.put(std::uint8_t(6));
            for (int k = 0; k < 6; ++k) b.put(kTwoFaces.texcoord[f * 6 + k]);
            // A property the mesh does not use, placed between the two lists: its four bytes must
            // be skipped, or the next count is read from the wrong place.
            b.put(float(0.25f));  // quality
            b.put(std::uint8_t(3));
            for (auto c : corners[f]) b.put(std::int32_t(c));
        }
        Expected e = kTwoFaces;
        e.texnumber = {1, 0};
        out.push_back({"any order",
                       ply_header("binary_little_endian",
                                  kTextures + "element vertex 4\n" + kXyz +
                                      "element face 2\nproperty int texnumber\nproperty list uchar float texcoord\n"
                                      "property float quality\nproperty list uchar int vertex_indices\n") +
                           xyz_body(Bytes(false)) + b.str(),
                       e});
    }
    // The string gives both property names, split at the blank, and is also the label of the case.
    // It is a literal, so the pointer kept in Case stays valid after the function returns.
    for (const char* names : {"texture_u texture_v", "s t"}) {  // per-vertex coordinates
        const std::string u = std::string(names).substr(0, std::string(names).find(' '));
        const std::string v = std::string(names).substr(std::string(names).find(' ') + 1);
        // One pair per vertex, chosen so that looking them up by corner gives the per-face list.
        // Face 1 has corners 0, 2, 3 and so gets 0 0, .5 .5, 0 .5, the second half of kTwoFaces.
        const float vertex_uv[4][2] = {{0.f, 0.f}, {.5f, 0.f}, {.5f, .5f}, {0.f, .5f}};
        // These faces carry indices only, 13 bytes each; the coordinates sit in the vertex
        // records.
        Bytes f(false);
        for (int k = 0; k < 2; ++k) {
            f.put(std::uint8_t(3));
            for (auto c : corners[k]) f.put(std::int32_t(c));
        }
        // No texture file is named in this header, so the test expects an empty list of files and
        // still a mesh.
        out.push_back({names,
                       ply_header("binary_little_endian",
                                  "element vertex 4\n" + kXyz + "property double " + u + "\nproperty double " + v +
                                      "\nelement face 2\nproperty list uchar int vertex_indices\n") +
                           xyz_body(Bytes(false),
                                    [&](Bytes& b, int i) { b.put(double(vertex_uv[i][0])).put(double(vertex_uv[i][1])); }) +
                           f.str(),
                       kTwoFaces});
    }
    {  // Big-endian, OpenMVS shape, with vertex_index as the name.
        // Vertices and faces must both be built with true, since the format line covers the whole
        // body. Single-byte counts look the same in either order; the indices and floats do not.
        Bytes b(true);
        for (int f = 0; f < 2; ++f) {
            b.put(std::uint8_t(3));
            for (auto c : corners[f]) b.put(std::int32_t(c));
            b.put(std::uint8_t(6));
            for (int k = 0; k < 6; ++k) b.put(kTwoFaces.texcoord[f * 6 + k]);
        }
        out.push_back({"big-endian",
                       ply_header("binary_big_endian", kTextures + "element vertex 4\n" + kXyz +
                                                           "element face 2\nproperty list uchar int vertex_index\n"
                                                           "property list uchar float texcoord\n") +
                           xyz_body(Bytes(true)) + b.str(),
                       kTwoFaces});
    }
    {  // ASCII faces in the 42-byte record's property shape.
        // The text form of kVertices. These lines end in a plain line feed while the face lines
        // below end in CR LF, so both endings occur in one body.
        std::string body = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
        for (int f = 0; f < 2; ++f) {
            body += "3";
            for (auto c : corners[f]) body += " " + std::to_string(c);
            body += " 6";
            // k / 2 is the corner and k % 2 the axis: k = 5 means corner 2, v. std::to_string
            // writes .5 as 0.500000, which reads back as exactly the same float.
            for (int k = 0; k < 6; ++k) body += " " + std::to_string(uv_of(f, k / 2, k % 2));
            // The texture number is the last token, directly before the carriage return, which
            // must not become part of the number.
            body += " " + std::to_string(f) + "\r\n";
        }
        Expected e = kTwoFaces;
        e.texnumber = {0, 1};
        out.push_back({"ASCII faces",
                       ply_header("ascii", kTextures + "element vertex 4\n" + kXyz +
                                               "element face 2\nproperty list uchar int vertex_indices\n"
                                               "property list uchar float texcoord\nproperty int texnumber\n") +
                           body,
                       e});
    }
    {  // ASCII with per-vertex coordinates.
        // Values such as .5 have no digit before the point and must be accepted. The face lines
        // follow the four vertex lines directly, so the vertex count decides where the faces
        // begin.
        out.push_back({"ASCII per-vertex coordinates",
                       ply_header("ascii", "element vertex 4\n" + kXyz +
                                               "property float s\nproperty float t\nelement face 2\n"
                                               "property list uchar int vertex_indices\n") +
                           "0 0 0 0 0\n1 0 0 .5 0\n1 1 0 .5 .5\n0 1 0 0 .5\n3 0 1 2\n3 0 2 3\n",
                       kTwoFaces});
    }
    return out;
}

using PlyTextured = heliodex::test::PlyTest;

// Runs all the layouts through one set of checks. The label is added to each check because the
// loop puts them into a single test.
TEST_F(PlyTextured, ToolWrittenShapesReadAsTexturedMeshes) {
    for (const Case& c : cases()) {
        const PlyModel m = read(c.content);
        EXPECT_EQ(m.kind, "mesh") << c.what;
        EXPECT_EQ(m.vertices, kVertices) << c.what;
        // The checks that follow dereference m.faces, so the test has to stop here when it is
        // missing.
        ASSERT_TRUE(m.faces.has_value()) << c.what;
        EXPECT_EQ(m.faces->vertex_indices, c.expected.indices) << c.what;
        // Exact comparison of floats is fine here, because 0 and .5 have exact binary values.
        EXPECT_EQ(m.faces->texcoord, c.expected.texcoord) << c.what;
        EXPECT_EQ(m.faces->texnumber, c.expected.texnumber) << c.what;
        // Round brackets make two entries of value 3, one per face; braces would make a list
        // holding 2 and 3.
        EXPECT_EQ(m.faces->vertex_count, std::vector<std::uint8_t>(2, 3)) << c.what;
        // Six is expected even where the file has no texcoord list and the coordinates were taken
        // from the vertices.
        EXPECT_EQ(m.faces->texcoord_count, std::vector<std::uint8_t>(2, 6)) << c.what;
        // Taken from the content, so a new case needs no extra field, but one that names textures
        // must use the two names in kTextures.
        const bool named = c.content.find("TextureFile") != std::string::npos;
        const std::vector<std::string> files =
            named ? std::vector<std::string>{"scan_0.jpg", "scan_1.jpg"} : std::vector<std::string>{};
        EXPECT_EQ(m.texture_files, files) << c.what;
    }
}

// Faces that cannot be used must not cost the vertices: the reader returns a point cloud and
// throws nothing. This differs from faulty vertex positions, which make the whole file fail.
TEST_F(PlyTextured, FacesThatDoNotFitGiveAPointCloud) {
    const std::string face_header = "element face 1\nproperty list uchar int vertex_indices\n"
                                    "property list uchar float texcoord\n";
    // Builds one face record from free counts, so a case can break a single rule. With (3, 6, -1)
    // the indices are -1, 1, 2 and the rest is valid. The usual (3, 6, 0) has 38 bytes, so cutting
    // it to 30 leaves out the last two coordinates.
    const auto openmvs_face = [](std::uint8_t corners, std::uint8_t uvs, std::int32_t first) {
        Bytes b(false);
        b.put(corners);
        // Only the first index can be chosen; the others are their own position.
        for (int i = 0; i < corners; ++i) b.put(std::int32_t(i == 0 ? first : i));
        b.put(uvs);
        for (int i = 0; i < uvs; ++i) b.put(0.5f);
        return b.str();
    };
    struct Bad {
        const char* what;
        std::string content;
    } cases[] = {
        {"a quadrilateral", ply_header("binary_little_endian", "element vertex 4\n" + kXyz + face_header) +
                                xyz_body(Bytes(false)) + openmvs_face(4, 6, 0)},
        {"four texture coordinates", ply_header("binary_little_endian", "element vertex 4\n" + kXyz + face_header) +
                                         xyz_body(Bytes(false)) + openmvs_face(3, 4, 0)},
        {"a negative vertex index", ply_header("binary_little_endian", "element vertex 4\n" + kXyz + face_header) +
                                        xyz_body(Bytes(false)) + openmvs_face(3, 6, -1)},
        {"a face block cut short", ply_header("binary_little_endian", "element vertex 4\n" + kXyz + face_header) +
                                       xyz_body(Bytes(false)) + openmvs_face(3, 6, 0).substr(0, 30)},
        {"a per-vertex index beyond the vertices",
         ply_header("ascii", "element vertex 4\n" + kXyz +
                                 "property float s\nproperty float t\nelement face 1\n"
                                 "property list uchar int vertex_indices\n") +
             "0 0 0 0 0\n1 0 0 .5 0\n1 1 0 .5 .5\n0 1 0 0 .5\n3 0 1 4\n"},
        {"a per-vertex coordinate that is not a number",
         ply_header("ascii", "element vertex 4\n" + kXyz +
                                 "property float s\nproperty float t\nelement face 1\n"
                                 "property list uchar int vertex_indices\n") +
             "0 0 0 0 0\n1 0 0 x 0\n1 1 0 .5 .5\n0 1 0 0 .5\n3 0 1 2\n"},
        {"an ASCII face line cut short",
         ply_header("ascii", "element vertex 4\n" + kXyz + face_header) +
             "0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2 6 0 0 1\n"},
        {"an ASCII face count beyond the file",
         ply_header("ascii", "element vertex 4\n" + kXyz +
                                 "element face 4000000000\nproperty list uchar int vertex_indices\n"
                                 "property list uchar float texcoord\n") +
             "0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2 6 0 0 1 0 1 1\n"},
        {"a binary face count beyond the file",
         ply_header("binary_little_endian", "element vertex 4\n" + kXyz +
                                                "element face 4000000000\nproperty list uchar int vertex_indices\n"
                                                "property list uchar float texcoord\n") +
             xyz_body(Bytes(false)) + openmvs_face(3, 6, 0)},
    };
    // The rows sit just past a limit: index 4 with vertices 0 to 3, three coordinates where the
    // count says six, 4000000000 faces with one present. In each row the vertex positions are
    // complete, which is why all four must still come back.
    for (const Bad& c : cases) {
        const PlyModel m = read(c.content);
        EXPECT_EQ(m.kind, "point_cloud") << c.what;
        EXPECT_FALSE(m.faces.has_value()) << c.what;
        EXPECT_EQ(m.vertices, kVertices) << c.what;
    }
}

// Big-endian is accepted only for a textured mesh. Other big-endian files get the same message as
// in the header tests.
TEST_F(PlyTextured, BigEndianWithoutTexturedFacesStaysUnsupported) {
    const std::string variant = "Nieobsługiwany wariant PLY. Obsługiwany jest ASCII lub binary little-endian.";
    // Complete in itself, but the face has no texture coordinates, neither in a list nor on the
    // vertices.
    EXPECT_EQ(failure(ply_header("binary_big_endian", "element vertex 4\n" + kXyz +
                                                          "element face 1\nproperty list uchar int vertex_indices\n") +
                      xyz_body(Bytes(true))),
              variant);
    // Here the faces declare texture coordinates but the vertices lack z. The message must be the
    // one about the variant, not the one about missing x/y/z.
    EXPECT_EQ(failure(ply_header("binary_big_endian", "element vertex 4\nproperty float x\nproperty float y\n"
                                                      "element face 1\nproperty list uchar int vertex_indices\n"
                                                      "property list uchar float texcoord\n")),
              variant);
}

}  // namespace
