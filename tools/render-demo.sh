#!/usr/bin/env bash
# Builds corvane-render and runs it once: the built-in demo, or the arguments given.
#   tools/render-demo.sh [corvane-render options...]
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh render

build_dir=${CORVANE_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" --target corvane-render -j "$(nproc)"

mkdir -p out
cd out
"../$build_dir/tools/render/corvane-render" "$@"
