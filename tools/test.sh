#!/bin/bash
# The test command: installs what is missing, builds everything, runs all tests:
# first the pure logic natively under the sanitizers, then everything under Wine
# (whose ctest summary closes the output).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/install-deps.sh
tools/native-test.sh -j"$(nproc)"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j"$(nproc)"
exec tools/ctest.sh -j"$(nproc)"
