// Header rules, failure messages and bounds of the PLY reader.
#include "ply_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace heliodex;
using heliodex::test::LeBytes;
using heliodex::test::ply_header;

namespace {

// The tests compare these texts for full equality with what failure() returns, so changing one
// letter, dash or full stop in the reader's message breaks them.
// OtherFailuresCarryTheirOwnDescription uses three of them the other way round, as texts that must
// not come back.
const std::string kNoEndHeader = "Nieprawidłowy PLY — brak end_header.";
const std::string kVariant = "Nieobsługiwany wariant PLY. Obsługiwany jest ASCII lub binary little-endian.";
const std::string kNoVertex = "PLY nie zawiera sekcji vertex.";
const std::string kNoXyz = "PLY vertex nie zawiera współrzędnych x/y/z.";
// Only a prefix: the cases append the type name as the header spells it, so "Half" has to come
// back with its capital letter.
const std::string kType = "Nieobsługiwany typ właściwości PLY: ";
const std::string kShortBinary = "Nie udało się odczytać wszystkich punktów PLY.";
const std::string kShortAscii = "Nie udało się odczytać wszystkich punktów ASCII PLY.";

const std::string kXyz = "property float x\nproperty float y\nproperty float z\n";

// Record i holds the floats i, i + 1 and i + 2, 12 bytes in all. A count of 2 therefore gives 0 1
// 2 1 2 3, the list the binary tests below expect. Neighbouring values differ, so a body read from
// the wrong offset shows up as wrong numbers.
std::string xyz_records(int count) {
    LeBytes b;
    for (int i = 0; i < count; ++i) b.put(float(i)).put(float(i + 1)).put(float(i + 2));
    return b.str();
}

// The label serves twice: it is printed when the comparison fails, and it becomes part of the test
// name. Two labels must therefore still differ after their blanks and punctuation have been turned
// into underscores.
struct FailureCase {
    const char* label;
    std::string content;
    std::string message;
};

// Joins the shared fixture, which supplies failure(), with a parameter, so that each table row
// runs as a test of its own and one failing row does not hide the next.
class PlyFailure : public heliodex::test::PlyTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PlyFailure, FailsWithItsMessage) {
    EXPECT_EQ(failure(GetParam().content), GetParam().message) << GetParam().label;
}

