#!/usr/bin/env bash
# Starts many copies of the game build at once in one folder, round after
# round, as a player who double-clicks many times: every copy must end with
# status 0, every file they all replace (the mod choices in state.toml, the
# battery save and its previous copy, the autosaves) must be whole (as large
# as one copy alone leaves it; state.toml byte for byte), and no temporary
# file may be left. Not run by CI (it takes a minute or two and wants an
# idle machine); run it after a change to how files are replaced.
#
#   scripts/games_at_once.sh [copies (20)] [rounds (10)]
#
# Uses build/ (the test programs and ROMs must be built: cmake --build build
# --target orvane_game_tone_identity orvane_game_no_identity orvane_test_roms).
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
COPIES="${1:-20}"
ROUNDS="${2:-10}"
BUILD="$ROOT/build"
for program in orvane_game_tone_identity orvane_game_no_identity roms/lorom_apu_tone.sfc roms/lorom_nmisram.sfc; do
  [ -e "$BUILD/$program" ] || { echo "missing $BUILD/$program: build it first" >&2; exit 2; }
done

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cp "$BUILD/orvane_game_tone_identity" "$BUILD/orvane_game_no_identity" "$WORK/"
mkdir -p "$WORK/assets" && cp -r "$BUILD/assets/fonts" "$BUILD/assets/img" "$WORK/assets/"
printf '[General]\nAutosave = 1\n' >"$WORK/config.ini"

export SDL_VIDEODRIVER=offscreen SDL_AUDIO_DRIVER=dummy DISPLAY= WAYLAND_DISPLAY= SNES_MULTITAP= \
  ORVANE_RUNAHEAD= ORVANE_RUN_FRAMES=30 ORVANE_REWIND=0 ORVANE_FILE_STEP_KILL= ORVANE_MSU1= ORVANE_DSP_SHADOW=

# Copy i: the mods game on the tone cartridge (even i), the battery game
# (odd i).
run_copy() {
  if [ $(($1 % 2)) -eq 0 ]; then
    ./orvane_game_tone_identity --no-launcher "$BUILD/roms/lorom_apu_tone.sfc"
  else
    ./orvane_game_no_identity --no-launcher "$BUILD/roms/lorom_nmisram.sfc"
  fi
}

cd "$WORK"
for i in 0 1 0 1; do
  run_copy "$i" >/dev/null 2>"$WORK/solo.err" || { echo "a copy alone failed:" >&2; cat "$WORK/solo.err" >&2; exit 1; }
done
FILES=(mods/preloaded/state.toml saves/save.srm saves/save.srm.bak)
for autosave in saves/autosave-*.sav; do FILES+=("$autosave"); done
declare -A SIZE
for f in "${FILES[@]}"; do
  [ -f "$f" ] || { echo "a copy alone left no $f" >&2; exit 1; }
  SIZE[$f]=$(stat -c %s "$f")
done
cp mods/preloaded/state.toml "$WORK/state.reference"

failures=0
for round in $(seq 1 "$ROUNDS"); do
  pids=()
  for i in $(seq 0 $((COPIES - 1))); do
    run_copy "$i" >/dev/null 2>"$WORK/copy-$i.err" &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "round $round: copy $i ended with status $?:" >&2
      cat "$WORK/copy-$i.err" >&2
      failures=$((failures + 1))
    elif grep -q -e 'cannot publish' -e 'Unable to' -e 'plan rejected' "$WORK/copy-$i.err"; then
      echo "round $round: copy $i failed to write:" >&2
      cat "$WORK/copy-$i.err" >&2
      failures=$((failures + 1))
    fi
  done
  for f in "${FILES[@]}"; do
    size=$(stat -c %s "$f" 2>/dev/null || echo missing)
    if [ "$size" != "${SIZE[$f]}" ]; then
      echo "round $round: $f is $size bytes, one copy alone leaves ${SIZE[$f]}" >&2
      failures=$((failures + 1))
    fi
  done
  if ! cmp -s mods/preloaded/state.toml "$WORK/state.reference"; then
    echo "round $round: state.toml differs from what one copy alone writes" >&2
    failures=$((failures + 1))
  fi
  left=$(find . -name '*.tmp*' | sort)
  if [ -n "$left" ]; then
    echo "round $round: temporary files left:" >&2
    echo "$left" >&2
    failures=$((failures + 1))
  fi
  echo "round $round: $COPIES copies done"
done
if [ "$failures" -ne 0 ]; then
  echo "FAILED: $failures problem(s) in $ROUNDS rounds of $COPIES copies" >&2
  exit 1
fi
echo "OK: $ROUNDS rounds of $COPIES copies at once, every copy ran, every file whole, no temporary file left"
