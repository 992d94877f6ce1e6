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
PKGS=(cmake ninja-build ccache pkgconf g++ clang libclang-rt-dev llvm libgtest-dev libgmock-dev libbenchmark-dev libstb-dev
      cc65 xvfb xauth xdotool x11-utils libgl1-mesa-dri mesa-utils zip unzip gzip p7zip-full python3 dpkg-dev curl
      libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxss-dev
      libxfixes-dev libxinerama-dev libxkbcommon-dev libxtst-dev libegl-dev libgl-dev libgles-dev
      libasound2-dev libpulse-dev libpipewire-0.3-dev libudev-dev libdbus-1-dev libdrm-dev libgbm-dev
      libwayland-dev wayland-protocols libdecor-0-dev libunwind-dev libdw-dev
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

prepare_suite() {  # suite
  local suite="$1" apt="$DEPS/apt-$1" uri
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

if [ -f "$PREFIX/lib/cmake/SDL3/SDL3Config.cmake" ] || [ -f "$PREFIX/lib64/cmake/SDL3/SDL3Config.cmake" ]; then
  echo "setup: SDL3 $(cat "$PREFIX/.sdl3-version" 2>/dev/null || echo '(version not recorded)') already built"
elif have_system_sdl3; then
  echo "setup: using the system SDL3"
else
  fetch_source libsdl3 "${SDL3_SERIES[@]}"
  v="$(cat "$SRC/libsdl3/.version")"
  echo "setup: building SDL3 $v (a few minutes)"
  cmake -S "$SRC/libsdl3/tree" -B "$SRC/libsdl3/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib \
    -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_TEST_LIBRARY=OFF >/dev/null
  cmake --build "$SRC/libsdl3/build" -j "$JOBS" >/dev/null
  cmake --install "$SRC/libsdl3/build" >/dev/null
  echo "$v" > "$PREFIX/.sdl3-version"
  echo "setup: built SDL3 $v"
fi

if [ ! -f "$PREFIX/imgui/imgui.cpp" ]; then
  fetch_source imgui "${IMGUI_SERIES[@]}"
  v="$(cat "$SRC/imgui/.version")"
  rm -rf "$PREFIX/imgui"; mkdir -p "$PREFIX/imgui/backends"
  t="$SRC/imgui/tree"
  cp "$t"/imgui*.cpp "$t"/imgui*.h "$t"/imconfig.h "$t"/imstb_*.h "$PREFIX/imgui/"
  cp "$t"/backends/imgui_impl_sdl3.* "$t"/backends/imgui_impl_opengl3.* "$t"/backends/imgui_impl_opengl3_loader.h "$PREFIX/imgui/backends/"
  echo "$v" > "$PREFIX/.imgui-version"
  echo "setup: took ImGui $v"
else
  echo "setup: ImGui $(cat "$PREFIX/.imgui-version" 2>/dev/null || echo '(version not recorded)') already in place"
fi
# The compiler cache of the two trees (scripts/trees.sh): its folder and size.
source "$ROOT/scripts/trees.sh"
if [ -n "$ORVANE_CCACHE_DIR" ]; then
  mkdir -p "$ORVANE_CCACHE_DIR"
  CCACHE_DIR="$ORVANE_CCACHE_DIR" ccache --max-size "${ORVANE_CCACHE_SIZE:-20G}" >/dev/null
  echo "setup: compiler cache in $ORVANE_CCACHE_DIR (${ORVANE_CCACHE_SIZE:-20G} at most)"
fi
echo "setup: ready"
