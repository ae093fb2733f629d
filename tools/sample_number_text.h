// Numbers of the sample farm as its documents and images write them.
#pragma once

#include <string>

namespace heliodex::tools::sample {

// Rounded to one decimal.
double round1(double v);
// Polish number text: one decimal, comma as the decimal separator.
std::string pl1(double v);
// One decimal with a dot, for the texts drawn into images.
std::string dot1(double v);

}  // namespace heliodex::tools::sample
