#!/usr/bin/env bash
# Builds the mod runtime's fuzz targets (ZIP reader, raw DEFLATE, manifest
# reader) with clang's libFuzzer, AddressSanitizer and UndefinedBehavior-
# Sanitizer, and runs each for a bounded time on one core. They are built in
# the fuzz tree build-fuzz/ (scripts/trees.sh), as scripts/fuzz.sh's are.
# Seeds come from tests/fuzz/seeds and from archives and streams made here
# by zip and python.
# Usage: scripts/fuzz_mods.sh [seconds per target, default 60] [libFuzzer flags...]
# FUZZ_MODS_TARGETS picks targets (default "inflate zip_reader manifest").
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_EACH="${1:-60}"
EXTRA_FLAGS=("${@:2}")
BUILD="$ROOT/build-fuzz"
WORK="$BUILD/fuzz-mods"
source "$ROOT/scripts/trees.sh"

bash "$ROOT/scripts/setup.sh"
configure_fuzz
cmake --build "$BUILD" -j "$JOBS" --target "${FUZZ_MODS_PROGRAMS[@]}" -- -k 0

# Seeds.
rm -rf "$WORK"
mkdir -p "$WORK/src/sub/deeper" "$WORK/seeds/zip" "$WORK/seeds/inflate" "$WORK/seeds/manifest"
cp "$ROOT"/tests/fuzz/seeds/mods_manifest/*.toml "$WORK/seeds/manifest/"
cp "$ROOT/tests/fuzz/seeds/mods_manifest/base.toml" "$WORK/src/manifest.toml"
head -c 3000 /dev/urandom >"$WORK/src/sub/random.bin"
printf 'hello hello hello hello\n' >"$WORK/src/sub/deeper/text.txt"
(cd "$WORK/src" && zip -q -r "$WORK/seeds/zip/r.zip" . && zip -q -r - . >"$WORK/seeds/zip/pipe.zip" &&
  zip -q -0 -r "$WORK/seeds/zip/stored.zip" .)
python3 - "$WORK/src" "$WORK/seeds" <<'PY'
import os, sys, zipfile, zlib, struct
src, seeds = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(os.path.join(seeds, "zip", "py.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    for base, _, files in os.walk(src):
        for f in files:
            full = os.path.join(base, f)
            z.write(full, os.path.relpath(full, src))
texts = [b"", b"a", b"abcabcabcabcabcabc" * 20, os.urandom(200), open(os.path.join(src, "manifest.toml"), "rb").read()]
n = 0
for data in texts:
    for level in (0, 1, 6, 9):
        for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FIXED, zlib.Z_HUFFMAN_ONLY):
            c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
            raw = c.compress(data) + c.flush()
            open(os.path.join(seeds, "inflate", "s%03d" % n), "wb").write(struct.pack("<I", len(data)) + raw)
            n += 1
PY

status=0
for target in ${FUZZ_MODS_TARGETS:-inflate zip_reader manifest}; do
  case "$target" in
    inflate) seeds="$WORK/seeds/inflate" ;;
    zip_reader) seeds="$WORK/seeds/zip" ;;
    manifest) seeds="$WORK/seeds/manifest" ;;
  esac
  corpus="$WORK/corpus-$target"
  mkdir -p "$corpus"
  echo "fuzz_mods: $target for ${SECONDS_EACH}s"
  if ! (cd "$WORK" && "$BUILD/fuzz_mods_$target" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 \
        -print_final_stats=1 "${EXTRA_FLAGS[@]}" "$corpus" "$seeds" >"$WORK/$target.log" 2>&1); then
    echo "fuzz_mods: $target FOUND A FAILURE (see $WORK/$target.log and the crash file in $WORK)"
    tail -n 40 "$WORK/$target.log"
    status=1
  else
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$WORK/$target.log" | sed "s/^/fuzz_mods: $target /"
  fi
done
exit $status
