#!/bin/bash
# Runs ctest on the build tree under Xvfb and the build's Wine prefix.
# Arguments go to ctest (e.g. -R json -j8).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${OV_BUILD_DIR:-$root/build}"
source "$root/tools/wine-session.sh"
if ! wine_session_begin "$build"; then
  echo "tools/ctest.sh: the Wine session is not fit for the tests (see above); no test was run" >&2
  exit 1
fi
log=$(mktemp)
ctest --test-dir "$build" --output-on-failure --timeout 300 "$@" 8>&- 9>&- | tee "$log"
rc=$?
wine_session_end
# ctest lists the tests that reported themselves skipped after its summary;
# the last line restates the counts on its own.
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
if [[ -n $summary ]]; then
  failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
  total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$summary")
  skipped=$(grep -cE '\(Skipped\)$' "$log")
  echo "$((total - failed - skipped)) passed, $failed failed, $skipped skipped"
fi
rm -f "$log"
exit $rc
