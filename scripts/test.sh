#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build (Release optimisation
# with debug information; window tests under Xvfb), then the clang
# AddressSanitizer/UBSan build of the whole tree, whose test programs each
# run as one whole process (options and leak suppressions come with the
# registered tests). The trees, and how many tests run at a time, are
# described in scripts/trees.sh.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
source "$ROOT/scripts/trees.sh"

# Each step's start, with the time since the script started.
SECONDS=0
step() { printf '[test.sh] %d:%02d %s\n' $((SECONDS / 60)) $((SECONDS % 60)) "$1"; }

step "setup"
bash scripts/setup.sh

step "normal tree: build"
configure_build
cmake --build build -j "$JOBS"
step "normal tree: tests"
# The tests' X server stays as it is when its last client leaves (-noreset):
# one that resets then drops the connections made meanwhile, so a game that
# opens its window just after closing its renderer probe's would find no
# display now and then.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir build --output-on-failure -j "$TEST_JOBS"

step "sanitizer tree: build"
configure_sanitizer
cmake --build build-asan -j "$JOBS"
step "sanitizer tree: tests"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir build-asan --output-on-failure -j "$JOBS"
step "done"
