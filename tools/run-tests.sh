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
env -u DISPLAY ./bench/corvane_gui_bench --benchmark_min_time=0.05
cd ..

# Third-party validators on the Linux builds, as users' hosts would run them.
tools/run-validators.sh "$build_dir"

# Hosts make and remove instances on their own threads while the scene runs on the message
# thread: our LV2 host test again under ThreadSanitizer, which must report nothing. Only that
# test (and the library under it) is built in this configuration.
tsan_dir=${CORVANE_TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$tsan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCORVANE_SANITIZERS=thread -DCORVANE_BUILD_BENCHMARKS=OFF
cmake --build "$tsan_dir" -j "$(nproc)" --target lv2_thread_host_test
echo "== lv2_thread_host_test (ThreadSanitizer)"
env -u DISPLAY TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$tsan_dir/tests/hosts/lv2_thread_host_test" --gtest_brief=1

# The headless tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# saved-state fuzzer for a while (CORVANE_FUZZ_SECONDS, 60 by default; longer on demand).
sanitize_dir=${CORVANE_SANITIZE_BUILD_DIR:-build-sanitize}
sanitized_tests=(encoder_test processor_test scene_test lookandfeel_test editor_test)
cmake -S . -B "$sanitize_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCORVANE_SANITIZERS=address,undefined -DCORVANE_BUILD_FUZZERS=ON -DCORVANE_BUILD_BENCHMARKS=OFF
cmake --build "$sanitize_dir" -j "$(nproc)" --target state_fuzzer lv2_thread_host_test "${sanitized_tests[@]}"

for test in "${sanitized_tests[@]}" hosts/lv2_thread_host_test; do
    echo "== $test (sanitized)"
    env -u DISPLAY "$sanitize_dir/tests/$test" --gtest_brief=1
done

# The fuzzer reports progress thousands of times a minute: that goes to a log beside the build;
# the log shows its final statistics, and all of it when the fuzzer fails.
corpus=$(mktemp -d)
cp tests/fuzz/corpus/* "$corpus/"
fuzz_log="$sanitize_dir/state_fuzzer.log"
echo "== state_fuzzer for ${CORVANE_FUZZ_SECONDS:-60} s (log: $fuzz_log)"
if "$sanitize_dir/tests/fuzz/state_fuzzer" -max_total_time="${CORVANE_FUZZ_SECONDS:-60}" -timeout=5 -max_len=4096 \
    -print_final_stats=1 "$corpus" >"$fuzz_log" 2>&1; then
    grep -E '^(Done |stat::)' "$fuzz_log" || tail -n 20 "$fuzz_log"
    rm -rf "$corpus"
else
    status=$?
    cat "$fuzz_log"
    echo "state_fuzzer failed with status $status; its corpus is in $corpus" >&2
    exit "$status"
fi

# The Windows DLL, cross-built with mingw-w64, and its tests under Wine: the VST 2 and AAX
# host-level tests, its exports, imports and version resource, and the editor on screen (the
# screenshot lands in build-windows/artifacts).
windows_dir=${CORVANE_WINDOWS_BUILD_DIR:-build-windows}
CORVANE_WINDOWS_BUILD_DIR=$windows_dir tools/build-windows.sh --tests
ctest --test-dir "$windows_dir/tests/windows" --output-on-failure
