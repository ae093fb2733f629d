// Reader of the photogrammetric PLY models of a package: a textured mesh
// (binary little-endian) or a point cloud (binary or ASCII).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace heliodex {

class PlyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The face records of a mesh, held as whole columns of the 42-byte layout.
struct PlyFaces {
    std::vector<std::uint8_t> vertex_count;     // F, always 3 once accepted
    std::vector<std::uint32_t> vertex_indices;  // F × 3
    std::vector<std::uint8_t> texcoord_count;   // F, always 6 once accepted
    std::vector<float> texcoord;                // F × 6: u, v per corner
    std::vector<std::int32_t> texnumber;        // F
    std::size_t size() const { return texnumber.size(); }
};

struct PlyModel {
    std::vector<float> vertices;                       // N × 3 (x, y, z)
    std::optional<std::vector<std::uint8_t>> colors;   // N × 3 (r, g, b)
    std::optional<PlyFaces> faces;
    std::vector<std::string> texture_files;
    std::string header;
    std::string kind;  // "mesh" or "point_cloud"
    std::size_t vertex_count() const { return vertices.size() / 3; }
};

// Reads the file; fails with PlyError carrying the Polish description.
PlyModel _read_textured_ply(const std::filesystem::path& path);

}  // namespace heliodex
