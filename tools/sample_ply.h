// A textured triangle mesh written as the binary PLY file the exporter
// writes: vertices with colours, faces of three vertex indices, six texture
// coordinates and a texture number.
#pragma once

#include "sample_farm.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace heliodex::tools::sample {

class MeshBuilder {
public:
    struct Uv {
        float u, v;
    };
    uint32_t vertex(const Vec3& p, int r, int g, int b) {
        xyz_.push_back(static_cast<float>(p.x));
        xyz_.push_back(static_cast<float>(p.y));
        xyz_.push_back(static_cast<float>(p.z));
        rgb_.push_back(static_cast<uint8_t>(std::clamp(r, 0, 255)));
        rgb_.push_back(static_cast<uint8_t>(std::clamp(g, 0, 255)));
        rgb_.push_back(static_cast<uint8_t>(std::clamp(b, 0, 255)));
        return static_cast<uint32_t>(xyz_.size() / 3 - 1);
    }
    void tri(uint32_t a, uint32_t b, uint32_t c, Uv ta, Uv tb, Uv tc, int32_t tex) {
        faces_.push_back({{a, b, c}, {ta.u, ta.v, tb.u, tb.v, tc.u, tc.v}, tex});
    }
    // A quad a-b-c-d, counter-clockwise seen from its front.
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, Uv ta, Uv tb, Uv tc, Uv td, int32_t tex) {
        tri(a, b, c, ta, tb, tc, tex);
        tri(a, c, d, ta, tc, td, tex);
    }
    size_t vertex_count() const { return xyz_.size() / 3; }
    size_t face_count() const { return faces_.size(); }

    // The binary PLY file of the mesh, naming `textures` (texture number 0
    // first) in its header.
    std::string ply(const std::vector<std::string>& textures) const;

private:
    struct Face {
        uint32_t v[3];
        float tc[6];
        int32_t tex;
    };
    std::vector<float> xyz_;
    std::vector<uint8_t> rgb_;
    std::vector<Face> faces_;
};

}  // namespace heliodex::tools::sample
