#!/bin/bash
# What build/wine-run passes on to its reader (ctest) when the program's child
# outlives it, when the run is killed as ctest's time limit kills it, and when
# Wine failed to start the program.
#   wine_run_test.sh <wine runner> <output-probe.exe>
# Every wait is for an event (a line, the end of a pipe, a process's end); the
# limits on them only turn a fault into a failure instead of a hang.
set -uo pipefail
runner=$1 probe=$2
tag="wine-run-test-$$"
dir=$(mktemp -d)
failures=0
run=
child=

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The processes whose parent is $1.
children_of() {
  local stat line fields
  for stat in /proc/[0-9]*/stat; do
    IFS= read -r line 2>/dev/null <"$stat" || continue
    read -ra fields <<<"${line##*) }"
    if [[ ${fields[1]} == "$1" ]]; then
      stat=${stat#/proc/}
      echo "${stat%/stat}"
    fi
  done
}

# As ctest ends a test at its time limit: the process stopped, each of its
# descendants stopped and killed in turn, then the process killed; SIGKILL
# throughout, so no trap of the script runs.
kill_tree() {
  kill -STOP "$1" 2>/dev/null || return 0
  local kid
  for kid in $(children_of "$1"); do kill_tree "$kid"; done
  kill -KILL "$1" 2>/dev/null
}

# The process whose command line holds $1 (Wine shows a Windows process's own
# command line).
process_with() {
  local f words
  for f in /proc/[0-9]*/cmdline; do
    mapfile -d '' -t words 2>/dev/null <"$f" || continue
    if [[ "${words[*]}" == *"$1"* ]]; then
      f=${f#/proc/}
      echo "${f%/cmdline}"
      return 0
    fi
  done
  return 1
}

# Whether process $1 still runs (a zombie has ended).
alive() {
  local line
  IFS= read -r line 2>/dev/null <"/proc/$1/stat" || return 1
  line=${line##*) }
  [[ ${line:0:1} != Z ]]
}

cleanup() {
  [[ -n ${to_run:-} ]] && exec {to_run}>&-
  [[ -n $run ]] && kill_tree "$run"
  [[ -n $child ]] && kill -KILL "$child" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

# Starts the runner on the probe with the given arguments, its standard input,
# output and error on pipes of this script: to_run, from_run and from_err
# (standard error joins standard output, as under ctest, unless $split is set).
start() {
  rm -f "$dir/in" "$dir/out" "$dir/err"
  mkfifo "$dir/in" "$dir/out" "$dir/err"
  if [[ -n ${split:-} ]]; then
    "$runner" "$probe" "$@" <"$dir/in" >"$dir/out" 2>"$dir/err" &
  else
    "$runner" "$probe" "$@" <"$dir/in" >"$dir/out" 2>&1 &
  fi
  run=$!
  exec {to_run}>"$dir/in" {from_run}<"$dir/out"
  if [[ -n ${split:-} ]]; then exec {from_err}<"$dir/err"; fi
}

# Reads lines from descriptor $1 into $got until one equals $2 (or, with no
# $2, to the pipe's end); status 0 once it came, 1 at the end, 2 if nothing
# came for $3 seconds.
got=()
read_until() {
  local line status
  while true; do
    IFS= read -r -t "$3" -u "$1" line
    status=$?
    if ((status > 128)); then return 2; fi
    if ((status != 0)); then
      [[ -n $line ]] && got+=("${line%$'\r'}")
      [[ -z ${2:-} ]] && return 0 || return 1
    fi
    got+=("${line%$'\r'}")
    [[ -n ${2:-} && ${line%$'\r'} == "$2" ]] && return 0
  done
}

has_line() {
  local line
  for line in "${got[@]}"; do [[ $line == "$1" ]] && return 0; done
  return 1
}

echo "== a child that inherited the program's standard output and error lives on"
got=()
start spawn "$tag"
read_until "$from_run" "probe: spawn writes to standard output" 120 || fail "the program's standard output did not come"
read_until "$from_run" "" 60 \
  || fail "the runner's output did not end while the program's child lived (ctest would wait for it)"
printf '  runner: %s\n' "${got[@]}"
has_line "probe: spawn writes to standard error" || fail "the program's standard error did not come"
child=$(process_with "output-probe.exe hold $tag") || fail "the program's child was not running when the output ended"
# The child ends with its standard input.
exec {to_run}>&- {from_run}<&-
to_run=
wait "$run"
status=$?
run=
((status == 0)) || fail "the runner's status was $status, not the program's 0"
if [[ -n $child ]]; then
  for _ in $(seq 1200); do alive "$child" || break; sleep 0.05; done
  if alive "$child"; then fail "the program's child did not end with its input"; fi
  child=
fi

echo "== the run killed as ctest's time limit kills it, the program still running"
got=()
split=1 start block "$tag"
if read_until "$from_run" "probe: blocking" 120; then
  echo "  standard output: ${got[*]}"
  got=()
  # Written before the line above; it must reach the reader while the program
  # still runs, for a kill leaves no later chance.
  if read_until "$from_err" "probe: written to standard error before blocking" 60; then
    echo "  standard error: ${got[*]}"
  else
    fail "the program's standard error did not reach the reader while it ran"
  fi
else
  fail "the program's standard output did not come while it ran: ${got[*]}"
fi
kill_tree "$run"
got=()
read_until "$from_run" "" 60 && read_until "$from_err" "" 60 \
  || fail "the output pipes stayed open after the run was killed"
{ wait "$run"; } 2>/dev/null
run=
exec {to_run}>&- {from_run}<&- {from_err}<&-
to_run=
if left=$(process_with "output-probe.exe block $tag"); then
  fail "the program outlived the kill (process $left)"
  kill -KILL "$left"
fi

echo "== a start that Wine failed is made again; a program that ran keeps its status"
marker="$dir/started-once"
# arguments | status | standard output
cases=(
  "fail-once Z:${marker//\//\\}|0|probe: started again"
  "exit 1 ran|1|ran"
  "exit 3|3|"
)
for row in "${cases[@]}"; do
  IFS='|' read -r args want_status want_out <<<"$row"
  read -ra argv <<<"$args"
  out=$("$runner" "$probe" "${argv[@]}" </dev/null 2>"$dir/stderr")
  status=$?
  out=${out//$'\r'/}
  echo "  $args: status $status, output [$out]"
  ((status == want_status)) || fail "$args: status $status, not $want_status ($(cat "$dir/stderr"))"
  [[ $out == "$want_out" ]] || fail "$args: output [$out], not [$want_out]"
done

if ((failures > 0)); then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
