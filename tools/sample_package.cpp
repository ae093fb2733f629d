#include "sample_package.h"
// Filled in by the sample generator.
namespace heliodex::tools {
std::string sample_project_json(const SampleOptions&) { return "{}"; }
void write_sample_package(const std::filesystem::path&, const SampleOptions&) {}
}  // namespace heliodex::tools
