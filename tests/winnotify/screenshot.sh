#!/bin/bash
# Takes a screenshot of the X display while the demo shows its balloon.
#   screenshot.sh <wine runner> <demo exe> <png> <small icon> <large icon>
set -euo pipefail
runner=$1 demo=$2 png=$3 small=$4 large=$5
if [[ -z ${DISPLAY:-} ]]; then
  echo "screenshot.sh: DISPLAY is not set (run through tools/ctest.sh)" >&2
  exit 1
fi
mkdir -p "$(dirname "$png")"
rm -f "$png"

coproc DEMO { exec "$runner" "$demo" "$small" "$large" 2>&1; }
demo_pid=$DEMO_PID
to_demo=${DEMO[1]} from_demo=${DEMO[0]}
finish() {
  # The demo ends when its input does; end it by its id if it lingers.
  eval "exec $to_demo>&- $from_demo<&-"
  for _ in $(seq 50); do
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$demo_pid" 2>/dev/null || true
  wait "$demo_pid" 2>/dev/null || true
}
trap finish EXIT

shown=no
while IFS= read -r -t 120 line <&"$from_demo"; do
  line=${line%$'\r'}
  echo "demo: $line"
  if [[ $line == "balloon shown" ]]; then shown=yes; break; fi
done
if [[ $shown != yes ]]; then
  echo "screenshot.sh: the demo did not show its balloon" >&2
  exit 1
fi
sleep 3  # Wine's tray draws a new balloon about two seconds after accepting it
import -display "$DISPLAY" -window root "$png"

colours=$(identify -format '%k' "$png")
echo "screenshot: $png ($colours colours)"
if ((colours < 2)); then
  echo "screenshot.sh: the screenshot is blank" >&2
  exit 1
fi
