// ASCII PLY point clouds.
#include "ply_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace heliodex;
using heliodex::test::ply_header;

namespace {

// Properties belong to the element line before them, so tests put this straight after "element
// vertex N". Colour properties added after it take the columns from the fourth on.
const std::string kXyz = "property float x\nproperty float y\nproperty float z\n";

using PlyAscii = heliodex::test::PlyTest;

// Spaces, tabs, a vertical tab and a carriage return all separate values or pad the line. The
// second line has six values for three properties: 4 5 6 are taken and 7 8 9 ignored. The third
// shows the number forms allowed: -7.5e1 gives -75, and a bare leading or trailing point is
// accepted.
TEST_F(PlyAscii, VerticesWithWhiteSpaceAndExtraValues) {
    const PlyModel m = read(ply_header("ascii", "element vertex 3\n" + kXyz) +
                            "  1 2 3  \r\n4\t5   6 7 8 9\n\x0b-7.5e1 +.5 1.\n");
    EXPECT_EQ(m.vertices, (std::vector<float>{1, 2, 3, 4, 5, 6, -75, .5f, 1}));
    EXPECT_FALSE(m.colors.has_value());
    EXPECT_EQ(m.kind, "point_cloud");
}

TEST_F(PlyAscii, LastLineWithoutLineFeedAndLinesAfterTheVertices) {
    // The end of the file closes the last vertex line just as a line feed would.
    EXPECT_EQ(read(ply_header("ascii", "element vertex 1\n" + kXyz) + "1 2 3").vertices,
              (std::vector<float>{1, 2, 3}));
    // Lines past the N vertex lines are never looked at.
    EXPECT_EQ(read(ply_header("ascii", "element vertex 1\n" + kXyz) + "1 2 3\nnot numbers at all\n\n").vertices,
              (std::vector<float>{1, 2, 3}));
}

TEST_F(PlyAscii, NumberWords) {
    // Out-of-range numbers are not errors: 1e400 is too large even for a double and becomes
    // infinity, while 1e-400 is too small and becomes zero.
    const PlyModel m = read(ply_header("ascii", "element vertex 3\n" + kXyz) +
                            "nan INF -Infinity\n+NaN -inf iNfInItY\n1e400 -1e400 1e-400\n");
    ASSERT_EQ(m.vertices.size(), 9u);
    const float inf = std::numeric_limits<float>::infinity();
    // NaN never equals itself, so the values are checked one by one instead of comparing whole
    // vectors.
    EXPECT_TRUE(std::isnan(m.vertices[0]));
    EXPECT_EQ(m.vertices[1], inf);
    EXPECT_EQ(m.vertices[2], -inf);
    EXPECT_TRUE(std::isnan(m.vertices[3]));
    EXPECT_EQ(m.vertices[4], -inf);
    EXPECT_EQ(m.vertices[5], inf);
    EXPECT_EQ(m.vertices[6], inf);
    EXPECT_EQ(m.vertices[7], -inf);
    EXPECT_EQ(m.vertices[8], 0.0f);
}

// 1e300 fits the declared double but not the float it is stored in, so narrowing gives infinity
// with the sign kept.
TEST_F(PlyAscii, DoubleValuesBeyondFloatBecomeInfinite) {
    const PlyModel m = read(ply_header("ascii", "element vertex 1\nproperty double x\nproperty double y\n"
                                                "property double z\n") +
                            "1e300 -1e300 0.1\n");
    EXPECT_EQ(m.vertices, (std::vector<float>{std::numeric_limits<float>::infinity(),
                                              -std::numeric_limits<float>::infinity(), 0.1f}));
}

TEST_F(PlyAscii, NonAsciiBytesAreDroppedBeforeSplitting) {
    // Dropping the two bytes of the accented letter joins 1 and 2 into 12; replacing them with a
    // space would give 1, 2, 3 instead. The literals are split because a digit right after \xa9 or
    // \xfe would be taken as part of the escape.
    const PlyModel m = read(ply_header("ascii", "element vertex 1\n" + kXyz) + "1\xc3\xa9" "2 3 \xff\xfe" "4\n");
    EXPECT_EQ(m.vertices, (std::vector<float>{12, 3, 4}));
}

// One colour layout: props follow x, y and z in the header, so the lines start with three
// coordinates.
struct ColourCase {
    const char* label;
    std::string props;
    std::string lines;
    std::vector<std::uint8_t> expected;  // empty: no colours
};

// The largest value, NaN aside, picks the rule. Up to 1.5, values are limited to 0..1 and
// multiplied by 255, so 0.5 gives 127.5 and is stored as 127. Above that they are limited to
// 0..255 and lose their fraction, so 127.9 gives 127. The declared type plays no part, so uchar 1
// becomes 255 here, unlike in binary files.
TEST_F(PlyAscii, ColoursAreScaledByTheirLargestValue) {
    const ColourCase cases[] = {
        {"uchar 0 and 1 are scaled", "property uchar red\nproperty uchar green\nproperty uchar blue\n",
         "0 0 0 0 1 1\n0 0 0 1 0 0\n", {0, 255, 255, 255, 0, 0}},
        {"integers above 1.5 are kept", "property uchar red\nproperty uchar green\nproperty uchar blue\n",
         "0 0 0 0 1 2\n", {0, 1, 2}},
        {"float fractions", "property float red\nproperty float green\nproperty float blue\n",
         "0 0 0 0.5 1.0 0.2\n", {127, 255, 51}},
        {"negative and large values are limited", "property int red\nproperty int green\nproperty int blue\n",
         "0 0 0 -5 300 127.9\n", {0, 255, 127}},
        {"scaled values are limited", "property float red\nproperty float green\nproperty float blue\n",
         "0 0 0 -0.5 1.5 1.2\n", {0, 255, 255}},
        {"NaN is ignored for the largest value", "property float red\nproperty float green\nproperty float blue\n",
         "0 0 0 nan 0.5 1\n", {0, 127, 255}},
        {"r g b triple", "property uchar r\nproperty uchar g\nproperty uchar b\n", "0 0 0 10 20 30\n", {10, 20, 30}},
        {"the diffuse triple is not a colour",
         "property uchar diffuse_red\nproperty uchar diffuse_green\nproperty uchar diffuse_blue\n",
         "0 0 0 10 20 30\n", {}},
        {"declared type not looked up", "property Whatever red\nproperty list green\nproperty x16 blue\n",
         "0 0 0 10 20 30\n", {10, 20, 30}},
    };
    for (const ColourCase& c : cases) {
        // The vertex count is the number of line feeds, so the last line of a case needs one too.
        const int count = int(std::count(c.lines.begin(), c.lines.end(), '\n'));
        const PlyModel m =
            read(ply_header("ascii", "element vertex " + std::to_string(count) + "\n" + kXyz + c.props) + c.lines);
        EXPECT_EQ(m.vertex_count(), std::size_t(count)) << c.label;
        if (c.expected.empty()) {
            EXPECT_FALSE(m.colors.has_value()) << c.label;
        } else {
            // Stops the test before an empty optional is dereferenced below.
            ASSERT_TRUE(m.colors.has_value()) << c.label;
            EXPECT_EQ(*m.colors, c.expected) << c.label;
        }
    }
}

TEST_F(PlyAscii, FaceElementGivesAPointCloudOfTheVertices) {
    // Faces are not read from ASCII files, and the texture name goes with them even though the
    // header lists one.
    const PlyModel m = read(ply_header("ascii", "comment TextureFile t.jpg\nelement vertex 3\n" + kXyz +
                                                    "element face 1\nproperty list uchar int vertex_indices\n") +
                            "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    EXPECT_EQ(m.vertex_count(), 3u);
    EXPECT_EQ(m.kind, "point_cloud");
    EXPECT_FALSE(m.faces.has_value());
    EXPECT_TRUE(m.texture_files.empty());
}

TEST_F(PlyAscii, OtherElementAfterVerticesIsNotPartOfThePropertyList) {
    // Were the material's red/green/blue counted, every vertex line would
    // need six values and carry colours.
    const PlyModel m = read(ply_header("ascii", "element vertex 2\n" + kXyz +
                                                    "element material 1\nproperty uchar red\nproperty uchar green\n"
                                                    "property uchar blue\n") +
                            "1 2 3\n4 5 6\n255 0 0\n");
    EXPECT_EQ(m.vertices, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(m.colors.has_value());
}

TEST_F(PlyAscii, ListPropertyTakesAColumnAndDuplicatesUseTheFirst) {
    // "property list uchar int idx" is read as a property named uchar; a
    // repeated x takes the first column.
    const PlyModel m = read(ply_header("ascii", "element vertex 1\n" + kXyz + "property list uchar int idx\n"
                                                                              "property float x\n") +
                            "1 2 3 9 8\n");
    // The five columns are x, y, z, uchar and x again, so 8 belongs to the second x and must not
    // replace 1.
    EXPECT_EQ(m.vertices, (std::vector<float>{1, 2, 3}));
    // Extra values are ignored but missing ones are an error: this header asks for four columns
    // and the line has three.
    EXPECT_EQ(failure(ply_header("ascii", "element vertex 1\n" + kXyz + "property list uchar int idx\n") + "1 2 3\n"),
              "Nie udało się odczytać wszystkich punktów ASCII PLY.");
}

TEST_F(PlyAscii, ColourThatIsNotANumberFails) {
    const std::string message =
        failure(ply_header("ascii", "element vertex 1\n" + kXyz +
                                        "property uchar red\nproperty uchar green\nproperty uchar blue\n") +
                "1 2 3 4 five 6\n");
    // The message has to quote the word that could not be read.
    EXPECT_NE(message.find("five"), std::string::npos) << message;
}

TEST_F(PlyAscii, ManyLinesAreReadInLinearTime) {
    // 300,000 lines, and one very long line after them: both must go fast.
    std::string body;
    // The longest short line, "299999 1.5 -2" with its line feed, takes 14 bytes, so 16 per line
    // is enough.
    body.reserve(300000 * 16);
    for (int i = 0; i < 300000; ++i) body += std::to_string(i) + " 1.5 -2\n";
    // 8 MiB of spaces stand before the last vertex on its own line, which is why the header counts
    // 300001 vertices.
    body += std::string(8u << 20, ' ') + "7 8 9\n";
    const PlyModel m = read(ply_header("ascii", "element vertex 300001\n" + kXyz) + body);
    ASSERT_EQ(m.vertex_count(), 300001u);
    // Whole numbers below 2^24 are exact in a float, so plain equality works.
    EXPECT_EQ(m.vertices[3 * 299999], 299999.0f);
    EXPECT_EQ(m.vertices[3 * 300000 + 2], 9.0f);
}

}  // namespace
