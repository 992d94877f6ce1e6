#!/usr/bin/env bash
# Checks that two game builds behave alike: runs every fixture ROM through
# each build for a number of frames, headless, with the state trace
# (ORVANE_STATE_TRACE), the work-RAM trace (ORVANE_WRAM_TRACE_FILE) and the
# frame dump (pictures and work-RAM CRCs), and compares the lists.
#
#   bash scripts/trace_compare.sh record <game-binary> <out-dir> [options]
#   bash scripts/trace_compare.sh compare <dir-a> <dir-b>
#   bash scripts/trace_compare.sh <old-game-binary> <new-game-binary> [options]
#
# Options: --frames=N (1200), --renderer=new|old (new), --jobs=N (3 ROMs at
# a time).
#
# record writes, per ROM, <rom>.state (the state trace), <rom>.wram (the
# work-RAM trace) and <rom>.frames (one line per dumped frame: frame number,
# CRC-32 of the picture, CRC-32 of work RAM). compare prints the first
# difference per ROM and exits 1 when any list differs. The third form
# records both builds into a temporary folder and compares them.
#
# The ROMs are build/roms/*.sfc of the work tree (ORVANE_ROMS overrides the
# folder). --renderer=old draws with the per-pixel renderer (NewRenderer = 0).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ROMS="${ORVANE_ROMS:-$ROOT/build/roms}"
FRAMES=1200
RENDERER=new
JOBS=3

usage() {
  sed -n '2,22p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

options() {
  for arg in "$@"; do
    case "$arg" in
      --frames=*) FRAMES="${arg#--frames=}" ;;
      --renderer=new) RENDERER=new ;;
      --renderer=old) RENDERER=old ;;
      --jobs=*) JOBS="${arg#--jobs=}" ;;
      *) echo "trace_compare: unknown option $arg" >&2; exit 2 ;;
    esac
  done
  [[ "$FRAMES" =~ ^[1-9][0-9]*$ ]] || { echo "trace_compare: --frames takes a positive number" >&2; exit 2; }
  [[ "$JOBS" =~ ^[1-9][0-9]*$ ]] || { echo "trace_compare: --jobs takes a positive number" >&2; exit 2; }
}

record_rom() {  # binary rom out-dir
  local bin="$1" rom="$2" out="$3" name run
  name="$(basename "$rom" .sfc)"
  run="$(mktemp -d)"
  cp "$bin" "$run/game"
  printf '[General]\nDisableFrameDelay = 1\n[Graphics]\nNewRenderer = %s\n[Sound]\nEnableAudio = 0\n' \
    "$([ "$RENDERER" = new ] && echo 1 || echo 0)" > "$run/config.ini"
  (
    cd "$run"
    env SDL_VIDEODRIVER=offscreen SDL_AUDIO_DRIVER=dummy DISPLAY= WAYLAND_DISPLAY= \
      SNES_MULTITAP= ORVANE_RUNAHEAD= ORVANE_REWIND=0 ORVANE_MSU1= ORVANE_DSP_SHADOW= \
      ORVANE_RUN_FRAMES="$FRAMES" ORVANE_STATE_TRACE="$run/state.csv" \
      ORVANE_WRAM_TRACE_FILE="$run/wram.jsonl" ORVANE_FRAMEDUMP_PIXELS=1 \
      ./game --no-launcher --config "$run/config.ini" --framedump "$run/frames" "$rom" \
      > "$run/stdout" 2> "$run/stderr" || echo "exit $?" > "$run/exit"
  )
  cp "$run/state.csv" "$out/$name.state" 2>/dev/null || : > "$out/$name.state"
  cp "$run/wram.jsonl" "$out/$name.wram" 2>/dev/null || : > "$out/$name.wram"
  [ -f "$run/exit" ] && cat "$run/exit" >> "$out/$name.state"
  python3 - "$run/frames" > "$out/$name.frames" <<'PY'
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
  rm -rf "$run"
}

record() {  # binary out-dir
  local bin out
  bin="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
  out="$2"
  [ -x "$bin" ] || { echo "trace_compare: $1 is not a program" >&2; exit 2; }
  mkdir -p "$out"
  out="$(cd "$out" && pwd)"
  local running=0
  for rom in "$ROMS"/*.sfc; do
    if [ "$running" -ge "$JOBS" ]; then
      wait -n
      running=$((running - 1))
    fi
    (
      record_rom "$bin" "$rom" "$out"
      echo "trace_compare: $(basename "$rom" .sfc) recorded ($(wc -l < "$out/$(basename "$rom" .sfc).frames") frames)"
    ) &
    running=$((running + 1))
  done
  wait
}

compare() {  # dir-a dir-b
  local a="$1" b="$2" bad=0 count=0
  for f in "$a"/*.state "$a"/*.wram "$a"/*.frames; do
    local name
    name="$(basename "$f")"
    count=$((count + 1))
    if [ ! -f "$b/$name" ]; then
      echo "trace_compare: $name missing in $b"
      bad=1
    elif ! cmp -s "$f" "$b/$name"; then
      echo "trace_compare: $name differs:"
      diff "$f" "$b/$name" | head -4
      bad=1
    fi
  done
  if [ "$bad" = 0 ]; then
    echo "trace_compare: $count lists identical"
  fi
  return "$bad"
}

case "${1:-}" in
  record)
    [ $# -ge 3 ] || usage
    bin="$2" out="$3"
    shift 3
    options "$@"
    record "$bin" "$out"
    ;;
  compare)
    [ $# -eq 3 ] || usage
    compare "$2" "$3"
    ;;
  ""|-h|--help) usage ;;
  *)
    [ $# -ge 2 ] || usage
    old="$1" new="$2"
    shift 2
    options "$@"
    TMP="$(mktemp -d)"
    trap 'rm -rf "$TMP"' EXIT
    record "$old" "$TMP/old"
    record "$new" "$TMP/new"
    compare "$TMP/old" "$TMP/new"
    ;;
esac
