#!/bin/bash
# The test command: installs what is missing, builds everything, runs all tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/install-deps.sh
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j"$(nproc)"
exec tools/ctest.sh -j"$(nproc)"
