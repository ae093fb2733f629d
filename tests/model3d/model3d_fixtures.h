// Fixtures of the 3D view tests: PLY files and model records built in code,
// project documents from JSON text, texture images.
#pragma once

#include "json.h"
#include "ply_reader.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace heliodex::test3d {

struct Face {
    std::uint32_t a, b, c;
    std::array<float, 6> uv;
    std::int32_t tex;
};

inline PlyModel mesh_model(std::vector<float> vertices, const std::vector<Face>& faces,
                           std::vector<std::string> texture_files = {}) {
    PlyModel m;
    m.vertices = std::move(vertices);
    PlyFaces f;
    for (const Face& face : faces) {
        f.vertex_count.push_back(3);
        f.vertex_indices.insert(f.vertex_indices.end(), {face.a, face.b, face.c});
        f.texcoord_count.push_back(6);
        f.texcoord.insert(f.texcoord.end(), face.uv.begin(), face.uv.end());
        f.texnumber.push_back(face.tex);
    }
    m.faces = std::move(f);
    m.texture_files = std::move(texture_files);
    m.kind = "mesh";
    return m;
}

// A square from (x0, y0) to (x1, y1) in the plane z, as two faces of texture
// `tex`, appended to `vertices`/`faces`.
inline void add_square(std::vector<float>& vertices, std::vector<Face>& faces, float x0, float y0, float x1, float y1,
                       float z, std::int32_t tex) {
    const auto base = std::uint32_t(vertices.size() / 3);
    vertices.insert(vertices.end(), {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z});
    faces.push_back({base, base + 1, base + 2, {0, 0, 1, 0, 1, 1}, tex});
    faces.push_back({base, base + 2, base + 3, {0, 0, 1, 1, 0, 1}, tex});
}

// A binary little-endian PLY file: vertices (x, y, z float, optional uchar
// colours) and faces in the 42-byte layout.
inline std::string ply_bytes(const PlyModel& m) {
    const std::size_t n = m.vertex_count();
    const std::size_t f = m.faces ? m.faces->size() : 0;
    std::string out = "ply\nformat binary_little_endian 1.0\n";
    for (const auto& t : m.texture_files) out += "comment TextureFile " + t + "\n";
    out += "element vertex " + std::to_string(n) + "\n";
    out += "property float x\nproperty float y\nproperty float z\n";
    if (m.colors) out += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    if (f) {
        out += "element face " + std::to_string(f) + "\n";
        out += "property list uchar int vertex_indices\nproperty list uchar float texcoord\nproperty int texnumber\n";
    }
    out += "end_header\n";
    auto put = [&out](const void* p, std::size_t len) { out.append(static_cast<const char*>(p), len); };
    for (std::size_t i = 0; i < n; ++i) {
        put(&m.vertices[i * 3], 12);
        if (m.colors) put(&(*m.colors)[i * 3], 3);
    }
    for (std::size_t i = 0; i < f; ++i) {
        const std::uint8_t three = 3, six = 6;
        put(&three, 1);
        put(&m.faces->vertex_indices[i * 3], 12);
        put(&six, 1);
        put(&m.faces->texcoord[i * 6], 24);
        put(&m.faces->texnumber[i], 4);
    }
    return out;
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream o(p, std::ios::binary);
    o.write(bytes.data(), std::streamsize(bytes.size()));
}

inline void write_image(const std::filesystem::path& p, const QColor& colour, const char* format = nullptr,
                        int size = 16) {
    std::filesystem::create_directories(p.parent_path());
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(colour);
    img.save(QString::fromStdString(p.string()), format, 100);
}

inline JsonPtr json(const std::string& text) { return parse_json(text, "test"); }

// The panel records of a project document, by index.
inline JsonPtr panel_at(const JsonPtr& project, rapidjson::SizeType i) {
    return json_alias(project, &(*member(project, "panels"))[i]);
}

}  // namespace heliodex::test3d
