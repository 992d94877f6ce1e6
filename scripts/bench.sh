#!/usr/bin/env bash
# Compares the speed of two commits side by side: builds orvane_bench at both
# (default: the merge base with main, and the work tree), then runs every
# fixture ROM through each in turn for several rounds, alternating which goes
# first, and prints the median ratio (new fps / old fps) per ROM and over all.
#
#   bash scripts/bench.sh [old-commit] [--rounds=N] [--frames=N] [--jobs=N] [--game]
#
# A ratio of 2.00 means the work tree runs twice as fast. Both builds take the
# work tree's bench sources, so a commit that predates the bench is measured
# with the same program.
#
# --game measures the full game loop instead: the game build (the one that
# plays any cartridge) runs each ROM headless (SDL_VIDEODRIVER=offscreen)
# with the OpenGL output in its default window, frame pacing and audio off,
# and the frames per second come from its exit log line ("frame service:
# ... fps=").
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

OLD=""
ROUNDS=5
FRAMES=600
JOBS="$(nproc 2>/dev/null || echo 2)"
GAME=0
for arg in "$@"; do
  case "$arg" in
    --rounds=*) ROUNDS="${arg#--rounds=}" ;;
    --frames=*) FRAMES="${arg#--frames=}" ;;
    --jobs=*) JOBS="${arg#--jobs=}" ;;
    --game) GAME=1 ;;
    -*) echo "bench: unknown option $arg" >&2; exit 2 ;;
    *) OLD="$arg" ;;
  esac
done
[[ "$ROUNDS" =~ ^[1-9][0-9]*$ ]] || { echo "bench: --rounds takes a positive number" >&2; exit 2; }
[[ "$FRAMES" =~ ^[1-9][0-9]*$ ]] || { echo "bench: --frames takes a positive number" >&2; exit 2; }
if [ -z "$OLD" ]; then
  OLD="$(git merge-base HEAD main)"
fi
OLD="$(git rev-parse --verify "$OLD^{commit}")"

WORK="$ROOT/build-bench"
TMP="$(mktemp -d)"
cleanup() {
  git worktree remove --force "$TMP/old" >/dev/null 2>&1 || true
  rm -rf "$TMP"
}
trap cleanup EXIT

# The program a game-loop run starts: the build that plays any cartridge
# where the tree has one.
game_target() {  # source-dir
  if grep -q "orvane_game_no_identity" "$1/src/host/CMakeLists.txt"; then
    echo orvane_game_no_identity
  else
    echo orvane_game
  fi
}

build_bench() {  # source-dir build-dir
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_WERROR=OFF >/dev/null
  if [ "$GAME" = 1 ]; then
    cmake --build "$2" -j "$JOBS" --target "$(game_target "$1")" orvane_test_roms >/dev/null
  else
    cmake --build "$2" -j "$JOBS" --target orvane_bench orvane_test_roms >/dev/null
  fi
}

echo "bench: building the work tree"
build_bench "$ROOT" "$WORK"

echo "bench: building $OLD"
git worktree add --detach "$TMP/old" "$OLD" >/dev/null 2>&1
ln -s "$ROOT/.deps" "$TMP/old/.deps"
rm -rf "$TMP/old/tests/bench"
cp -r "$ROOT/tests/bench" "$TMP/old/tests/bench"
if ! grep -q "orvane_bench" "$TMP/old/tests/CMakeLists.txt"; then
  sed -n '/^# The speed bench/,$p' "$ROOT/tests/CMakeLists.txt" >> "$TMP/old/tests/CMakeLists.txt"
fi
build_bench "$TMP/old" "$TMP/old-build"

NEW_BIN="$WORK/orvane_bench"
OLD_BIN="$TMP/old-build/orvane_bench"
RESULTS="$TMP/results"
: > "$RESULTS"
fps() {  # binary rom
  "$1" --rom="$2" --frames="$FRAMES" | sed -n 's/.* \([0-9.]*\) fps.*/\1/p'
}
if [ "$GAME" = 1 ]; then
  NEW_BIN="$WORK/$(game_target "$ROOT")"
  OLD_BIN="$TMP/old-build/$(game_target "$TMP/old")"
  # Each run gets a folder of its own: the game writes its settings and
  # saves next to where it runs.
  fps() {  # binary rom
    local run
    run="$(mktemp -d "$TMP/run.XXXXXX")"
    printf '[General]\nDisableFrameDelay = 1\n[Graphics]\nOutputMethod = OpenGL\nNewRenderer = 1\n[Sound]\nEnableAudio = 0\n' \
      > "$run/config.ini"
    (cd "$run" && env SDL_VIDEODRIVER=offscreen SDL_AUDIO_DRIVER=dummy DISPLAY= WAYLAND_DISPLAY= \
      ORVANE_RUNAHEAD= ORVANE_REWIND=0 ORVANE_MSU1= ORVANE_RUN_FRAMES="$FRAMES" \
      "$1" --no-launcher --config "$run/config.ini" "$2" 2>&1 >/dev/null) |
      sed -n 's/.*frame service:.* fps=\([0-9.]*\).*/\1/p'
    rm -rf "$run"
  }
fi
for round in $(seq 1 "$ROUNDS"); do
  for rom in "$WORK"/roms/*.sfc; do
    if (( round % 2 )); then
      new="$(fps "$NEW_BIN" "$rom")"; old="$(fps "$OLD_BIN" "$rom")"
    else
      old="$(fps "$OLD_BIN" "$rom")"; new="$(fps "$NEW_BIN" "$rom")"
    fi
    echo "$(basename "$rom" .sfc) $old $new" >> "$RESULTS"
  done
  echo "bench: round $round of $ROUNDS done"
done

python3 - "$RESULTS" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    fields = line.split()
    if len(fields) != 3:
        print(f"bench: no figure for {fields[0]} in one round", file=sys.stderr)
        continue
    name, old, new = fields
    rows.setdefault(name, []).append((float(old), float(new)))
medians = []
print(f"{'ROM':<22} {'old fps':>10} {'new fps':>10} {'ratio':>7}")
for name, runs in sorted(rows.items()):
    ratio = statistics.median(n / o for o, n in runs if o > 0)
    medians.append(ratio)
    print(f"{name:<22} {statistics.median(o for o, _ in runs):>10.1f} "
          f"{statistics.median(n for _, n in runs):>10.1f} {ratio:>7.2f}")
print(f"{'median over the ROMs':<44} {statistics.median(medians):>7.2f}")
PY
