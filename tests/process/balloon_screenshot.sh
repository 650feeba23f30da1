#!/bin/bash
# Takes a screenshot of the X display while the application shows a balloon
# of its notification icon (the tray picture) after a "notify" command.
#   balloon_screenshot.sh <wine runner> <process tests exe> <png>
set -euo pipefail
runner=$1 tests=$2 png=$3
if [[ -z ${DISPLAY:-} ]]; then
  echo "balloon_screenshot.sh: DISPLAY is not set (run through tools/ctest.sh)" >&2
  exit 1
fi
mkdir -p "$(dirname "$png")"
rm -f "$png"

export OV_BALLOON_SCREENSHOT=1
coproc RUN { exec "$runner" "$tests" --gtest_filter=Notices.ABalloonsClickOpensItsPageInTheMainWindow 2>&1; }
run_pid=$RUN_PID
to_run=${RUN[1]} from_run=${RUN[0]}

shown=no
while IFS= read -r -t 120 line <&"$from_run"; do
  line=${line%$'\r'}
  echo "test: $line"
  if [[ $line == "balloon shown" ]]; then shown=yes; break; fi
done
if [[ $shown == yes ]]; then
  sleep 3  # Wine's tray draws a new balloon about two seconds after accepting it
  import -display "$DISPLAY" -window root "$png"
fi
# The test finishes once it reads a line.
echo >&"$to_run"
eval "exec $to_run>&-"
while IFS= read -r -t 120 line <&"$from_run"; do echo "test: ${line%$'\r'}"; done
wait "$run_pid"
status=$?
if [[ $shown != yes ]]; then
  echo "balloon_screenshot.sh: the test showed no balloon" >&2
  exit 1
fi
colours=$(identify -format '%k' "$png")
echo "screenshot: $png ($colours colours)"
if ((colours < 2)); then
  echo "balloon_screenshot.sh: the screenshot is blank" >&2
  exit 1
fi
exit "$status"
