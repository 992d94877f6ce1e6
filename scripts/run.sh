#!/usr/bin/env bash
# Sets up, builds and runs the program. Arguments go to the program.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
source "$ROOT/scripts/trees.sh"

bash scripts/setup.sh
configure_build
# Only what the game needs to run: the game build (with the launcher's
# pictures and fonts, which it depends on), the shader presets beside it and
# the demo cartridge. scripts/test.sh builds everything else.
cmake --build build -j "$JOBS" --target orvane_game orvane_shader_assets orvane_demo_rom
# By default the game build opens its launcher on the repository's own demo
# cartridge, the dump this build was made for.
if [ $# -eq 0 ]; then
  set -- --launcher "$ROOT/build/roms/lorom_ppu_hdma.sfc"
fi
exec "$ROOT/build/orvane_game" "$@"
