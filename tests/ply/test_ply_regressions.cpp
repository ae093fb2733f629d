// Inputs that once broke the PLY reader.
#include "ply_fixture.h"

#include <string>

using namespace heliodex;

namespace {

using PlyRegression = heliodex::test::PlyTest;

}  // namespace
