# Sourced by the scripts that run Windows programs: starts Xvfb and the build's
# Wine prefix (created on first use), and stops both when the last user leaves.
#   wine_session_begin <build dir>   wine_session_end
# wine_session_begin fails (status 1, having said why on standard error and
# left the session as wine_session_end does) when the session is not fit for
# the tests; its caller then stops.
# Several runs may share one session at once: each holds a shared lock on
# .wine-users.lock while it runs, and starting or stopping the session is done
# under an exclusive lock on .wine-start.lock.

WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

wine_session_env() {
  export WINEPREFIX="$OV_BUILD/wineprefix" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
}

# Wine's own fonts (Marlett draws the caption buttons) into the prefix's
# Fonts folder: this Wine looks for them beside its data folder under a path
# it cannot open, so without the copies a frame's buttons show "0 1 r".
wine_prefix_fonts() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  [[ -d /usr/share/wine/fonts && -d $fonts ]] || return 0
  cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
}

wine_session_begin() {
  OV_BUILD=$(cd "$1" && pwd)
  mkdir -p "$OV_BUILD/winehome"
  exec 8>"$OV_BUILD/.wine-start.lock"
  flock -x 8
  exec 9>"$OV_BUILD/.wine-users.lock"
  flock -s 9

  # Xvfb first: the prefix's desktop process takes its display from the first
  # Wine command, and tray icons need one.
  local state="$OV_BUILD/.xvfb"
  if [[ -f $state ]] && read -r disp pid <"$state" && kill -0 "$pid" 2>/dev/null; then
    export DISPLAY=":$disp"
  else
    local n=90
    while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 8>&- 9>&- &
    local xpid=$!
    for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.05; done
    echo "$n $xpid" >"$state"
    export DISPLAY=":$n"
  fi

  wine_session_env
  # The session's processes outlive this script: they must not inherit the
  # lock descriptors, or the locks stay held after it ends.
  local unfit=0
  (
    exec 8>&- 9>&-
    export HOME="$OV_BUILD/winehome"
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
      echo "creating the Wine prefix $WINEPREFIX"
      "$WINE64" wineboot -i >/dev/null 2>&1
      "$WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    fi
    wine_prefix_fonts
    # Start the services before ctest does, or they inherit its output pipe.
    "$WINESERVER" -p >/dev/null 2>&1
    "$WINE64" wineboot >/dev/null 2>&1
    wine_desktop_keeper
  ) || unfit=1
  flock -u 8
  if ((unfit != 0)); then
    wine_session_end
    return 1
  fi
}

# The desktop and its notification area, held for the whole session by a
# process of the build's (tests/support/desktop_keeper.c says why); started
# once per session, and waited for until the notification area is up. Fails,
# saying why, when the keeper ends without it (it gives up after 30 s) or has
# not reported it after 60 s; the keeper's own words are in .keeper-log.
wine_desktop_keeper() {
  local keeper="$OV_BUILD/tests/support/desktop-keeper.exe" state="$OV_BUILD/.keeper"
  [[ -f $keeper ]] || return 0
  if [[ -f $state ]] && read -r pid <"$state" && kill -0 "$pid" 2>/dev/null; then return 0; fi
  local ready="$OV_BUILD/.keeper-ready" log="$OV_BUILD/.keeper-log"
  rm -f "$ready"
  OV_KEEPER_READY="Z:${ready//\//\\}" "$WINE64" "$keeper" >"$log" 2>&1 &
  local pid=$!
  echo "$pid" >"$state"
  local ended=no
  for _ in $(seq 1200); do
    [[ -e $ready ]] && return 0
    # (This shell reaps its ended child at once, so it is gone here.)
    if ! kill -0 "$pid" 2>/dev/null; then ended=yes; break; fi
    sleep 0.05
  done
  [[ -e $ready ]] && return 0
  rm -f "$state"
  if [[ $ended == yes ]]; then
    local status=0
    wait "$pid" || status=$?
    echo "wine-session: the desktop keeper ended (status $status) without the desktop's notification area (every notification icon would be refused); it wrote:" >&2
    sed 's/^/  /' "$log" >&2
  else
    kill "$pid" 2>/dev/null
    echo "wine-session: the desktop keeper had not reported the desktop's notification area after 60 s; stopped it" >&2
  fi
  return 1
}

wine_session_end() {
  flock -x 8
  flock -u 9
  if flock -n -x 9; then
    wine_session_env
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
    rm -f "$OV_BUILD/.keeper" "$OV_BUILD/.keeper-ready" "$OV_BUILD/.keeper-log"
    local state="$OV_BUILD/.xvfb"
    if [[ -f $state ]] && read -r _ pid <"$state"; then
      kill "$pid" 2>/dev/null || true
      rm -f "$state"
    fi
  fi
  flock -u 8
  exec 9>&- 8>&-
}
