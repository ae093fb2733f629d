// Binary little-endian PLY: property types, colours and the face block.
#include "ply_fixture.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace heliodex;
using heliodex::test::LeBytes;
using heliodex::test::ply_header;

namespace {

const std::string kBinary = "binary_little_endian";
const std::string kXyz = "property float x\nproperty float y\nproperty float z\n";
// Adds three bytes to the twelve of kXyz, so a vertex with both takes 15 bytes.
const std::string kRgb = "property uchar red\nproperty uchar green\nproperty uchar blue\n";

using PlyBinary = heliodex::test::PlyTest;

// One spelling of a type name with a value to decode. put must write exactly as many bytes as the
// type has, or the columns after x are read from the wrong place.
struct TypeCase {
    std::string type;                   // as written in the header
    std::function<void(LeBytes&)> put;  // the x value in that type
    float expected;
};

// The names mix upper and lower case on purpose. The large integers, such as 4000000000 and
// 16777216, are exact in a float, so the decoded value can be compared for equality.
TEST_F(PlyBinary, EveryTypeNameAndAliasInAnyCaseIsDecoded) {
    // The result of narrowing 1e300 from double to float.
    const float big = std::numeric_limits<float>::infinity();
    const TypeCase cases[] = {
        {"char", [](LeBytes& b) { b.put(std::int8_t(-5)); }, -5.0f},
        {"INT8", [](LeBytes& b) { b.put(std::int8_t(-128)); }, -128.0f},
        {"uchar", [](LeBytes& b) { b.put(std::uint8_t(250)); }, 250.0f},
        {"Uint8", [](LeBytes& b) { b.put(std::uint8_t(255)); }, 255.0f},
        {"short", [](LeBytes& b) { b.put(std::int16_t(-30000)); }, -30000.0f},
        {"int16", [](LeBytes& b) { b.put(std::int16_t(1234)); }, 1234.0f},
        {"USHORT", [](LeBytes& b) { b.put(std::uint16_t(60000)); }, 60000.0f},
        {"uint16", [](LeBytes& b) { b.put(std::uint16_t(65535)); }, 65535.0f},
        {"int", [](LeBytes& b) { b.put(std::int32_t(-2000000)); }, -2000000.0f},
        {"Int32", [](LeBytes& b) { b.put(std::int32_t(16777216)); }, 16777216.0f},
        {"uint", [](LeBytes& b) { b.put(std::uint32_t(4000000000u)); }, 4000000000.0f},
        {"uint32", [](LeBytes& b) { b.put(std::uint32_t(7)); }, 7.0f},
        {"FLOAT", [](LeBytes& b) { b.put(-1.25f); }, -1.25f},
        {"float32", [](LeBytes& b) { b.put(3.0e38f); }, 3.0e38f},
        {"double", [](LeBytes& b) { b.put(0.1); }, 0.1f},
        {"Float64", [](LeBytes& b) { b.put(-2.5e-3); }, -2.5e-3f},
        {"DOUBLE", [](LeBytes& b) { b.put(1e300); }, big},
    };
    for (const TypeCase& c : cases) {
        // x of the tested type between two floats and a trailing short: each
        // width shifts the columns after it.
        LeBytes body;
        // Two records are needed to check the record length: with a wrong width for x, the second
        // record would start at the wrong byte. A char x makes a record of 4 + 1 + 4 + 2 = 11
        // bytes, a double x one of 18.
        for (int i = 0; i < 2; ++i) {
            body.put(float(10 + i));
            c.put(body);
            body.put(float(20 + i)).put(std::int16_t(-1));
        }
        // y is declared before x, so the reader has to find coordinates by name; the checks below
        // expect them back in x, y, z order.
        const PlyModel m = read(ply_header(kBinary, "element vertex 2\nproperty float y\nproperty " + c.type +
                                                        " x\nproperty float z\nproperty short extra\n") +
                                body.str());
        // Guards the indexing below, since a short vector would be read past its end.
        ASSERT_EQ(m.vertices.size(), 6u) << c.type;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(m.vertices[i * 3 + 0], c.expected) << c.type;
            EXPECT_EQ(m.vertices[i * 3 + 1], float(10 + i)) << c.type;
            EXPECT_EQ(m.vertices[i * 3 + 2], float(20 + i)) << c.type;
        }
        EXPECT_FALSE(m.colors.has_value()) << c.type;
    }
}

