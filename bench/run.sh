#!/bin/bash
# make bench: builds in Release, generates the workloads into a temporary
# folder, times the tool against cat of its expected listing, and runs the
# micro-benchmarks. RUNS sets the number of timed pairs (default 15).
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

echo "== micro-benchmarks"
"$build/micro_bench" --benchmark_min_time=0.2
exit $status
