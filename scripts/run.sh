#!/usr/bin/env bash
# Installs what is missing, builds, and starts the viewer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" -DHELIODEX_BUILD_TESTS=OFF -DHELIODEX_BUILD_BENCH=OFF
exec "$root/build/app/heliodex" "$@"
