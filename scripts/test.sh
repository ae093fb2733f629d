#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, runs
# clang-tidy over the changed files (scripts/tidy.sh), and runs every test
# under a virtual X server (the 3D view needs a real OpenGL context; Mesa's
# software renderer provides one). Then builds without VTK and with the
# sanitizers, and runs the tests of the lower layers, the hostile packages,
# the main window and the 3D view's rules there.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Each step's wall time, so that a slow CI run shows where its time went.
start=$SECONDS
last=$SECONDS
lap() {
  echo "test.sh: $1 took $((SECONDS - last)) s (in all $((SECONDS - start)) s)"
  last=$SECONDS
}
bash "$root/scripts/install-deps.sh"
lap "installing"
bash "$root/scripts/build.sh" -DHELIODEX_BUILD_TESTS=ON -DHELIODEX_BUILD_BENCH=ON -DHELIODEX_WERROR=ON
lap "the build"
bash "$root/scripts/tidy.sh" "$root/build"
lap "clang-tidy"
bash "$root/scripts/check-deb.sh"  # the .deb of that build, checked with dpkg-deb
lap "the .deb check"

export QT_QPA_PLATFORM=xcb
export LIBGL_ALWAYS_SOFTWARE=1
xvfb-run -a -s "-screen 0 1920x1200x24" \
  ctest --test-dir "$root/build" --output-on-failure -j2
lap "the tests"

# One more build, without VTK and with AddressSanitizer and
# UndefinedBehaviorSanitizer: the package layer, the PLY reader, the library
# with the comparison, the hostile-package corpus, the main window and the
# 3D view's rules. It checks at once that the program builds and works
# without 3D support and that none of them reads out of bounds, leaks or
# overflows; any report fails the run.
san="$root/build-sanitize"
cmake -S "$root" -B "$san" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHELIODEX_SANITIZE=ON -DHELIODEX_WITH_VTK=OFF \
  -DHELIODEX_BUILD_BENCH=OFF -DHELIODEX_WERROR=ON >/dev/null
san_tests="package_test ply_reader_test library_test hostile_package_test app_test model3d_rules_test"
cmake --build "$san" -j2 --target $san_tests
lap "the sanitizer build"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizer/ubsan.supp" \
xvfb-run -a -s "-screen 0 1920x1200x24" \
  ctest --test-dir "$san" -R "^(${san_tests// /|})$" --output-on-failure -j2
lap "the sanitizer tests"
