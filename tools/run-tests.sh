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
cd ..

# The headless tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# saved-state fuzzer for a while (CORVANE_FUZZ_SECONDS, 60 by default; longer on demand).
sanitize_dir=${CORVANE_SANITIZE_BUILD_DIR:-build-sanitize}
sanitized_tests=(encoder_test processor_test scene_test lookandfeel_test editor_test remote_test)
cmake -S . -B "$sanitize_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCORVANE_SANITIZERS=address,undefined -DCORVANE_BUILD_FUZZERS=ON -DCORVANE_BUILD_BENCHMARKS=OFF
cmake --build "$sanitize_dir" -j "$(nproc)" --target state_fuzzer osc_fuzzer "${sanitized_tests[@]}"

for test in "${sanitized_tests[@]}"; do
    echo "== $test (sanitized)"
    env -u DISPLAY "$sanitize_dir/tests/$test" --gtest_brief=1
done

corpus=$(mktemp -d)
cp tests/fuzz/corpus/* "$corpus/"
"$sanitize_dir/tests/fuzz/state_fuzzer" -max_total_time="${CORVANE_FUZZ_SECONDS:-60}" -timeout=5 -max_len=4096 \
    -print_final_stats=1 "$corpus"
rm -rf "$corpus"

# The remote-control fuzzer (CORVANE_OSC_FUZZ_SECONDS, 30 by default). Its progress goes to a
# log: the test log gets the final statistics, or the whole report when it finds something (the
# input that did it is kept in the sanitizer build folder).
osc_corpus=$(mktemp -d)
osc_fuzz_log=$(mktemp)
echo "== osc_fuzzer"
if "$sanitize_dir/tests/fuzz/osc_fuzzer" -max_total_time="${CORVANE_OSC_FUZZ_SECONDS:-30}" -timeout=5 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$sanitize_dir/" "$osc_corpus" > "$osc_fuzz_log" 2>&1; then
    grep '^stat::' "$osc_fuzz_log"
    rm -rf "$osc_corpus" "$osc_fuzz_log"
else
    grep -v -E '^#[0-9]+' "$osc_fuzz_log"
    echo "osc_fuzzer failed; its log is $osc_fuzz_log" >&2
    exit 1
fi

# The remote-control host test under ThreadSanitizer: three VST 2 instances whose OSC, message
# and audio threads meet. The framework takes an empty DISPLAY for ":0.0"; one that cannot exist
# keeps the instances headless.
tsan_dir=${CORVANE_TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$tsan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCORVANE_SANITIZERS=thread -DCORVANE_BUILD_BENCHMARKS=OFF
cmake --build "$tsan_dir" -j "$(nproc)" --target osc_host_test
echo "== osc_host_test (ThreadSanitizer)"
DISPLAY=:59999 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$tsan_dir/tests/hosts/osc_host_test" --gtest_brief=1

# The Windows DLL, cross-built with mingw-w64, and its tests under Wine: the VST 2 and AAX
# host-level tests, its exports, imports and version resource, and the editor on screen (the
# screenshot lands in build-windows/artifacts).
windows_dir=${CORVANE_WINDOWS_BUILD_DIR:-build-windows}
CORVANE_WINDOWS_BUILD_DIR=$windows_dir tools/build-windows.sh --tests
ctest --test-dir "$windows_dir/tests/windows" --output-on-failure
