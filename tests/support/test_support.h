#pragma once

#include <QString>

namespace heliodex::test {

// The temporary home folder of this test program.
QString home_dir();

}  // namespace heliodex::test
