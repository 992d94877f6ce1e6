#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers that take the user's files (the
# save-state reader, the config.ini reader and writer, the keybinds.ini
# reader) with clang, AddressSanitizer and UBSan, and runs them.
#
#   scripts/fuzz.sh build              build the three targets into build-fuzz/
#   scripts/fuzz.sh run [seconds]      build, then run each target for the
#                                      given time (default 600), one after
#                                      the other, one job each
#   scripts/fuzz.sh run-one NAME [s]   build, then run one target
#                                      (state, config or keybinds)
#
# Not part of the unit tests. Findings are written to build-fuzz/findings/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="$ROOT/build-fuzz"
cd "$ROOT"

install_tools() {
  # clang and its runtime libraries (libFuzzer, the sanitizers) from Debian.
  if command -v clang >/dev/null 2>&1 && command -v clang++ >/dev/null 2>&1 &&
     ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    return
  fi
  local sudo=""
  if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
  $sudo apt-get update
  local version
  version="$(apt-cache search --names-only '^libclang-rt-[0-9]+-dev$' | sed -n 's/^libclang-rt-\([0-9]*\)-dev.*/\1/p' |
             sort -n | tail -1)"
  if [ -n "$version" ]; then
    $sudo apt-get install -y "clang-$version" "libclang-rt-$version-dev"
    for tool in clang clang++; do
      command -v "$tool" >/dev/null 2>&1 || $sudo ln -sf "/usr/bin/$tool-$version" "/usr/local/bin/$tool"
    done
  else
    $sudo apt-get install -y clang
  fi
}

# The SDL3 the project builds against (key names in the settings readers).
sdl_prefix() {
  if [ -f "$ROOT/.deps/prefix/include/SDL3/SDL.h" ]; then
    echo "$ROOT/.deps/prefix"
  else
    echo "scripts/fuzz.sh: SDL3 not found in .deps/prefix; run scripts/setup.sh first" >&2
    exit 1
  fi
}

build() {
  install_tools
  local sdl
  sdl="$(sdl_prefix)"
  mkdir -p "$OUT/obj"
  local cflags=(-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
                -fno-sanitize-recover=undefined -D_GNU_SOURCE -I"$ROOT/src" -I"$sdl/include")
  local link=(-fsanitize=fuzzer,address,undefined -pthread -lm)

  # The machine, the chips and the state reader.
  local state_srcs=()
  while IFS= read -r f; do state_srcs+=("$f"); done < <(find src/core src/chips -name '*.c' | sort)
  state_srcs+=(src/host/saves/savestate.c src/host/saves/chips_glue.c src/host/crash/host_log.c
               src/platform/posix/file_replace.c tests/fuzz/fuzz_state.c)
  local objs=()
  for f in "${state_srcs[@]}"; do
    local o="$OUT/obj/${f//\//_}.o"
    if [ ! -f "$o" ] || [ "$f" -nt "$o" ]; then
      clang -std=c11 "${cflags[@]}" -c "$f" -o "$o"
    fi
    objs+=("$o")
  done
  clang++ "${objs[@]}" "${link[@]}" -o "$OUT/fuzz_state"

  # The settings readers and the writer.
  local cfg_srcs=(src/host/config/config.cpp src/host/config/config_bindings.cpp src/host/config/config_writer.cpp
                  src/host/config/config_default.c src/host/config/config_text.c src/host/config/ini_lines.cpp
                  src/host/input/keybinds.cpp src/platform/posix/file_read.c src/platform/posix/file_replace.c)
  build_split "$OUT/fuzz_config" "$sdl" tests/fuzz/fuzz_config.cpp "${cfg_srcs[@]}"

  local kb_srcs=(src/host/input/keybinds.cpp src/host/config/config_text.c src/host/config/ini_lines.cpp
                 src/platform/posix/file_read.c src/platform/posix/file_replace.c)
  build_split "$OUT/fuzz_keybinds" "$sdl" tests/fuzz/fuzz_keybinds.cpp "${kb_srcs[@]}"
  echo "fuzz targets in $OUT"
}

# Compiles C and C++ sources apart and links them with SDL3.
build_split() {
  local exe="$1" sdl="$2"
  shift 2
  local cflags=(-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
                -fno-sanitize-recover=undefined -D_GNU_SOURCE -I"$ROOT/src" -I"$sdl/include")
  local objs=()
  for f in "$@"; do
    local o="$OUT/obj/$(basename "$exe")_${f//\//_}.o"
    objs+=("$o")
    if [ -f "$o" ] && [ "$o" -nt "$f" ]; then continue; fi
    case "$f" in
      *.c) clang -std=c11 "${cflags[@]}" -c "$f" -o "$o" ;;
      *) clang++ -std=c++20 "${cflags[@]}" -c "$f" -o "$o" ;;
    esac
  done
  clang++ "${objs[@]}" -fsanitize=fuzzer,address,undefined -pthread -L"$sdl/lib" -Wl,-rpath,"$sdl/lib" -lSDL3 \
    -o "$exe"
}

seed_corpus() {
  local name="$1" dir="$OUT/corpus/$name"
  mkdir -p "$dir"
  case "$name" in
    state)
      [ -f "$dir/seed.sav" ] || ORVANE_FUZZ_WRITE_SEED="$dir/seed.sav" "$OUT/fuzz_state" -runs=0 >/dev/null 2>&1 ;;
    config)
      [ -f "$dir/default.ini" ] || printf '[General]\nAutosave = 0\n[Graphics]\nWindowSize = Auto\nRenderer = opengl\n[Sound]\nVolume = 80\n[KeyMap]\nLoad = F1,F2\n[GamepadMap]\nControls = DpadUp, DpadDown\n[Netplay]\nPlayerName = Ann\n!include other.ini\n' >"$dir/default.ini" ;;
    keybinds)
      [ -f "$dir/keybinds.ini" ] || printf '[player1]\na = X\nb = Z\nstart = Return\n[player3]\nselect = Tab\n' >"$dir/keybinds.ini" ;;
  esac
}

run_one() {
  local name="$1" seconds="${2:-600}"
  seed_corpus "$name"
  mkdir -p "$OUT/findings/$name"
  # With -jobs the fuzzer's log is fuzz-0.log in the current folder.
  (cd "$OUT/findings/$name" &&
   ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "$OUT/fuzz_$name" -max_total_time="$seconds" -jobs=1 -workers=1 -rss_limit_mb=4096 -close_fd_mask=3 \
       -artifact_prefix="$OUT/findings/$name/" "$OUT/corpus/$name")
}

case "${1:-run}" in
  build) build ;;
  run)
    build
    for name in state config keybinds; do run_one "$name" "${2:-600}"; done
    # The mod runtime's archive, DEFLATE and manifest readers.
    bash "$ROOT/scripts/fuzz_mods.sh" "${2:-600}" ;;
  run-one)
    [ -x "$OUT/fuzz_${2:-}" ] || build
    run_one "${2:?target name: state, config or keybinds}" "${3:-600}" ;;
  *) echo "usage: $0 build | run [seconds] | run-one NAME [seconds]" >&2; exit 2 ;;
esac
