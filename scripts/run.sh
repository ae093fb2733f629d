#!/usr/bin/env bash
# Installs what is missing, builds, writes the demo packages into samples/
# when they are missing, and starts the viewer with the newer demo
# inspection open. Arguments are passed to the viewer instead (a package to
# open, --help, --version).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" -DHELIODEX_BUILD_TESTS=OFF -DHELIODEX_BUILD_BENCH=OFF

samples="$root/samples"
mkdir -p "$samples"
# make_demo NAME OPTIONS...: writes samples/NAME when it is missing, under a
# temporary name first, so that an interrupted run leaves no half package.
make_demo() {
  local name="$1"
  shift
  [ -f "$samples/$name" ] && return 0
  "$root/build/tools/heliodex-make-sample" "$samples/.$name.part" "$@" >/dev/null
  mv "$samples/.$name.part" "$samples/$name"
}
if [ ! -f "$samples/zielona-dolina-2025.solpak" ] || [ ! -f "$samples/zielona-dolina-2026.solpak" ] ||
   [ ! -f "$samples/wielkie-pola-20000.solpak" ]; then
  echo "Writing the demo packages into samples/ ..."
  started=$SECONDS
  # Two inspections of one farm a year apart (new, mended and lasting
  # defects for the comparison) and a large farm without images.
  make_demo zielona-dolina-2025.solpak --date 2025-06-12 &
  first=$!
  make_demo zielona-dolina-2026.solpak --date 2026-06-16 --follow-up &
  second=$!
  make_demo wielkie-pola-20000.solpak --site "Farma PV Wielkie Pola" --date 2026-07-02 --seed 11 \
    --tables 200 --cols 50 --no-images
  wait "$first"
  wait "$second"
  echo "Demo packages written in $((SECONDS - started)) s."
fi

if (($#)); then
  exec "$root/build/app/heliodex" "$@"
fi
exec "$root/build/app/heliodex" "$samples/zielona-dolina-2026.solpak"
