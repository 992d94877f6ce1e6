#!/usr/bin/env bash
# Sets up, builds and runs the program. Arguments go to the program.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
JOBS="$(nproc 2>/dev/null || echo 2)"

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
# By default the game build opens its launcher on the repository's own demo
# cartridge, the dump this build was made for.
if [ $# -eq 0 ]; then
  set -- --launcher "$ROOT/build/roms/lorom_ppu_hdma.sfc"
fi
exec "$ROOT/build/orvane_game" "$@"
