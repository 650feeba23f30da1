#!/bin/bash
# Builds the pure logic natively with clang 19 under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs its tests (build-native/). Installs
# what is missing first. Arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/install-deps.sh
build="${OV_NATIVE_BUILD_DIR:-$root/build-native}"
cmake -S cmake/native -B "$build" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure "$@"
