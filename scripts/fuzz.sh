#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers that take the user's files (the
# save-state reader on a running machine, the config.ini reader and writer,
# the keybinds.ini reader) and runs them. They are built in the fuzz tree
# build-fuzz/ (clang, AddressSanitizer, UBSan and libFuzzer's
# instrumentation, see scripts/trees.sh).
#
#   scripts/fuzz.sh build              build the three targets and the mod
#                                      runtime's (scripts/fuzz_mods.sh)
#   scripts/fuzz.sh run [seconds]      build, then run each target for the
#                                      given time (default 600), one after
#                                      the other, one job each; the mod
#                                      runtime's targets (scripts/fuzz_mods.sh)
#                                      run the same way beside them
#   scripts/fuzz.sh run-one NAME [s]   build, then run one target
#                                      (state, config or keybinds)
#
# Not part of the unit tests. Corpora and findings are kept in
# build-fuzz/fuzz/; a target that finds a failure does not stop the others,
# and the script then ends with status 1.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
source "$ROOT/scripts/trees.sh"
BIN="$ROOT/build-fuzz"
OUT="$BIN/fuzz"
TARGETS=(state config keybinds)

# Every target is attempted even when one fails to build. Given the mod
# runtime's targets too, it builds them before any target runs, so
# fuzz_mods.sh finds them built and no compile shares the cores with a
# target's timed run.
build() {  # [extra targets...]
  bash scripts/setup.sh
  configure_fuzz
  cmake --build "$BIN" -j "$JOBS" --target "${TARGETS[@]/#/fuzz_}" "$@" -- -k 0
  echo "fuzz targets in $BIN"
}

seed_corpus() {
  local name="$1" dir="$OUT/corpus/$name"
  mkdir -p "$dir"
  case "$name" in
    state)
      [ -f "$dir/seed.sav" ] || ORVANE_FUZZ_WRITE_SEED="$dir/seed.sav" "$BIN/fuzz_state" -runs=0 >/dev/null 2>&1 ;;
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
  echo "fuzz: $name for ${seconds}s"
  # With -jobs the fuzzer's log is fuzz-0.log in the current folder.
  if ! (cd "$OUT/findings/$name" &&
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
          "$BIN/fuzz_$name" -max_total_time="$seconds" -jobs=1 -workers=1 -rss_limit_mb=4096 -close_fd_mask=3 \
            -artifact_prefix="$OUT/findings/$name/" "$OUT/corpus/$name"); then
    echo "fuzz: $name FOUND A FAILURE (see $OUT/findings/$name/fuzz-0.log and the crash file beside it)"
    tail -n 40 "$OUT/findings/$name/fuzz-0.log" 2>/dev/null || true
    return 1
  fi
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)|Done [0-9]+ runs' \
    "$OUT/findings/$name/fuzz-0.log" 2>/dev/null | sed "s/^/fuzz: $name /" || true
}

case "${1:-run}" in
  build) build "${FUZZ_MODS_PROGRAMS[@]}" ;;
  run)
    status=0
    build "${FUZZ_MODS_PROGRAMS[@]}" || status=1
    # The mod runtime's archive, DEFLATE and manifest readers
    # (scripts/fuzz_mods.sh) run beside these on a core of their own when
    # there is a second one; their lines are shown after these.
    mods_pid=
    if [ "$JOBS" -ge 2 ]; then
      mods_log="$(mktemp)"
      trap 'rm -f "$mods_log"' EXIT
      bash "$ROOT/scripts/fuzz_mods.sh" "${2:-600}" >"$mods_log" 2>&1 &
      mods_pid=$!
    fi
    for name in "${TARGETS[@]}"; do
      if [ -x "$BIN/fuzz_$name" ]; then run_one "$name" "${2:-600}" || status=1; else status=1; fi
    done
    if [ -n "$mods_pid" ]; then
      wait "$mods_pid" || status=1
      cat "$mods_log"
    else
      bash "$ROOT/scripts/fuzz_mods.sh" "${2:-600}" || status=1
    fi
    exit $status ;;
  run-one)
    case "${2:-}" in
      state | config | keybinds) ;;
      *) echo "usage: $0 run-one state|config|keybinds [seconds]" >&2; exit 2 ;;
    esac
    build
    run_one "$2" "${3:-600}" ;;
  *) echo "usage: $0 build | run [seconds] | run-one NAME [seconds]" >&2; exit 2 ;;
esac
