#!/usr/bin/env bash
# Sets up, builds and runs the program. Arguments go to the program.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
JOBS="$(nproc 2>/dev/null || echo 2)"

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
# The game build plays the repository's own demo cartridge by default.
if [ $# -eq 0 ]; then
  set -- --no-launcher "$ROOT/build/roms/lorom_ppu_hdma.sfc"
fi
exec "$ROOT/build/orvane_game" "$@"
