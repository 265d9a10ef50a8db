#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test

build_dir=${CORVANE_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=ON -DCORVANE_BUILD_BENCHMARKS=ON
cmake --build "$build_dir" -j "$(nproc)"

cd "$build_dir"
ctest --output-on-failure -j "$(nproc)"

# The benchmark runs briefly so that a broken build of it shows up; its figures are for people.
./bench/corvane_bench --benchmark_min_time=0.05
