#!/bin/bash
# Builds the JSON benchmark with the host compiler (-O2) and runs it.
# Arguments go to the benchmark (e.g. --benchmark_filter=Read).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build="${OV_JSON_BENCH_BUILD:-${TMPDIR:-/tmp}/ov-json-bench}"
missing=()
dpkg -s libbenchmark-dev >/dev/null 2>&1 || missing+=(libbenchmark-dev)
dpkg -s nlohmann-json3-dev >/dev/null 2>&1 || missing+=(nlohmann-json3-dev)
if ((${#missing[@]})); then
  apt-get update -qq && apt-get install -y -qq "${missing[@]}"
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build "$build" >/dev/null
exec "$build/json_bench" --benchmark_min_time=0.3 "$@"
