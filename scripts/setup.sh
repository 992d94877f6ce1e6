#!/usr/bin/env bash
# Takes a Debian 12 machine to a buildable state. Fast and idempotent when
# everything is already there. Run as root (or with sudo available).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEPS="$ROOT/.deps"
PREFIX="$DEPS/prefix"
SRC="$DEPS/src"
JOBS="$(nproc 2>/dev/null || echo 2)"

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

PKGS=(cmake ninja-build pkgconf g++ libgtest-dev libgmock-dev libbenchmark-dev libstb-dev
      cc65 xvfb xauth xdotool libgl1-mesa-dri mesa-utils zip unzip gzip p7zip-full python3 dpkg-dev
      libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxss-dev
      libxfixes-dev libxinerama-dev libxkbcommon-dev libxtst-dev libegl-dev libgl-dev libgles-dev
      libasound2-dev libpulse-dev libpipewire-0.3-dev libudev-dev libdbus-1-dev libdrm-dev libgbm-dev
      libwayland-dev wayland-protocols libdecor-0-dev)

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

# Downloads a Debian source package with a private apt configuration, so the
# machine's own sources and state are left alone.
fetch_source() {  # name version suite
  local name="$1" version="$2" suite="$3" dir="$SRC/$1"
  if [ -f "$dir/.unpacked" ]; then return 0; fi
  local uri; uri="$(debian_uri)"
  local apt="$DEPS/apt-$suite"
  rm -rf "$apt" "$dir"; mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$dir"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $suite main" > "$apt/sources.list"
  local opts=(-o "Dir::Etc::sourcelist=$apt/sources.list" -o "Dir::Etc::sourceparts=$apt/parts"
              -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
              -o "APT::Get::List-Cleanup=0")
  apt-get "${opts[@]}" update -qq
  (cd "$dir" && apt-get "${opts[@]}" source --download-only "$name=$version")
  local dsc; dsc="$(ls "$dir"/*.dsc | head -n1)"
  (cd "$dir" && dpkg-source --no-check -x "$dsc" tree >/dev/null)
  touch "$dir/.unpacked"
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

if [ -f "$PREFIX/lib/cmake/SDL3/SDL3Config.cmake" ] || [ -f "$PREFIX/lib64/cmake/SDL3/SDL3Config.cmake" ]; then
  :
elif have_system_sdl3; then
  echo "setup: using the system SDL3"
else
  fetch_source libsdl3 3.2.10+ds-1 trixie
  echo "setup: building SDL3 (a few minutes)"
  cmake -S "$SRC/libsdl3/tree" -B "$SRC/libsdl3/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib \
    -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_TEST_LIBRARY=OFF >/dev/null
  cmake --build "$SRC/libsdl3/build" -j "$JOBS" >/dev/null
  cmake --install "$SRC/libsdl3/build" >/dev/null
fi

if [ ! -f "$PREFIX/imgui/imgui.cpp" ]; then
  fetch_source imgui 1.92.2b+ds-1 sid
  rm -rf "$PREFIX/imgui"; mkdir -p "$PREFIX/imgui/backends"
  t="$SRC/imgui/tree"
  cp "$t"/imgui*.cpp "$t"/imgui*.h "$t"/imconfig.h "$t"/imstb_*.h "$PREFIX/imgui/"
  cp "$t"/backends/imgui_impl_sdl3.* "$t"/backends/imgui_impl_opengl3.* "$t"/backends/imgui_impl_opengl3_loader.h "$PREFIX/imgui/backends/"
fi
echo "setup: ready"
