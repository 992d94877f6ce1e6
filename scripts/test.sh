#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build (Release optimisation
# with debug information; window tests under Xvfb), then the clang
# AddressSanitizer/UBSan build of the whole tree, whose test programs each
# run as one whole process (options and leak suppressions come with the
# registered tests) and which also links the fuzz targets. The trees are
# described in scripts/trees.sh.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
source "$ROOT/scripts/trees.sh"

bash scripts/setup.sh

configure_build
cmake --build build -j "$JOBS"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -j "$JOBS"

configure_sanitizer
cmake --build build-asan -j "$JOBS"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build-asan --output-on-failure -j "$JOBS"
