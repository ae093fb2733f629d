// Generated scenes for the 3D view's benchmarks and snapshot: a textured
// terrain mesh written as a PLY file with its texture, and a project
// document with panels lying on it.
#pragma once

#include "json.h"
#include "ply_reader.h"

#include <filesystem>

namespace heliodex::bench3d {

// A grid mesh of about `faces` triangles over 0..100 x 0..60 with gentle
// relief, texture 0 named "terrain.png" (written beside the model).
// Returns the path of the PLY file.
std::filesystem::path write_terrain(const std::filesystem::path& folder, std::size_t faces);

// Height of the terrain at (x, y).
double terrain_height(double x, double y);

// A project document with `count` panels in rows of tables over the
// terrain, every fourth one defective, priorities P0..P4 in turn.
JsonPtr panel_project(std::size_t count);

}  // namespace heliodex::bench3d
