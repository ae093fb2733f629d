#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test under a
# virtual X server (the 3D view needs a real OpenGL context; Mesa's software
# renderer provides one). Then checks that the build without VTK compiles
# and passes the tests of the 3D view and the main window.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" -DHELIODEX_BUILD_TESTS=ON -DHELIODEX_BUILD_BENCH=ON
bash "$root/scripts/check-deb.sh"  # the .deb of that build, checked with dpkg-deb

novtk="$root/build-novtk"
cmake -S "$root" -B "$novtk" -DCMAKE_BUILD_TYPE=Release -DHELIODEX_WITH_VTK=OFF -DHELIODEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$novtk" -j2 --target model3d_rules_test app_test

export QT_QPA_PLATFORM=xcb
export LIBGL_ALWAYS_SOFTWARE=1
xvfb-run -a -s "-screen 0 1920x1200x24" \
  ctest --test-dir "$novtk" -R "^(model3d_rules_test|app_test)$" --output-on-failure
xvfb-run -a -s "-screen 0 1920x1200x24" \
  ctest --test-dir "$root/build" --output-on-failure -j2
