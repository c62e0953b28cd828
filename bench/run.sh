#!/bin/bash
# make bench: builds in Release, generates the workloads into a temporary
# folder, times the tools against the floors for their work, runs the
# micro-benchmarks, then the collection workloads. RUNS sets the number of
# timed pairs (default 15); COLLECTIONS the sizes of the collections
# (default 20000; "20000 100000" for both, "" for none).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTICHEL_BENCH=ON -DSTICHEL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/make_workload" "$work"

echo "== whole runs, output checked on every run"
status=0
"$build/pipe_bench" "$build" "$work" "${RUNS:-15}" || status=$?
rm -rf "$work"/*

echo "== micro-benchmarks"
"$build/micro_bench" --benchmark_min_time=0.2

collections=${COLLECTIONS-20000}
if [ -n "$collections" ]; then
  echo "== collections"
  # shellcheck disable=SC2086 # one argument per size
  bash bench/collection.sh "$build" $collections || status=1
fi
exit $status