// A NaN coordinate is passed through as it is, while a NaN colour becomes 0.
TEST_F(PlyBinary, NanCoordinatesAreKept) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const PlyModel m = read(ply_header(kBinary, "element vertex 1\n" + kXyz) + LeBytes().put(nan).put(1.0f).put(-0.0f).str());
    ASSERT_EQ(m.vertices.size(), 3u);
    EXPECT_TRUE(std::isnan(m.vertices[0]));
    EXPECT_EQ(m.vertices[1], 1.0f);
}

// One colour layout and the records to go with it. put gets the vertex index so that vertices can
// differ, and expected holds three bytes per vertex.
struct ColourCase {
    const char* label;
    std::string props;              // colour property lines after x, y, z
    std::function<void(LeBytes&, int)> put;  // colour bytes of vertex i
    int count;
    std::vector<std::uint8_t> expected;
};

TEST_F(PlyBinary, ColoursAreScaledOnlyForFloatingTypes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string f3 = "property float red\nproperty float green\nproperty float blue\n";
    const ColourCase cases[] = {
        {"float up to 1.0 is scaled", f3,
         [](LeBytes& b, int) { b.put(0.0f).put(0.5f).put(1.0f); }, 1, {0, 127, 255}},
        {"float up to 1.5 is clipped to 1 and scaled", f3,
         [](LeBytes& b, int) { b.put(1.5f).put(-0.5f).put(0.2f); }, 1, {255, 0, 51}},
        {"float largest 2.0 is not scaled", f3,
         [](LeBytes& b, int) { b.put(0.5f).put(2.0f).put(1.9f); }, 1, {0, 2, 1}},
        {"unscaled float is limited to 0..255, fraction dropped", f3,
         [](LeBytes& b, int i) { i == 0 ? b.put(300.0f).put(-3.0f).put(127.5f) : b.put(1.0f).put(0.0f).put(0.5f); }, 2,
         {255, 0, 127, 1, 0, 0}},
        {"NaN is ignored for the largest value and becomes 0", f3,
         [nan](LeBytes& b, int) { b.put(nan).put(0.5f).put(1.0f); }, 1, {0, 127, 255}},
        {"double colours", "property double red\nproperty double green\nproperty double blue\n",
         [](LeBytes& b, int) { b.put(0.25).put(0.75).put(1.0); }, 1, {63, 191, 255}},
        {"one floating component scales the integer ones too",
         "property float red\nproperty uchar green\nproperty uchar blue\n",
         [](LeBytes& b, int) { b.put(0.5f).put(std::uint8_t(1)).put(std::uint8_t(0)); }, 1, {127, 255, 0}},
        {"uchar 0 and 1 stay", kRgb,
         [](LeBytes& b, int) { b.put(std::uint8_t(0)).put(std::uint8_t(1)).put(std::uint8_t(1)); }, 1, {0, 1, 1}},
        {"wide integers are limited, never scaled", "property short red\nproperty int green\nproperty uint blue\n",
         [](LeBytes& b, int) { b.put(std::int16_t(-5)).put(std::int32_t(300)).put(std::uint32_t(4000000000u)); }, 1,
         {0, 255, 255}},
        {"r g b triple", "property uchar r\nproperty uchar g\nproperty uchar b\n",
         [](LeBytes& b, int) { b.put(std::uint8_t(1)).put(std::uint8_t(2)).put(std::uint8_t(3)); }, 1, {1, 2, 3}},
        {"diffuse triple", "property uchar diffuse_red\nproperty uchar diffuse_green\nproperty uchar diffuse_blue\n",
         [](LeBytes& b, int) { b.put(std::uint8_t(9)).put(std::uint8_t(8)).put(std::uint8_t(7)); }, 1, {9, 8, 7}},
        {"red green blue wins over r g b, in any declared order",
         "property uchar b\nproperty uchar blue\nproperty uchar g\nproperty uchar r\nproperty uchar green\n"
         "property uchar red\n",
         [](LeBytes& b, int) {
             // The values 1 to 6 go out in declared order: b, blue, g, r, green, red. The full
             // names therefore hold red 6, green 5 and blue 2.
             for (int v : {1, 2, 3, 4, 5, 6}) b.put(std::uint8_t(v));
         },
         1, {6, 5, 2}},
    };
    for (const ColourCase& c : cases) {
        LeBytes body;
        for (int i = 0; i < c.count; ++i) {
            // x is the vertex index; the colour bytes follow the coordinates directly, as the
            // header declares them.
            body.put(float(i)).put(0.0f).put(0.0f);
            c.put(body, i);
        }
        const PlyModel m = read(ply_header(kBinary, "element vertex " + std::to_string(c.count) + "\n" + kXyz +
                                                        c.props + "property float nx\n") +
                                [&] {
                                    // A trailing normal after the colours of every record.
                                    std::string bytes;
                                    // The records in body are equally long, so the division is
                                    // exact. Three uchar colours give 12 + 3 = 15 bytes, and the
                                    // normal added to each record makes 19.
                                    const std::size_t rec = body.size() / c.count;
                                    for (int i = 0; i < c.count; ++i)
                                        bytes += body.str().substr(i * rec, rec) + LeBytes().put(9.0f).str();
                                    // The header declares nx last, so a reader that left its four
                                    // bytes out of the record length would misread the second
                                    // vertex.
                                    return bytes;
                                }());
        // Keeps the dereference below from touching an empty optional.
        ASSERT_TRUE(m.colors.has_value()) << c.label;
        EXPECT_EQ(*m.colors, c.expected) << c.label;
        ASSERT_EQ(m.vertex_count(), std::size_t(c.count)) << c.label;
        EXPECT_EQ(m.vertices[0], 0.0f) << c.label;
    }
}