// The sizes in the rows are chosen against 12 bytes a vertex. Three vertices need 36 bytes and the
// short block has 35; 4000000000 vertices would need 48 GB and the file has 960 bytes. The
// 26-digit count does not fit in 64 bits and must still end in the message for a short file, not
// wrap round to a small number. Several rows break two rules at once, which pins down the message
// that wins.
INSTANTIATE_TEST_SUITE_P(
    Messages, PlyFailure,
    ::testing::Values(
        FailureCase{"empty file", "", kNoEndHeader},
        FailureCase{"header never ends", "ply\nformat ascii 1.0\nelement vertex 0\n" + kXyz, kNoEndHeader},
        FailureCase{"end_header only as part of a line",
                    "ply\nformat ascii 1.0\nelement vertex 0\n" + kXyz + "end_header_x\ncomment end_header\n",
                    kNoEndHeader},
        // The raw bytes are compared: a non-ASCII byte keeps the line from ending the header.
        FailureCase{"end_header with a non-ASCII byte", "ply\nformat ascii 1.0\nelement vertex 0\nend_header\xff\n",
                    kNoEndHeader},
        FailureCase{"big-endian", ply_header("binary_big_endian", "element vertex 1\n" + kXyz) + xyz_records(1),
                    kVariant},
        FailureCase{"no format line", "ply\nelement vertex 0\n" + kXyz + "end_header\n", kVariant},
        FailureCase{"other format version", ply_header("ascii 2.0 -", "element vertex 0\n" + kXyz), kVariant},
        FailureCase{"no vertex element", ply_header("ascii", "element point 1\n" + kXyz) + "1 2 3\n", kNoVertex},
        FailureCase{"vertex element without count", ply_header("ascii", "element vertex\n" + kXyz), kNoVertex},
        FailureCase{"two blanks in element vertex", ply_header("ascii", "element  vertex 1\n" + kXyz) + "1 2 3\n",
                    kNoVertex},
        FailureCase{"no z", ply_header("ascii", "element vertex 1\nproperty float x\nproperty float y\n") + "1 2\n",
                    kNoXyz},
        FailureCase{"z only in the face element",
                    ply_header("binary_little_endian",
                               "element vertex 1\nproperty float x\nproperty float y\nelement face 0\n"
                               "property float z\n"),
                    kNoXyz},
        FailureCase{"list property in binary vertex",
                    ply_header("binary_little_endian",
                               "element vertex 1\n" + kXyz + "property list uchar int vertex_indices\n") +
                        xyz_records(1),
                    kType + "list"},
        FailureCase{"unknown type keeps its spelling",
                    ply_header("binary_little_endian", "element vertex 1\n" + kXyz + "property Half nx\n") +
                        xyz_records(1),
                    kType + "Half"},
        FailureCase{"binary block one byte short",
                    ply_header("binary_little_endian", "element vertex 3\n" + kXyz) + xyz_records(3).substr(0, 35),
                    kShortBinary},
        FailureCase{"binary vertex count beyond the file",
                    ply_header("binary_little_endian", "element vertex 4000000000\n" + kXyz) + xyz_records(80),
                    kShortBinary},
        FailureCase{"binary vertex count beyond 64 bits",
                    ply_header("binary_little_endian", "element vertex 99999999999999999999999999\n" + kXyz) +
                        xyz_records(2),
                    kShortBinary},
        FailureCase{"binary end_header without a line feed and a vertex",
                    "ply\nformat binary_little_endian 1.0\nelement vertex 1\n" + kXyz + "end_header", kShortBinary},
        FailureCase{"ASCII too few lines", ply_header("ascii", "element vertex 3\n" + kXyz) + "1 2 3\n4 5 6\n",
                    kShortAscii},
        FailureCase{"ASCII empty line among the vertices",
                    ply_header("ascii", "element vertex 3\n" + kXyz) + "1 2 3\n\n4 5 6\n7 8 9\n", kShortAscii},
        FailureCase{"ASCII line with too few values",
                    ply_header("ascii", "element vertex 2\n" + kXyz) + "1 2 3\n4 5\n", kShortAscii},
        FailureCase{"ASCII vertex count beyond the file",
                    ply_header("ascii", "element vertex 4000000000\n" + kXyz) + "1 2 3\n", kShortAscii},
        // The checks are ordered: too few lines fails first, whatever the values.
        FailureCase{"ASCII short file with a non-number first",
                    ply_header("ascii", "element vertex 3\n" + kXyz) + "1 x 3\n4 5 6\n", kShortAscii},
        FailureCase{"ASCII short file with a non-number colour",
                    ply_header("ascii", "element vertex 3\n" + kXyz +
                                            "property uchar red\nproperty uchar green\nproperty uchar blue\n") +
                        "1 2 3 0 abc 0\n", kShortAscii},
        FailureCase{"ASCII non-number in a complete file",
                    ply_header("ascii", "element vertex 2\n" + kXyz) + "1 x 3\n4 5 6\n",
                    "Nieprawidłowa liczba w ASCII PLY: „x”"},
        FailureCase{"ASCII short file with a non-number after a short line",
                    ply_header("ascii", "element vertex 3\n" + kXyz) + "1 2\n4 5 six\n7 8 9\n", kShortAscii}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
        // GoogleTest accepts only ASCII letters, digits and underscores in the name of a
        // parameterized test, so the label cannot be used as it stands.
        std::string name;
        // The cast is needed because isalnum is undefined for negative values other than EOF,
        // which a plain char may hold. As an example, "no z" becomes "no_z" and "big-endian"
        // becomes "big_endian".
        for (const char* p = info.param.label; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

using PlyHeader = heliodex::test::PlyTest;

// Blanks around the word are ignored, including vertical tab and form feed, but the binary body
// starts right after the line feed. A carriage return or blank counted as part of the body would
// shift all the floats.
TEST_F(PlyHeader, EndHeaderWithCrLfOrBlanksEndsTheHeader) {
    for (const std::string end : {"end_header\r\n", "  end_header \t\r\n", "\tend_header\x0b\x0c\n"}) {
        const PlyModel m = read("ply\r\nformat binary_little_endian 1.0\r\nelement vertex 2\r\n" + kXyz + end +
                                xyz_records(2));
        // Stops this test when the count is wrong, before the values are compared.
        ASSERT_EQ(m.vertex_count(), 2u);
        EXPECT_EQ(m.vertices, (std::vector<float>{0, 1, 2, 1, 2, 3}));
        EXPECT_EQ(m.kind, "point_cloud");
    }
}

// Three rules meet in the stored header: trailing blanks and carriage returns go, leading blanks
// stay, and bytes outside ASCII are dropped without a replacement. The two blanks in "caf  ok" are
// those that stood on either side of the dropped 0xff byte.
TEST_F(PlyHeader, HeaderTextIsAsciiWithTrailingSpaceRemoved) {
    const PlyModel m = read("ply \r\nformat ascii 1.0\t\ncomment caf\xc3\xa9 \xff ok  \n  element vertex 1\n" + kXyz +
                            "  end_header  \r\n1 2 3\n");
    // The lines are joined by single line feeds and none follows end_header.
    EXPECT_EQ(m.header,
              "ply\nformat ascii 1.0\ncomment caf  ok\n  element vertex 1\nproperty float x\nproperty float y\n"
              "property float z\n  end_header");
    // The cleaning concerns the stored text only: the body is still found behind the untrimmed
    // end_header line.
    EXPECT_EQ(m.vertices, (std::vector<float>{1, 2, 3}));
}

// With zero vertices no body is needed, so a file that stops right after end_header is complete.
// The failure table has the counterpart: the same ending with one declared vertex is a short file.
TEST_F(PlyHeader, FirstLineIsNotCheckedAndLastLineMayLackLineFeed) {
    const PlyModel m = read("not a ply at all\nformat ascii 1.0\nelement vertex 0\n" + kXyz + "end_header");
    EXPECT_TRUE(m.vertices.empty());
    // The word end_header is 10 characters long, so this compares exactly the tail of the stored
    // header.
    EXPECT_EQ(m.header.substr(m.header.size() - 10), "end_header");
}

// The binary format is named only inside a comment line, and it still wins over the real format
// line. Two records make 24 bytes, read as six floats.
TEST_F(PlyHeader, HeaderNamingBothFormatsIsBinary) {
    // The ASCII reading of this body would fail: it is not text.
    const PlyModel m = read(
        ply_header("ascii", "comment format binary_little_endian 1.0\nelement vertex 2\n" + kXyz) + xyz_records(2));
    EXPECT_EQ(m.vertices, (std::vector<float>{0, 1, 2, 1, 2, 3}));
}

// Colours that are declared but have no entries give an optional that holds an empty list, which
// differs from no colours at all. Faces are not declared, so that optional stays without a value.
TEST_F(PlyHeader, ZeroVerticesGiveAnEmptyModel) {
    for (const std::string& format : {std::string("ascii"), std::string("binary_little_endian")}) {
        const PlyModel m =
            read(ply_header(format, "element vertex 0\n" + kXyz + "property uchar red\nproperty uchar green\n"
                                                                  "property uchar blue\n"));
        EXPECT_TRUE(m.vertices.empty()) << format;
        // Must come before the next check, which dereferences the optional.
        ASSERT_TRUE(m.colors.has_value()) << format;
        EXPECT_TRUE(m.colors->empty()) << format;
        EXPECT_FALSE(m.faces.has_value()) << format;
        EXPECT_EQ(m.kind, "point_cloud") << format;
    }
}

TEST_F(PlyHeader, HeaderWithoutEndIsCutOffAtItsSizeLimit) {
    // Thirty megabytes of lines and no end_header: refused as a file without
    // end_header, and the end_header far past the limit is never reached.
    std::string content = "ply\nformat ascii 1.0\nelement vertex 0\n" + kXyz;
    // One filler line is 8 + 1000 + 1 = 1009 bytes, so the header grows through many ordinary
    // lines. The next test covers the other way to grow, one line without an end.
    const std::string filler = "comment " + std::string(1000, 'a') + "\n";
    while (content.size() < (30u << 20)) content += filler;
    // Without a limit this line would end a valid header with zero vertices and the file would be
    // read without failure. The expected message therefore proves that reading stopped earlier.
    content += "end_header\n";
    EXPECT_EQ(failure(content), kNoEndHeader);
}

TEST_F(PlyHeader, OneEndlessLineIsRefused) {
    // These are 20971520 bytes without a single line feed, so a limit checked only between lines
    // would not stop the reading.
    EXPECT_EQ(failure(std::string(20u << 20, 'x')), kNoEndHeader);
}

// These messages are not fixed word for word: each must name the offending token and must not be
// one of the general messages about short files or a missing end_header.
TEST_F(PlyHeader, OtherFailuresCarryTheirOwnDescription) {
    struct Case {
        std::string content;
        std::string culprit;
    };
    // The bodies are complete, so a length check cannot be what fails. In the first row x is
    // declared twice, which makes a record of 16 bytes, and 12 + 4 bytes are supplied. The ASCII
    // rows have one line of three tokens, and they show that hexadecimal, digit separators, an
    // exponent without digits and a lone point are not accepted as numbers.
    const Case cases[] = {
        {ply_header("binary_little_endian", "element vertex 1\n" + kXyz + "property float x\n") + xyz_records(1) +
             std::string(4, '\0'),
         "x"},
        {ply_header("ascii", "element vertex 1\n" + kXyz) + "1 zwei 3\n", "zwei"},
        {ply_header("ascii", "element vertex 1\n" + kXyz) + "1 0x10 3\n", "0x10"},
        {ply_header("ascii", "element vertex 1\n" + kXyz) + "1 1_000 3\n", "1_000"},
        {ply_header("ascii", "element vertex 1\n" + kXyz) + "1 1e 3\n", "1e"},
        {ply_header("ascii", "element vertex 1\n" + kXyz) + "1 . 3\n", "."},
    };
    for (const Case& c : cases) {
        const std::string message = failure(c.content);
        EXPECT_NE(message.find(c.culprit), std::string::npos) << message;
        for (const std::string& fixed : {kShortAscii, kShortBinary, kNoEndHeader}) EXPECT_NE(message, fixed);
    }
}

// Opening problems must arrive as PlyError too, with the name of the path in the text. An
// exception of another type is not caught here and fails the test.
TEST_F(PlyHeader, MissingFileOrFolderIsAPlyError) {
    const std::filesystem::path folder = std::filesystem::path(dir_.path().toStdString());
    for (const std::filesystem::path& p : {folder / "missing.ply", folder}) {
        try {
            // Called directly, not through read() or failure(), because those take file content
            // and here the path itself is the input.
            _read_textured_ply(p);
            // Reached only when the reader returned without throwing.
            ADD_FAILURE() << p;
        } catch (const PlyError& e) {
            EXPECT_NE(std::string(e.what()).find(p.filename().string()), std::string::npos) << e.what();
        }
    }
}

}  // namespace
