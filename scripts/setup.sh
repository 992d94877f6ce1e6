#!/usr/bin/env bash
# Takes a Debian 12 machine to a buildable state. Fast and idempotent when
# everything is already there. Run as root (or with sudo available).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEPS="$ROOT/.deps"
PREFIX="$DEPS/prefix"
SRC="$DEPS/src"
JOBS="${SETUP_JOBS:-$(nproc 2>/dev/null || echo 2)}"

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

# clang, its sanitizer and libFuzzer runtimes and llvm-symbolizer build and
# read the sanitizer tree (scripts/trees.sh).
PKGS=(cmake ninja-build ccache pkgconf g++ clang libclang-rt-dev llvm lld libgtest-dev libgmock-dev libbenchmark-dev libstb-dev
      cc65 xvfb xauth xdotool x11-utils libgl1-mesa-dri mesa-utils zip unzip gzip p7zip-full python3 dpkg-dev curl
      libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxss-dev
      libxfixes-dev libxinerama-dev libxkbcommon-dev libxtst-dev libegl-dev libgl-dev libgles-dev
      libasound2-dev libpulse-dev libpipewire-0.3-dev libudev-dev libdbus-1-dev libdrm-dev libgbm-dev
      libwayland-dev wayland-protocols libdecor-0-dev libdw-dev
      fonts-lato fonts-noto-core fonts-symbola fonts-noto-color-emoji fonts-noto-cjk libfreetype-dev libharfbuzz-dev
      unicode-data python3-pil python3-fonttools)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The archive address comes from the machine's own Debian sources.
debian_uri() {
  local u=""
  if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
    u="$(grep -h '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' | grep -v -- '-security' | grep -v 'security\.' | head -n1 || true)"
  fi
  if [ -z "$u" ] && [ -f /etc/apt/sources.list ]; then
    u="$(grep -E '^deb(-src)?[[:space:]]' /etc/apt/sources.list | grep -v security | awk '{for(i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' | head -n1 || true)"
  fi
  [ -n "$u" ] || { echo "setup: no Debian archive address in the apt sources" >&2; exit 1; }
  echo "${u%/}"
}

# A private apt configuration per suite, so the machine's own sources and
# state are left alone.
apt_opts() {  # suite
  local apt="$DEPS/apt-$1"
  echo "-o Dir::Etc::sourcelist=$apt/sources.list -o Dir::Etc::sourceparts=$apt/parts"
  echo "-o Dir::State::Lists=$apt/lists -o Dir::Cache=$apt/cache -o APT::Get::List-Cleanup=0"
}

PREPARED_SUITES=" "
prepare_suite() {  # suite
  local suite="$1" apt="$DEPS/apt-$1" uri
  case "$PREPARED_SUITES" in *" $suite "*) return 0 ;; esac
  PREPARED_SUITES+="$suite "
  uri="$(debian_uri)"
  rm -rf "$apt"; mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $suite main" > "$apt/sources.list"
  # shellcheck disable=SC2046
  apt-get $(apt_opts "$suite") update -qq
}

# Prints the newest version of a source package in a suite whose upstream
# version lies in the given series (for example "3.4" takes 3.4.x); nothing
# when the suite carries none.
suite_version() {  # name suite series
  local name="$1" suite="$2" series="$3"
  # shellcheck disable=SC2046
  apt-cache $(apt_opts "$suite") showsrc "$name" 2>/dev/null \
    | awk -v s="$series." '$1 == "Version:" && index($2, s) == 1 {print $2}' \
    | sort -u | sort -V | tail -n1
}

# Downloads and unpacks a Debian source package: the suite's current version
# within the first accepted series that one of the suites carries and serves.
# Records the version in $SRC/<name>/.version.
fetch_source() {  # name series:suite...
  local name="$1" dir="$SRC/$1"; shift
  if [ -f "$dir/.unpacked" ]; then return 0; fi
  local choice version suite series
  for choice in "$@"; do
    series="${choice%%:*}"; suite="${choice#*:}"
    prepare_suite "$suite"
    version="$(suite_version "$name" "$suite" "$series")"
    if [ -z "$version" ]; then
      echo "setup: $suite carries no $name $series.x"
      continue
    fi
    echo "setup: taking $name $version from $suite"
    rm -rf "$dir"; mkdir -p "$dir"
    # shellcheck disable=SC2046
    if ! (cd "$dir" && apt-get $(apt_opts "$suite") source --download-only "$name=$version"); then
      echo "setup: $name $version could not be downloaded from $suite"
      continue
    fi
    local dsc; dsc="$(ls "$dir"/*.dsc | head -n1)"
    (cd "$dir" && dpkg-source --no-check -x "$dsc" tree >/dev/null)
    echo "$version" > "$dir/.version"
    touch "$dir/.unpacked"
    return 0
  done
  echo "setup: no accepted version of $name could be fetched ($*)" >&2
  exit 1
}

