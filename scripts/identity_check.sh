#!/usr/bin/env bash
# Records what every fixture ROM does over N frames, so that two builds can be
# compared byte for byte (speed work must not change any of it):
#   <rom>.compositor / <rom>.pixelwise  orvane_bench --digest with each renderer
#                                       (per-frame CRCs of picture, work RAM,
#                                       sound RAM)
#   <rom>.state                         the game's ORVANE_STATE_TRACE
#   <rom>.wram                          the game's ORVANE_WRAM_TRACE_FILE
#   <rom>.framedump                     per dumped frame: its number, the CRC-32
#                                       of its picture and of work RAM
# The game is orvane_game_no_identity, headless, without frame pacing.
#
#   bash scripts/identity_check.sh <build-dir> <out-dir> [--frames=N] [--jobs=N] [--compare=<other-out-dir>]
#
# With --compare the new records are checked against an earlier run's; the
# script fails when any file differs.
set -euo pipefail

BUILD=""
OUT=""
FRAMES=1200
JOBS=3
COMPARE=""
for arg in "$@"; do
  case "$arg" in
    --frames=*) FRAMES="${arg#--frames=}" ;;
    --jobs=*) JOBS="${arg#--jobs=}" ;;
    --compare=*) COMPARE="${arg#--compare=}" ;;
    -*) echo "identity: unknown option $arg" >&2; exit 2 ;;
    *) if [ -z "$BUILD" ]; then BUILD="$arg"; elif [ -z "$OUT" ]; then OUT="$arg"; else
         echo "identity: too many arguments" >&2; exit 2; fi ;;
  esac
done
if [ -z "$BUILD" ] || [ -z "$OUT" ]; then
  echo "usage: identity_check.sh <build-dir> <out-dir> [--frames=N] [--jobs=N] [--compare=<dir>]" >&2
  exit 2
fi
[[ "$FRAMES" =~ ^[1-9][0-9]*$ ]] || { echo "identity: --frames takes a positive number" >&2; exit 2; }
[[ "$JOBS" =~ ^[1-9][0-9]*$ ]] || { echo "identity: --jobs takes a positive number" >&2; exit 2; }
BUILD="$(cd "$BUILD" && pwd)"
BENCH="$BUILD/orvane_bench"
GAME="$BUILD/orvane_game_no_identity"
for bin in "$BENCH" "$GAME"; do
  [ -x "$bin" ] || { echo "identity: $bin is missing (build it first)" >&2; exit 2; }
done
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT

record_one() {  # rom
  local rom="$1" name work
  name="$(basename "$rom" .sfc)"
  # the game adds to an existing work-RAM trace: start every record afresh
  rm -f "$OUT/$name".*
  "$BENCH" --digest --frames="$FRAMES" --rom="$rom" | sed 's/^[^ ]* //' > "$OUT/$name.compositor"
  "$BENCH" --digest --pixelwise --frames="$FRAMES" --rom="$rom" | sed 's/^[^ ]* //' > "$OUT/$name.pixelwise"
  work="$TMP/$name"
  mkdir -p "$work"
  printf '[General]\nDisableFrameDelay = 1\n' > "$work/config.ini"
  (cd "$work" && env SDL_VIDEODRIVER=offscreen SDL_AUDIO_DRIVER=dummy DISPLAY= WAYLAND_DISPLAY= \
      SNES_MULTITAP= ORVANE_RUNAHEAD= ORVANE_REWIND=0 ORVANE_MSU1= ORVANE_DSP_SHADOW= \
      ORVANE_RUN_FRAMES="$FRAMES" ORVANE_STATE_TRACE="$OUT/$name.state" \
      ORVANE_WRAM_TRACE_FILE="$OUT/$name.wram" ORVANE_FRAMEDUMP_PIXELS=1 \
      "$GAME" --no-launcher --config "$work/config.ini" --framedump "$work/frames" "$rom" \
      > "$work/out.txt" 2>&1) || { echo "identity: $name: the game failed" >&2; tail -5 "$work/out.txt" >&2; }
  python3 - "$work/frames" > "$OUT/$name.framedump" <<'PY'
import json, os, sys, zlib
folder = sys.argv[1]
names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
for n in names:
    if not n.endswith(".json") or "_ppu" in n:
        continue
    stem = n[:-5]
    wram = json.load(open(os.path.join(folder, n)))["crc32_wram"]
    bmp = os.path.join(folder, stem + ".bmp")
    pic = "%08x" % zlib.crc32(open(bmp, "rb").read()) if os.path.exists(bmp) else "none"
    print(stem.split("_")[1], pic, wram)
PY
  rm -rf "$work"
  echo "identity: $name recorded"
}
export -f record_one
export BENCH GAME FRAMES OUT TMP

ls "$BUILD"/roms/*.sfc | xargs -P "$JOBS" -I{} bash -c 'record_one "$1"' _ {}

if [ -n "$COMPARE" ]; then
  if diff -rq "$COMPARE" "$OUT"; then
    echo "identity: every record is identical"
  else
    echo "identity: records differ" >&2
    exit 1
  fi
fi
