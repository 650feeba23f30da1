#!/bin/bash
# The run command: installs what is missing, builds the bundle and starts the
# application from it under Wine, with the stand-in core in its visible mode
# (real windows, tray icon, menu and balloons). Arguments go to ostrel-vane.exe.
#
# With DISPLAY set, the windows appear on that display (a Wine prefix of its
# own, build/wineprefix-display, so a test run's Xvfb session is not touched).
# Without one, it runs on an Xvfb display of the build's Wine session and
# writes a screenshot of that screen to build/screenshots/run.png every few
# seconds (OV_RUN_SHOT_SECONDS, default 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/install-deps.sh
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j"$(nproc)" --target bundle
export OV_STANDIN_VISIBLE=1
exe="$root/build/bundle/bin/ostrel-vane.exe"
# Started as a person starts it, the application restarts through the
# bundle's launcher and the first process ends at once: the run lasts while a
# process of this bundle's launcher or executable is left (as Wine names them).
bin="$root/build/bundle/bin"
bin="${bin//\//\\}"
app_running() {
  local f line
  for f in /proc/[0-9]*/cmdline; do
    line=$(tr '\0' ' ' 2>/dev/null <"$f") || continue
    [[ $line == *"$bin\ostrel-vane.exe"* || $line == *"$bin\launcher.exe"* ]] && return 0
  done
  return 1
}
# The session's lock descriptors stay with this script (its exit handler needs
# them) and go to no Windows process.
run_app() {
  "$WINE64" "$exe" "$@" 8>&- 9>&-
  local rc=$?
  # The restarted process may take a moment to appear.
  for _ in $(seq 20); do app_running && break; sleep 0.5; done
  while app_running; do sleep 1; done
  return $rc
}

if [[ -n ${DISPLAY:-} ]]; then
  source tools/wine-session.sh  # for WINE64 and WINESERVER
  export WINEPREFIX="$root/build/wineprefix-display" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
  export HOME="$root/build/winehome"
  mkdir -p "$HOME"
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "creating the Wine prefix $WINEPREFIX"
    "$WINE64" wineboot -i >/dev/null 2>&1
  fi
  wine_prefix_fonts
  echo "showing the application on display $DISPLAY (Ctrl+C ends it)"
  trap '"$WINESERVER" -k >/dev/null 2>&1 || true' EXIT
  trap 'exit 130' INT TERM
  set +e
  run_app "$@"
  exit $?
fi

source tools/wine-session.sh
wine_session_begin "$root/build" || { echo "tools/run.sh: the Wine session did not start (see above)" >&2; exit 1; }
shots="$root/build/screenshots"
mkdir -p "$shots"
shooter=
stop_shooter() {
  if [[ -n $shooter ]]; then kill "$shooter" 2>/dev/null || true; wait "$shooter" 2>/dev/null || true; fi
}
# The application runs until its event loop stops (Ctrl+C ends it too); the
# screenshots and the session are ended either way.
trap 'stop_shooter; wine_session_end' EXIT
trap 'exit 130' INT TERM
(
  exec 8>&- 9>&-
  while sleep "${OV_RUN_SHOT_SECONDS:-3}"; do
    import -display "$DISPLAY" -window root "$shots/run.tmp.png" 2>/dev/null && mv -f "$shots/run.tmp.png" "$shots/run.png"
  done
) &
shooter=$!
echo "no DISPLAY: running on Xvfb display $DISPLAY; a screenshot goes to $shots/run.png every ${OV_RUN_SHOT_SECONDS:-3} s"
echo "(watch it with an image viewer that reloads, e.g. 'feh --reload 3 $shots/run.png', or attach a VNC server to $DISPLAY)"
# Xvfb has no window manager to draw window frames: Wine draws the
# application's own (a setting for this program only, in the build's prefix).
HOME="$root/build/winehome" "$WINE64" reg add 'HKCU\Software\Wine\AppDefaults\ostrel-vane.exe\X11 Driver' \
  /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1 8>&- 9>&- || true
set +e
HOME="$root/build/winehome" run_app "$@"
