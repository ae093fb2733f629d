#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, runs
# clang-tidy over the changed files (scripts/tidy.sh), and runs every test
# under a virtual X server (the 3D view needs a real OpenGL context; Mesa's
# software renderer provides one). Then checks that the build without VTK
# compiles and passes the tests of the 3D view and the main window.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" -DHELIODEX_BUILD_TESTS=ON -DHELIODEX_BUILD_BENCH=ON -DHELIODEX_WERROR=ON
bash "$root/scripts/tidy.sh" "$root/build"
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

# The package layer, the PLY reader, the library with the comparison and the
# hostile-package corpus again, under AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the run.
san="$root/build-sanitize"
cmake -S "$root" -B "$san" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHELIODEX_SANITIZE=ON -DHELIODEX_WITH_VTK=OFF \
  -DHELIODEX_BUILD_BENCH=OFF >/dev/null
san_tests="package_test ply_reader_test library_test hostile_package_test"
cmake --build "$san" -j2 --target $san_tests
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizer/ubsan.supp" \
xvfb-run -a -s "-screen 0 1920x1200x24" \
  ctest --test-dir "$san" -R "^(${san_tests// /|})$" --output-on-failure
