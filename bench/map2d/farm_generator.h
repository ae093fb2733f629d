// A generated farm for the map benchmarks: tables of 2 rows x 14 columns laid
// out in a grid, slightly skewed outlines, mixed priorities, defects, service
// states and temperatures.
#pragma once

#include "json.h"

#include <string>

namespace heliodex::bench {

struct Farm {
    JsonDocPtr manifest;
    JsonDocPtr project;
    double width = 0;   // extent of the outlines in scene units
    double height = 0;
};

Farm make_farm(int panel_count, const std::string& map_path = {});

}  // namespace heliodex::bench