have_system_sdl3() {
  local t; t="$(mktemp -d)"
  cat > "$t/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.25)
project(probe NONE)
find_package(SDL3 3.2 CONFIG REQUIRED)
CM
  if cmake -S "$t" -B "$t/b" >/dev/null 2>&1; then rm -rf "$t"; return 0; fi
  rm -rf "$t"; return 1
}

# Accepted series, newest first, each with the suites that may carry it. sid
# moves weekly and testing lags behind it; a stable suite keeps its series
# for good. SDL3 stays on the 3.2 series of trixie.
SDL3_SERIES=(3.2:trixie)
IMGUI_SERIES=(1.92:sid 1.92:testing)

# SDL3's build and ImGui's source are kept outside the checkout too, in
# $ORVANE_DEPS_CACHE (by default ~/.cache/orvane/deps), so a fresh clone on a
# machine that built them once takes a copy from there: SDL3 in
# sdl3-<version>-<key>, where the key is a digest of the compiler, the flags
# and the build options, ImGui's files in imgui-<version>. A folder is put in
# place by one rename once it is whole; a folder of another version, compiler
# or flags is never taken.
DEPS_CACHE="${ORVANE_DEPS_CACHE-${XDG_CACHE_HOME:-$HOME/.cache}/orvane/deps}"
SDL3_OPTIONS=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_LIBDIR=lib
              -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_TEST_LIBRARY=OFF)

# A digest of everything besides the version that SDL3's build depends on:
# the compilers (their paths and versions), the flags from the environment,
# CMake's version, the machine, the build options and the packages above
# (the libraries SDL3 finds when it is configured).
sdl3_key() {
  {
    local c
    for c in "${CC:-cc}" "${CXX:-c++}"; do
      readlink -f "$(command -v "$c")" || echo "no $c"
      "$c" --version 2>/dev/null | head -n1
    done
    cmake --version | head -n1
    uname -m
    printf '%s\n' "CFLAGS=${CFLAGS:-}" "CXXFLAGS=${CXXFLAGS:-}" "LDFLAGS=${LDFLAGS:-}" "${SDL3_OPTIONS[@]}" "${PKGS[@]}"
  } | sha256sum | cut -c1-16
}

# Builds SDL3 <version> from its unpacked source into <folder>, by way of a
# temporary folder beside it.
build_sdl3_into() {  # version folder
  local v="$1" dest="$2" tmp
  mkdir -p "$(dirname "$dest")"
  tmp="$(mktemp -d "$dest.tmp.XXXXXX")"
  # mktemp makes the folder for its owner alone; the games the tests start
  # as another user load SDL3 from the copy of it.
  chmod 755 "$tmp"
  echo "setup: building SDL3 $v (a few minutes)"
  rm -rf "$SRC/libsdl3/build"
  cmake -S "$SRC/libsdl3/tree" -B "$SRC/libsdl3/build" "${SDL3_OPTIONS[@]}" -DCMAKE_INSTALL_PREFIX="$tmp" >/dev/null
  cmake --build "$SRC/libsdl3/build" -j "$JOBS" >/dev/null
  cmake --install "$SRC/libsdl3/build" >/dev/null
  echo "$v" > "$tmp/.sdl3-version"
  # Another setup that finished first keeps its folder.
  if ! mv -T "$tmp" "$dest" 2>/dev/null; then rm -rf "$tmp"; fi
}

# Copies a whole cached SDL3 into the checkout's prefix.
take_sdl3() {  # folder key
  local from="$1" key="$2"
  mkdir -p "$PREFIX"
  rm -rf "$PREFIX/include/SDL3" "$PREFIX/lib/cmake/SDL3" "$PREFIX/lib/pkgconfig/sdl3.pc" "$PREFIX"/lib/libSDL3.so*
  cp -a "$from/." "$PREFIX/"
  chmod 755 "$PREFIX"
  echo "$key" > "$PREFIX/.sdl3-key"
}