// red and green are not completed with b from the other naming, so the vertex has no colours. The
// coordinates are not affected.
TEST_F(PlyBinary, IncompleteColourTripleGivesNoColours) {
    const PlyModel m = read(ply_header(kBinary, "element vertex 1\n" + kXyz +
                                                    "property uchar red\nproperty uchar green\nproperty uchar b\n") +
                            LeBytes().put(1.0f).put(2.0f).put(3.0f).put(std::uint8_t(1)).put(std::uint8_t(2)).put(std::uint8_t(3)).str());
    EXPECT_FALSE(m.colors.has_value());
    EXPECT_EQ(m.vertices, (std::vector<float>{1, 2, 3}));
}

// A textured mesh: 3 coloured vertices, F faces, two texture lines.
std::string mesh_header(const std::string& face_count, const std::string& textures =
                                                            "comment TextureFile tex_0.jpg\n"
                                                            "comment    TextureFile   \t tex 1.png  \t\n") {
    // The face count is passed as text so that tests can give numbers no integer type holds. The
    // two lists and texnumber describe the record LeBytes::face writes: 1 + 12 + 1 + 24 + 4 = 42
    // bytes. The second default texture line has spaces and tabs around a name that itself
    // contains a space.
    return ply_header(kBinary, textures + "element vertex 3\n" + kXyz + kRgb + "element face " + face_count +
                                   "\nproperty list uchar int vertex_indices\nproperty list uchar float texcoord\n"
                                   "property int texnumber\n");
}

// Three 15-byte records that must match kXyz + kRgb in mesh_header. Vertex i lies at (i, -i, 0.5)
// with colour (10i, 1, 255).
std::string mesh_vertices() {
    LeBytes b;
    for (int i = 0; i < 3; ++i)
        b.put(float(i)).put(float(-i)).put(0.5f).put(std::uint8_t(10 * i)).put(std::uint8_t(1)).put(std::uint8_t(255));
    return b.str();
}

// The colours written by mesh_vertices, unchanged because uchar colours are not scaled; the two
// must be edited together.
const std::vector<std::uint8_t> kMeshColours = {0, 1, 255, 10, 1, 255, 20, 1, 255};

