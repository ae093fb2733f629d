// The JSON documents of a sample package: manifest, project and report.
#pragma once

#include "sample_farm.h"

#include <string>

namespace heliodex::tools::sample {

// The project document; `embed_report` puts the report document into its
// `report` member.
std::string project_json(const Farm& f, bool embed_report);
std::string manifest_json(const Farm& f);
std::string report_json(const Farm& f);

}  // namespace heliodex::tools::sample
