// The textured 3D model of a sample farm: ground, modules and posts.
#pragma once

#include "sample_farm.h"

#include <string>

namespace heliodex::tools::sample {

struct Model {
    std::string ply;
    std::string ground_jpg, module_jpg;
};

Model build_model(const Farm& f);

}  // namespace heliodex::tools::sample
