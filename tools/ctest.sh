#!/bin/bash
# Runs ctest on the build tree under Xvfb and the build's Wine prefix.
# Arguments go to ctest (e.g. -R json -j8).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${OV_BUILD_DIR:-$root/build}"
source "$root/tools/wine-session.sh"
wine_session_begin "$build"
ctest --test-dir "$build" --output-on-failure --timeout 300 "$@" 8>&- 9>&-
rc=$?
wine_session_end
exit $rc
