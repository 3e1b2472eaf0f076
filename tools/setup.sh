#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing) and builds the game.
# Safe to run again: it skips what is already installed or built.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  g++ cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libbullet-dev librecast-dev libsqlite3-dev nlohmann-json3-dev libcli11-dev
  libsdl2-dev libgles-dev libegl-dev libegl-mesa0 libgl1-mesa-dri libstb-dev fonts-dejavu-core xvfb xauth
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libopenal-dev libopenal1 sox libimgui-dev libtinygltf-dev
  clang clang-format clang-tidy
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

PRESET="${HP_PRESET:-default}"
# Configured again when the presets changed since, so every build has the settings they give.
cache="build/$PRESET/CMakeCache.txt"
if [ ! -f "$cache" ] || [ CMakePresets.json -nt "$cache" ]; then
  cmake --preset "$PRESET"
  touch "$cache"
fi
[ "${1:-}" = "--configure-only" ] && exit 0
cmake --build --preset "$PRESET" -j "${HP_JOBS:-$(nproc)}"
