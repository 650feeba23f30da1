#!/bin/bash
# Installs, on Debian 12 as root, whatever the build and the tests need and is missing.
set -euo pipefail
packages=(
  cmake ninja-build
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  googletest
  # Wine's own fonts: without Marlett the caption buttons of a Wine-drawn
  # frame show letters ("0 1 r").
  wine64 fonts-wine
  xvfb xauth imagemagick
  clang-19 libclang-rt-19-dev
  util-linux procps
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
