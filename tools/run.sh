#!/bin/bash
# The run command: installs what is missing, builds the bundle and starts the
# application from it under Wine. Arguments go to ostrel-vane.exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/install-deps.sh
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j"$(nproc)" --target bundle
source tools/wine-session.sh
wine_session_begin "$root/build"
# The application runs until its event loop stops (Ctrl+C ends it too); the
# session is ended either way.
trap wine_session_end EXIT
trap 'exit 130' INT TERM
set +e
HOME="$root/build/winehome" "$WINE64" "$root/build/bundle/bin/ostrel-vane.exe" "$@" 8>&- 9>&-
