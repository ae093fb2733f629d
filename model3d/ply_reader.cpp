#include "ply_reader.h"
namespace heliodex {
PlyModel _read_textured_ply(const std::filesystem::path&) { throw PlyError("not yet"); }
}  // namespace heliodex