# The checkout's own SDL3 stays while it was built with this compiler and
# these flags (one an older setup built records no key and stays too).
key="$(sdl3_key)"
if { [ -f "$PREFIX/lib/cmake/SDL3/SDL3Config.cmake" ] || [ -f "$PREFIX/lib64/cmake/SDL3/SDL3Config.cmake" ]; } &&
   [ "$(cat "$PREFIX/.sdl3-key" 2>/dev/null || echo "$key")" = "$key" ]; then
  echo "setup: SDL3 $(cat "$PREFIX/.sdl3-version" 2>/dev/null || echo '(version not recorded)') already built"
elif have_system_sdl3; then
  echo "setup: using the system SDL3"
else
  # The version comes from the suite; nothing is downloaded when the cache
  # already holds that version built with this compiler and these flags.
  prepare_suite trixie
  v="$(suite_version libsdl3 trixie "${SDL3_SERIES[0]%%:*}")"
  cached="$DEPS_CACHE/sdl3-$v-$key"
  if [ -z "$v" ] || [ ! -f "$cached/lib/cmake/SDL3/SDL3Config.cmake" ]; then
    fetch_source libsdl3 "${SDL3_SERIES[@]}"
    v="$(cat "$SRC/libsdl3/.version")"
    cached="$DEPS_CACHE/sdl3-$v-$key"
    [ -f "$cached/lib/cmake/SDL3/SDL3Config.cmake" ] || build_sdl3_into "$v" "$cached"
    echo "setup: built SDL3 $v into $cached"
  else
    echo "setup: SDL3 $v taken from $cached"
  fi
  take_sdl3 "$cached" "$key"
fi

# ImGui's files for the launcher, from imgui-<version> of the cache.
take_imgui() {  # folder
  rm -rf "$PREFIX/imgui"; mkdir -p "$PREFIX"
  cp -a "$1" "$PREFIX/imgui.tmp"
  mv "$PREFIX/imgui.tmp/.imgui-version" "$PREFIX/.imgui-version"
  mv -T "$PREFIX/imgui.tmp" "$PREFIX/imgui"
}

if [ ! -f "$PREFIX/imgui/imgui.cpp" ]; then
  prepare_suite "${IMGUI_SERIES[0]#*:}"
  v="$(suite_version imgui "${IMGUI_SERIES[0]#*:}" "${IMGUI_SERIES[0]%%:*}")"
  cached="$DEPS_CACHE/imgui-$v"
  if [ -z "$v" ] || [ ! -f "$cached/imgui.cpp" ]; then
    fetch_source imgui "${IMGUI_SERIES[@]}"
    v="$(cat "$SRC/imgui/.version")"
    cached="$DEPS_CACHE/imgui-$v"
    if [ ! -f "$cached/imgui.cpp" ]; then
      mkdir -p "$DEPS_CACHE"
      tmp="$(mktemp -d "$cached.tmp.XXXXXX")"
      chmod 755 "$tmp"
      mkdir -p "$tmp/backends"
      t="$SRC/imgui/tree"
      cp "$t"/imgui*.cpp "$t"/imgui*.h "$t"/imconfig.h "$t"/imstb_*.h "$tmp/"
      cp "$t"/backends/imgui_impl_sdl3.* "$t"/backends/imgui_impl_opengl3.* "$t"/backends/imgui_impl_opengl3_loader.h "$tmp/backends/"
      echo "$v" > "$tmp/.imgui-version"
      if ! mv -T "$tmp" "$cached" 2>/dev/null; then rm -rf "$tmp"; fi
    fi
  fi
  take_imgui "$cached"
  echo "setup: took ImGui $v from $cached"
else
  echo "setup: ImGui $(cat "$PREFIX/.imgui-version" 2>/dev/null || echo '(version not recorded)') already in place"
fi
# The compiler cache of the build trees (scripts/trees.sh): its folder and size.
source "$ROOT/scripts/trees.sh"
if [ -n "$ORVANE_CCACHE_DIR" ]; then
  mkdir -p "$ORVANE_CCACHE_DIR"
  CCACHE_DIR="$ORVANE_CCACHE_DIR" ccache --max-size "${ORVANE_CCACHE_SIZE:-20G}" >/dev/null
  echo "setup: compiler cache in $ORVANE_CCACHE_DIR (${ORVANE_CCACHE_SIZE:-20G} at most)"
fi
echo "setup: ready"