// Each field comes back as its own vector: face i has its indices from 3i, its texture coordinates
// from 6i, and one entry in each of the others.
TEST_F(PlyBinary, FacesAreReadAsColumns) {
    LeBytes faces;
    faces.face(3, {0, 1, 2}, 6, {0.f, 0.f, 1.f, 0.f, 1.f, 1.f}, 0);
    faces.face(3, {2, 1, 0}, 6, {.1f, .2f, .3f, .4f, .5f, .6f}, -1);
    // Although the header says int, indices come back as unsigned 32-bit values, and they are not
    // compared with the vertex count: 4000000000 is kept in a model of three vertices.
    faces.face(3, {4000000000u, 7, 1}, 6, {-1.f, 2.f, 3.f, 4.f, 5.f, 6.f}, std::numeric_limits<std::int32_t>::max());
    // The face count sets where reading ends, after 3 * 42 = 126 bytes, so what follows does no
    // harm.
    const PlyModel m = read(mesh_header("3") + mesh_vertices() + faces.str() + "trailing bytes are never read");
    EXPECT_EQ(m.kind, "mesh");
    ASSERT_TRUE(m.faces.has_value());
    const PlyFaces& f = *m.faces;
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f.vertex_count, (std::vector<std::uint8_t>{3, 3, 3}));
    EXPECT_EQ(f.texcoord_count, (std::vector<std::uint8_t>{6, 6, 6}));
    EXPECT_EQ(f.vertex_indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 0, 4000000000u, 7, 1}));
    EXPECT_EQ(f.texcoord, (std::vector<float>{0, 0, 1, 0, 1, 1, .1f, .2f, .3f, .4f, .5f, .6f, -1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(f.texnumber, (std::vector<std::int32_t>{0, -1, std::numeric_limits<std::int32_t>::max()}));
    // Names keep the order of their header lines, and the space inside the second one survives the
    // trimming.
    EXPECT_EQ(m.texture_files, (std::vector<std::string>{"tex_0.jpg", "tex 1.png"}));
    EXPECT_EQ(m.vertices, (std::vector<float>{0, 0, .5f, 1, -1, .5f, 2, -2, .5f}));
    EXPECT_EQ(*m.colors, kMeshColours);
}

// A damaged face block is not an error: the faces and texture names are given up together, while
// vertices and colours stay.
TEST_F(PlyBinary, BadFaceBlockGivesAPointCloud) {
    const auto good = [](LeBytes& b) { b.face(3, {0, 1, 2}, 6, {0, 0, 1, 0, 1, 1}, 0); };
    struct Case {
        const char* label;
        // Text, since one case has more digits than a 64-bit number can hold.
        std::string count;
        std::function<std::string()> faces;
    };
    const Case cases[] = {
        {"texcoord_count 4 in the last record", "3",
         [&] {
             // The fault comes after two good records, so faces already read have to be dropped
             // again.
             LeBytes b;
             good(b);
             good(b);
             b.face(3, {0, 1, 2}, 4, {0, 0, 1, 0, 1, 1}, 0);
             return b.str();
         }},
        {"vertex_count 4 in the first record", "2",
         [&] {
             // face() still writes three indices, so the record keeps its 42 bytes and just the
             // count inside it is wrong.
             LeBytes b;
             b.face(4, {0, 1, 2}, 6, {0, 0, 1, 0, 1, 1}, 0);
             good(b);
             return b.str();
         }},
        {"block one byte short", "2",
         [&] {
             // Two records take 84 bytes; keeping 83 cuts the last byte of the second texnumber.
             LeBytes b;
             good(b);
             good(b);
             return b.str().substr(0, 83);
         }},
        {"no face bytes at all", "1", [] { return std::string(); }},
        {"face count beyond the file", "4000000000",
         [&] {
             // The count fits in 32 bits, but at 42 bytes a face it asks for 168,000,000,000
             // bytes, so the size has to be worked out in a wider type and compared with the file.
             LeBytes b;
             good(b);
             return b.str();
         }},
        {"face count beyond 64 bits", "123456789012345678901234567890",
         [&] {
             // A count that cannot be held as a number must lead to a point cloud too, not to an
             // exception.
             LeBytes b;
             good(b);
             return b.str();
         }},
    };
    for (const Case& c : cases) {
        const PlyModel m = read(mesh_header(c.count) + mesh_vertices() + c.faces());
        EXPECT_EQ(m.kind, "point_cloud") << c.label;
        EXPECT_FALSE(m.faces.has_value()) << c.label;
        EXPECT_TRUE(m.texture_files.empty()) << c.label;
        // The vertices come before the faces in the file, so the damage does not reach them.
        EXPECT_EQ(m.vertex_count(), 3u) << c.label;
        ASSERT_TRUE(m.colors.has_value()) << c.label;
        EXPECT_EQ(*m.colors, kMeshColours) << c.label;
    }
}

// Large blocks are read a piece at a time: every record must arrive in its
// place whichever piece it falls in, a bad record late in the block still
// costs the faces, and the scale of real-valued colours is decided by the
// largest colour of the whole block.
TEST_F(PlyBinary, LargeBlocksAreReadWholeAcrossTheirPieces) {
    // A vertex takes 12 + 4 + 4 + 8 = 28 bytes and a face 42, which makes blocks of 560,000 and
    // 1,260,000 bytes.
    constexpr std::uint32_t kVertices = 20000, kFaces = 30000;
    const std::string header =
        ply_header(kBinary, "element vertex " + std::to_string(kVertices) + "\n" + kXyz +
                                "property float red\nproperty float green\nproperty double blue\n"
                                "element face " + std::to_string(kFaces) +
                                "\nproperty list uchar int vertex_indices\nproperty list uchar float texcoord\n"
                                "property int texnumber\n");
    LeBytes vertices;
    for (std::uint32_t i = 0; i < kVertices; ++i) {
        // Every colour within 0..1 but the last vertex's red: nothing is scaled.
        const float red = i + 1 == kVertices ? 2.0f : 0.5f;
        // Mixes float and double colours. If the scale were chosen before the last red of 2.0 was
        // seen, the earlier vertices would come out as 127, 255, 191 instead of 0, 1, 0.
        vertices.put(float(i)).put(-float(i)).put(0.5f).put(red).put(1.0f).put(0.75);
    }
    // Builds the face block with a vertex count of 4 in face number bad. Passing kFaces, one past
    // the last index, gives a block without a fault.
    const auto faces = [&](std::uint32_t bad) {
        LeBytes b;
        for (std::uint32_t i = 0; i < kFaces; ++i) {
            // Values derived from i differ from face to face, so a record stored in the wrong
            // place is noticed. Halves of this size are exact in a float and can be compared for
            // equality.
            const float u = float(i);
            b.face(i == bad ? 4 : 3, {i, i + 1, i + 2}, 6, {u, u + .5f, u + 1, u + 1.5f, u + 2, u + 2.5f},
                   std::int32_t(i) - 7);
        }
        return b.str();
    };

    const PlyModel m = read(header + vertices.str() + faces(kFaces));
    ASSERT_EQ(m.vertex_count(), kVertices);
    ASSERT_TRUE(m.colors.has_value());
    ASSERT_EQ(m.colors->size(), std::size_t(kVertices) * 3);
    // ASSERT ends the test at the first wrong vertex rather than printing thousands of failures.
    for (std::uint32_t i = 0; i < kVertices; ++i) {
        ASSERT_EQ(m.vertices[i * 3], float(i)) << i;
        ASSERT_EQ(m.vertices[i * 3 + 1], -float(i)) << i;
        ASSERT_EQ(m.vertices[i * 3 + 2], 0.5f) << i;
        // Unscaled, 0.5 loses its fraction and becomes 0; the last vertex keeps its 2.
        const std::uint8_t red = i + 1 == kVertices ? 2 : 0;
        ASSERT_EQ((*m.colors)[i * 3], red) << i;
        ASSERT_EQ((*m.colors)[i * 3 + 1], 1) << i;
        ASSERT_EQ((*m.colors)[i * 3 + 2], 0) << i;
    }
    ASSERT_EQ(m.kind, "mesh");
    ASSERT_TRUE(m.faces.has_value());
    const PlyFaces& f = *m.faces;
    ASSERT_EQ(f.size(), kFaces);
    EXPECT_EQ(f.vertex_count, std::vector<std::uint8_t>(kFaces, 3));
    EXPECT_EQ(f.texcoord_count, std::vector<std::uint8_t>(kFaces, 6));
    ASSERT_EQ(f.vertex_indices.size(), std::size_t(kFaces) * 3);
    ASSERT_EQ(f.texcoord.size(), std::size_t(kFaces) * 6);
    for (std::uint32_t i = 0; i < kFaces; ++i) {
        for (std::uint32_t k = 0; k < 3; ++k) ASSERT_EQ(f.vertex_indices[i * 3 + k], i + k) << i;
        // Coordinate k of face i was written as i + k / 2, so face 10 holds 10, 10.5 and so on up
        // to 12.5.
        for (std::uint32_t k = 0; k < 6; ++k) ASSERT_EQ(f.texcoord[i * 6 + k], float(i) + .5f * float(k)) << i;
        ASSERT_EQ(f.texnumber[i], std::int32_t(i) - 7) << i;
    }

    // The first, a middle and the last face, so that the fault is met at the start, well inside
    // and at the very end of the block.
    for (const std::uint32_t bad : {0u, kFaces / 2, kFaces - 1}) {
        const PlyModel cloud = read(header + vertices.str() + faces(bad));
        EXPECT_EQ(cloud.kind, "point_cloud") << bad;
        EXPECT_FALSE(cloud.faces.has_value()) << bad;
        EXPECT_EQ(cloud.vertex_count(), kVertices) << bad;
    }
    // A sound block with its last byte removed: one incomplete record at the end costs the other
    // 29,999 faces as well.
    const std::string cut = faces(kFaces);
    const PlyModel short_block = read(header + vertices.str() + cut.substr(0, cut.size() - 1));
    EXPECT_EQ(short_block.kind, "point_cloud");
    EXPECT_FALSE(short_block.faces.has_value());
}

TEST_F(PlyBinary, NoFacesMeansNoTextureFiles) {
    const std::string no_face_element =
        ply_header(kBinary, "comment TextureFile a.jpg\nelement vertex 3\n" + kXyz + kRgb);
    // "0" declares a face element with no faces; the empty string stands for a header with no face
    // element at all.
    for (const std::string& count : {std::string("0"), std::string("")}) {
        const std::string header = count.empty() ? no_face_element : mesh_header(count);
        // A complete face record follows the vertices in both cases, and it must not be taken for
        // a face the header did not announce.
        const PlyModel m = read(header + mesh_vertices() + LeBytes().face(3, {0, 1, 2}, 6, {}, 0).str());
        EXPECT_EQ(m.kind, "point_cloud");
        EXPECT_FALSE(m.faces.has_value());
        EXPECT_TRUE(m.texture_files.empty());
        EXPECT_EQ(m.vertex_count(), 3u);
    }
}

// The word must match in case and in full, and come right after "comment" with white space
// between. The name is the rest of the line without the white space around it, so it may contain
// spaces.
TEST_F(PlyBinary, TextureFileLines) {
    struct Case {
        std::string lines;
        // Empty means that no line matched; the model is still a mesh.
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"comment TextureFile a.jpg\n", {"a.jpg"}},
        {"comment     TextureFile      my texture.png     \n", {"my texture.png"}},
        {"comment\tTextureFile\tb.jpg\t\ncomment TextureFile c.jpg\n", {"b.jpg", "c.jpg"}},
        // Nothing after the word on its line: white space runs on to the next line.
        {"comment TextureFile\ncomment other\n", {"comment other"}},
        {"comment TextureFiles x.jpg\ncomment texturefile y.jpg\ncomment  d.jpg\n", {}},
        {"comment a TextureFile e.jpg\n", {}},
    };
    for (const Case& c : cases) {
        // One valid face is needed, because texture names are returned together with faces only.
        const PlyModel m = read(mesh_header("1", c.lines) + mesh_vertices() +
                                LeBytes().face(3, {0, 1, 2}, 6, {0, 0, 1, 0, 1, 1}, 0).str());
        EXPECT_EQ(m.kind, "mesh") << c.lines;
        EXPECT_EQ(m.texture_files, c.expected) << c.lines;
    }
}

TEST_F(PlyBinary, OtherElementAfterVerticesIsNotPartOfTheRecord) {
    // A material element (not face) after the vertices: its properties would
    // widen the record if they were counted.
    const PlyModel m = read(ply_header(kBinary, "element vertex 2\n" + kXyz + "element material 1\n" + kRgb) +
                            LeBytes().put(1.f).put(2.f).put(3.f).put(4.f).put(5.f).put(6.f).str());
    // The body is 24 bytes, two records of 12. With the material's three uchar properties counted,
    // two records would need 30.
    EXPECT_EQ(m.vertices, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(m.colors.has_value());
}

}  // namespace
