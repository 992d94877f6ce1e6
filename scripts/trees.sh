# The build trees the scripts share; sourced by run.sh, test.sh, fuzz.sh and
# fuzz_mods.sh after they set ROOT. Every script configures a tree the same
# way, so running one after another never rebuilds a tree for a changed
# configuration. scripts/setup.sh installs what they need.
#
# build/       g++, Release optimisation with line tables: the program
#              (scripts/run.sh), the tests (scripts/test.sh) and the check
#              that a Release build compiles without a warning.
# build-asan/  clang with AddressSanitizer and UndefinedBehaviorSanitizer:
#              the test programs run there as one process each
#              (scripts/test.sh).
# build-fuzz/  the same with libFuzzer's instrumentation on every object a
#              fuzz target reaches (ORVANE_FUZZ): the fuzz targets of
#              scripts/fuzz.sh and scripts/fuzz_mods.sh, and only what they
#              link. Apart from build-asan/ because the instrumentation
#              makes the programs the tests run there about two and a half
#              times slower.

JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
# The normal tree's tests run two more at a time than there are cores: many
# of them spend their time waiting for a game's paced frames, which leaves a
# core idle. The sanitizer tree's programs keep the cores busy, so they run
# one per core.
TEST_JOBS="${TEST_JOBS:-$((JOBS + 2))}"

# The compiler cache the trees share with every other clone on the machine
# (scripts/setup.sh installs ccache and sets its size); ORVANE_CCACHE_DIR
# names another folder, and an empty value builds without it.
ORVANE_CCACHE_DIR="${ORVANE_CCACHE_DIR-${XDG_CACHE_HOME:-$HOME/.cache}/orvane/ccache}"

# Every tree links with LLVM's linker (Debian's lld), which takes about half
# the time of the default one.
LINKER_FLAGS=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)

# The debug information is the line tables (-g1): what the crash reports
# read to name a frame's source line, at about two thirds of the compile
# time of full debug information.
configure_build() {
  cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS=-g1 -DCMAKE_CXX_FLAGS=-g1 "${LINKER_FLAGS[@]}" \
    -DORVANE_CCACHE_DIR="$ORVANE_CCACHE_DIR" >/dev/null
}

# Debug (assertions kept) at -O1, the usual level for AddressSanitizer: the
# test programs and the games they start run several times faster than at
# -O0. The sanitizer and fuzz trees differ only in ORVANE_FUZZ.
configure_clang_tree() {  # folder fuzz(ON|OFF)
  cmake -S "$ROOT" -B "$ROOT/$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1 "${LINKER_FLAGS[@]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVANE_SANITIZE=ON \
    -DORVANE_FUZZ="$2" -DORVANE_FUZZ_MODS=OFF -DORVANE_CCACHE_DIR="$ORVANE_CCACHE_DIR" >/dev/null
}
configure_sanitizer() { configure_clang_tree build-asan OFF; }
# The scripts build the fuzz targets alone in the fuzz tree.
configure_fuzz() { configure_clang_tree build-fuzz ON; }

# The mod runtime's fuzz targets (scripts/fuzz_mods.sh runs them; scripts/
# fuzz.sh build builds them with its own).
FUZZ_MODS_PROGRAMS=(fuzz_mods_inflate fuzz_mods_zip_reader fuzz_mods_manifest)
