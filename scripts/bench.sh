#!/usr/bin/env bash
# Builds the benchmark programs in release mode and runs every one of them
# (every program named *_bench below build/bench) under a virtual X server,
# then prints one table: workload, size, CPU time with the wall-clock time
# beside it, its reference measured in the same run, their ratio, and the
# target with "ok" or "MISSED" (bench/references.txt; BENCH_TIME=wall
# compares wall-clock times instead). Not part of the test run; it takes a
# while.
# The raw results stay in build/bench-results/. BENCH_ARGS passes options to
# every program (for instance --benchmark_repetitions=5).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHELIODEX_BUILD_BENCH=ON >/dev/null
mapfile -t targets < <(cmake --build "$build" --target help | sed -n 's/^\.\.\. \([A-Za-z0-9_]*_bench\)\b.*/\1/p')
if ((${#targets[@]} == 0)); then
  echo "bench: no benchmark programs in the build" >&2
  exit 1
fi
cmake --build "$build" -j2 --target "${targets[@]}"

results="$build/bench-results"
rm -rf "$results"
export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
xvfb-run -a -s "-screen 0 1920x1200x24" python3 "$root/scripts/bench_table.py" "$build" "$results" | tee "$results.txt"
echo "(table also in ${results#$root/}.txt)"
