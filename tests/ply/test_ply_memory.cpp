// A header may declare any number of records: the reader must not reserve
// memory for more of them than the rest of the file can hold. The largest
// single allocation is watched through a replaced global operator new.
#include "ply_fixture.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<std::size_t> g_largest{0};
}

void* operator new(std::size_t size) {
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace heliodex;
using heliodex::test::LeBytes;
using heliodex::test::ply_header;

namespace {

const std::string kXyz = "property float x\nproperty float y\nproperty float z\n";
constexpr std::size_t kSmall = 1u << 20;

using PlyMemory = heliodex::test::PlyTest;

TEST_F(PlyMemory, DeclaredCountsBeyondTheFileAllocateNothingLarge) {
    struct Case {
        const char* label;
        std::string content;
        std::string message;  // empty: reads as a point cloud
    };
    std::string vertices;
    for (int i = 0; i < 64; ++i) vertices += LeBytes().put(1.f).put(2.f).put(3.f).str();
    const Case cases[] = {
        {"binary vertices", ply_header("binary_little_endian", "element vertex 4000000000\n" + kXyz) + vertices,
         "Nie udało się odczytać wszystkich punktów PLY."},
        {"ASCII vertices", ply_header("ascii", "element vertex 4000000000\n" + kXyz) + "1 2 3\n4 5 6\n",
         "Nie udało się odczytać wszystkich punktów ASCII PLY."},
        // 10 million faces would need 420 MB; the file holds none of them.
        {"binary faces", ply_header("binary_little_endian", "element vertex 64\n" + kXyz + "element face 10000000\n") +
                             vertices + std::string(420, '\3'),
         ""},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = write(c.content);
        g_largest = 0;
        std::string message;
        try {
            const PlyModel m = _read_textured_ply(path);
            EXPECT_EQ(m.kind, "point_cloud") << c.label;
            EXPECT_EQ(m.vertex_count(), 64u) << c.label;
        } catch (const PlyError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message) << c.label;
        EXPECT_LT(g_largest.load(), kSmall) << c.label;
    }
}

TEST_F(PlyMemory, AWholeBlockIsReadInOneAllocation) {
    // The watch itself works: a block that is there is allocated whole.
    std::string vertices;
    for (int i = 0; i < 100000; ++i) vertices += LeBytes().put(1.f).put(2.f).put(3.f).str();
    const std::filesystem::path path = write(ply_header("binary_little_endian", "element vertex 100000\n" + kXyz) + vertices);
    g_largest = 0;
    const PlyModel m = _read_textured_ply(path);
    EXPECT_EQ(m.vertex_count(), 100000u);
    EXPECT_GE(g_largest.load(), 1200000u);
}

TEST_F(PlyMemory, TheFaceBlockIsNotHeldWholeBesideItsColumns) {
    // The faces are decoded from a small buffer as they are read: no single
    // allocation reaches the size of the face block (the largest column, the
    // texture coordinates, takes 24 of its 42 bytes a face).
    constexpr int kFaces = 50000;
    std::string body;
    for (int i = 0; i < 3; ++i) body += LeBytes().put(1.f).put(2.f).put(3.f).str();
    LeBytes faces;
    for (int i = 0; i < kFaces; ++i) faces.face(3, {0, 1, 2}, 6, {0, 0, 1, 0, 1, 1}, 0);
    const std::filesystem::path path =
        write(ply_header("binary_little_endian", "element vertex 3\n" + kXyz + "element face " +
                                                     std::to_string(kFaces) +
                                                     "\nproperty list uchar int vertex_indices\n"
                                                     "property list uchar float texcoord\nproperty int texnumber\n") +
              body + faces.str());
    g_largest = 0;
    const PlyModel m = _read_textured_ply(path);
    ASSERT_TRUE(m.faces.has_value());
    EXPECT_EQ(m.faces->size(), std::size_t(kFaces));
    EXPECT_GE(g_largest.load(), std::size_t(kFaces) * 24);
    EXPECT_LT(g_largest.load(), faces.size());
}

}  // namespace
