/*
 * Builds the inputs for the 3D benchmarks: a rolling terrain saved as a binary PLY mesh with a PNG
 * texture, and an in-memory JSON project whose panels sit 0.15 above that terrain. The two are
 * made independently and meet only in the height function, so a change there moves mesh and panels
 * together. Nothing is random, so equal arguments give equal scenes.
 */
#include "bench_scene.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace heliodex::bench3d {

double terrain_height(double x, double y) { return 1.5 * std::sin(x / 17.0) * std::cos(y / 13.0); }

std::filesystem::path write_terrain(const std::filesystem::path& folder, std::size_t faces) {
    std::filesystem::create_directories(folder);
    // Texture: grass with darker rows where the panel tables stand.
    QImage tex(1024, 616, QImage::Format_RGB32);
    tex.fill(QColor(86, 112, 62));
    QPainter p(&tex);
    for (int row = 0; row < 40; ++row) {
        const int y = 8 + row * 15;
        p.fillRect(QRect(20, y, 984, 9), QColor(38, 52, 78));
    }
    p.end();
    tex.save(QString::fromStdString((folder / "terrain.png").string()), "PNG");

    // A cell gives two triangles, and 100/60 is the ground's aspect ratio, so cells come out
    // nearly square. For 1,000,000 faces: 500,000 cells, nx = 913, ny = 547, hence 998,822 faces.
    // A request for 0 still gives a 2 by 1 grid.
    const std::size_t cells = std::max<std::size_t>(1, faces / 2);
    const auto nx = std::size_t(std::ceil(std::sqrt(double(cells) * 100.0 / 60.0)));
    const std::size_t ny = std::max<std::size_t>(1, cells / nx);
    const std::size_t nv = (nx + 1) * (ny + 1);
    const std::size_t nf = nx * ny * 2;

    std::string out = "ply\nformat binary_little_endian 1.0\ncomment TextureFile terrain.png\n";
    out += "element vertex " + std::to_string(nv) + "\nproperty float x\nproperty float y\nproperty float z\n";
    out += "element face " + std::to_string(nf) +
           "\nproperty list uchar int vertex_indices\nproperty list uchar float texcoord\nproperty int texnumber\n"
           "end_header\n";
    const std::size_t header = out.size();
    // Sized once for the whole body: 12 bytes a vertex and 42 a face (1 + 12 + 1 + 24 + 4). These
    // sizes, the header's properties and the copies below must change together.
    out.resize(header + nv * 12 + nf * 42);
    char* w = out.data() + header;
    for (std::size_t j = 0; j <= ny; ++j)
        for (std::size_t i = 0; i <= nx; ++i) {
            const float x = float(100.0 * double(i) / double(nx));
            const float y = float(60.0 * double(j) / double(ny));
            const float xyz[3] = {x, y, float(terrain_height(x, y))};
            std::memcpy(w, xyz, 12);
            w += 12;
        }
    // Recovers column and row from the index, relying on the row-by-row vertex order above. With
    // nx = 2 and ny = 1, index 4 is column 1, row 1, giving (0.5, 1).
    auto uv = [&](std::uint32_t v, float* dst) {
        dst[0] = float(v % (nx + 1)) / float(nx);
        dst[1] = float(v / (nx + 1)) / float(ny);
    };
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i) {
            // Corners run counter-clockwise seen from above: with nx = 2 the first cell is 0, 1,
            // 4, 3, split into (0, 1, 4) and (0, 4, 3), so both triangles face up.
            const auto a = std::uint32_t(j * (nx + 1) + i), b = a + 1, c = a + std::uint32_t(nx) + 2,
                       d = a + std::uint32_t(nx) + 1;
            for (const std::array<std::uint32_t, 3>& tri : {std::array<std::uint32_t, 3>{a, b, c}, {a, c, d}}) {
                const std::uint8_t three = 3, six = 6;
                float t[6];
                for (int k = 0; k < 3; ++k) uv(tri[k], t + 2 * k);
                const std::int32_t tex_no = 0;
                std::memcpy(w, &three, 1);
                // The indices start at an odd offset in the packed record, so they are copied as
                // bytes rather than stored through an int pointer.
                std::memcpy(w + 1, tri.data(), 12);
                std::memcpy(w + 13, &six, 1);
                std::memcpy(w + 14, t, 24);
                std::memcpy(w + 38, &tex_no, 4);
                w += 42;
            }
        }
    const std::filesystem::path model = folder / "terrain.ply";
    std::ofstream(model, std::ios::binary).write(out.data(), std::streamsize(out.size()));
    return model;
}

JsonPtr panel_project(std::size_t count) {
    auto doc = std::make_shared<JsonDocument>();
    doc->SetObject();
    auto& a = doc->GetAllocator();
    JsonValue panels(rapidjson::kArrayType);
    // Panels of 1.0 x 1.7 (scaled down when many) in rows over the terrain.
    const auto per_row = std::size_t(std::ceil(std::sqrt(double(count) * 2.0)));
    // For 20,000 panels: 200 per row, 100 rows, pitches 0.48 and 0.56. A count of 0 makes these
    // divisions infinite or NaN, but the loop then never runs and the panel array stays empty.
    const double pitch_x = 96.0 / double(per_row);
    const double rows = std::ceil(double(count) / double(per_row));
    const double pitch_y = 56.0 / rows;
    const char* priorities[] = {"P0", "P1", "P2", "P3", "P4"};
    for (std::size_t k = 0; k < count; ++k) {
        const double x0 = 2.0 + double(k % per_row) * pitch_x, y0 = 2.0 + double(k / per_row) * pitch_y;
        const double x1 = x0 + pitch_x * 0.85, y1 = y0 + pitch_y * 0.6;
        JsonValue p(rapidjson::kObjectType);
        // Ids count from 1. With 20,000 panels, k = 1000 becomes P-1001 in table T6, row 1, col 0,
        // P3, HOTSPOT; the priority changes every three panels.
        const std::string id = "P-" + std::to_string(k + 1);
        // Passing the allocator copies the text into the document, which outlives the local
        // string.
        p.AddMember("panel_id", JsonValue(id.c_str(), a), a);
        p.AddMember("table_id", JsonValue(("T" + std::to_string(k / per_row + 1)).c_str(), a), a);
        p.AddMember("row", JsonValue(int(k / per_row % 4)), a);
        p.AddMember("col", JsonValue(int(k % per_row)), a);
        p.AddMember("priority", JsonValue(priorities[(k / 3) % 5], a), a);
        p.AddMember("defect", JsonValue(k % 4 == 0 ? "HOTSPOT" : "BRAK DEFEKTU", a), a);
        JsonValue poly(rapidjson::kArrayType);
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
            JsonValue pt(rapidjson::kArrayType);
            pt.PushBack(x, a).PushBack(y, a).PushBack(terrain_height(x, y) + 0.15, a);
            poly.PushBack(pt, a);
        }
        p.AddMember("polygon_3d", poly, a);
        JsonValue c(rapidjson::kArrayType);
        const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        c.PushBack(cx, a).PushBack(cy, a).PushBack(terrain_height(cx, cy) + 0.15, a);
        p.AddMember("coordinate_3d", c, a);
        panels.PushBack(p, a);
    }
    doc->AddMember("panels", panels, a);
    return doc;
}

}  // namespace heliodex::bench3d
