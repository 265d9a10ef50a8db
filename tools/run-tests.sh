#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

tools/install-deps.sh test

# Every Corvane process of a user shares one scene. The tests' instances share none (as CTest
# also tells each test), so that tests side by side never see each other's sources; the tests of
# that scene, the window tests and the validators take scenes of their own.
export CORVANE_SCENE_GROUP=off

build_dir=${CORVANE_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=ON -DCORVANE_BUILD_BENCHMARKS=ON
cmake --build "$build_dir" -j "$(nproc)"

cd "$build_dir"
ctest --output-on-failure -j "$(nproc)"

# The benchmark runs briefly so that a broken build of it shows up; its figures are for people.
./bench/corvane_bench --benchmark_min_time=0.05
./bench/corvane_osc_bench --benchmark_min_time=0.05
./bench/corvane_monitor_bench --benchmark_min_time=0.05
./bench/corvane_monitor_design_bench --benchmark_min_time=0.05
# Corvane Monitor beside the reference binaural decoder in one host (more rounds for real figures).
env -u DISPLAY ./bench/corvane_monitor_host_bench 5
env -u DISPLAY ./bench/corvane_gui_bench --benchmark_min_time=0.05
./bench/corvane_scene_bench --benchmark_min_time=0.05
# Back to the repository (CORVANE_BUILD_DIR may be anywhere).
cd "$repo"

# Third-party validators on the Linux builds, as users' hosts would run them.
tools/run-validators.sh "$build_dir"

# Hosts make and remove instances on their own threads while the scene and remote control run on
# the message thread and their own: two host tests again under ThreadSanitizer, which must report
# nothing. Only those tests (and the library and VST 2 module under them) are built in this
# configuration. The framework takes an empty DISPLAY for ":0.0"; one that cannot exist keeps
# the instances headless.
tsan_dir=${CORVANE_TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$tsan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCORVANE_SANITIZERS=thread -DCORVANE_BUILD_BENCHMARKS=OFF
cmake --build "$tsan_dir" -j "$(nproc)" --target lv2_thread_host_test osc_host_test monitor_endpoint_test monitor_lv2_host_test shared_scene_test monitor_editor_test monitor_test

# A race shows only when the threads happen to meet, so the LV2 host test runs many times (about
# a second each). As under CTest, instances join no scene but those of a test's own group (the
# Monitor's LV2 test makes one, its scene thread beside run and cleanup).
# The Monitor's LV2 test plays a set of its own (CTest's fixture writes it in the other build).
/usr/bin/python3 tests/hosts/swapped_sofa.py "$tsan_dir/tests/hosts/monitor-lv2-hrtf/swapped.sofa"
for run in lv2_thread_host_test:20 osc_host_test:1 monitor_lv2_host_test:3; do
    test=${run%%:*}
    echo "== $test (ThreadSanitizer, ${run##*:} runs)"
    CORVANE_SCENE_GROUP=off DISPLAY=:59999 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        "$tsan_dir/tests/hosts/$test" --gtest_brief=1 --gtest_repeat="${run##*:}"
done

# Corvane Monitor's head-tracking endpoint, one per process, taken and let go on four threads
# while a tracker sends.
echo "== monitor_endpoint_test (ThreadSanitizer, 5 runs)"
env -u DISPLAY XDG_CONFIG_HOME="$tsan_dir/config" TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$tsan_dir/tests/monitor_endpoint_test" --gtest_brief=1 --gtest_repeat=5

# Corvane Monitor's filter sets swapped from three threads while its audio thread plays.
echo "== monitor_test, filter swaps (ThreadSanitizer, 5 runs)"
env -u DISPLAY TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$tsan_dir/tests/monitor_test" --gtest_brief=1 --gtest_repeat=5 --gtest_filter='MonitorDecoderSwap.*'

# The scene of the computer: its slots written and read on threads side by side, scenes of one
# group started and stopped while instances come and go.
echo "== shared_scene_test (ThreadSanitizer, 3 runs)"
DISPLAY=:59999 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$tsan_dir/tests/shared_scene_test" --gtest_brief=1 --gtest_repeat=3

# Corvane Monitor in that scene: its thread publishes the facing and reads the sources while the
# message thread turns the head and the editor takes them.
echo "== monitor_editor_test, the scene (ThreadSanitizer, 3 runs)"
DISPLAY=:59999 XDG_CONFIG_HOME="$tsan_dir/config" TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$tsan_dir/tests/monitor_editor_test" --gtest_brief=1 --gtest_repeat=3 --gtest_filter='MonitorScene*'

# A user's HRTF file, read in a child process, designed on the loader's thread and swapped in,
# while the test's thread plays and asks (the files are the SOFA reader's test files).
echo "== monitor_editor_test, HRTF files (ThreadSanitizer, 2 runs)"
/usr/bin/python3 tests/make_sofa_files.py "$tsan_dir/tests/sofa-files" >/dev/null
DISPLAY=:59999 XDG_CONFIG_HOME="$tsan_dir/config" TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$tsan_dir/tests/monitor_editor_test" --gtest_brief=1 --gtest_repeat=2 --gtest_filter='MonitorHrtf*'

# Remote control while the feedback host's name is never answered, in a mount namespace of its
# own (skipped, status 77, where none can be made).
echo "== osc_host_test with a silent name service (ThreadSanitizer)"
DISPLAY=:59999 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    tests/hosts/silent-name-service.sh "$tsan_dir/tests/hosts/osc_host_test" "$tsan_dir/silent-name-service" ||
    [ $? -eq 77 ]

# Bundles held for later from another computer: an address of a network namespace of the test's
# own, so that nothing leaves this machine (skipped, status 77, where none can be made).
echo "== osc_host_test from another computer (ThreadSanitizer)"
DISPLAY=:59999 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    tests/hosts/private-network.sh "$tsan_dir/tests/hosts/osc_host_test" \
    OscHostTest.DISABLED_HeldBundlesFromAnotherComputerGetNoMoreAnswers || [ $? -eq 77 ]

# The headless tests again under AddressSanitizer and UndefinedBehaviorSanitizer (among them the
# VST 2 host that closes an instance from inside its own parameter callback), and the
# fuzzers for a while (CORVANE_FUZZ_SECONDS, 60 by default, and CORVANE_OSC_FUZZ_SECONDS, 30 by
# default; longer on demand).
sanitize_dir=${CORVANE_SANITIZE_BUILD_DIR:-build-sanitize}
sanitized_tests=(encoder_test processor_test scene_test shared_scene_test lookandfeel_test editor_test remote_test monitor_endpoint_test monitor_design_test render_test hosts/lv2_thread_host_test
    hosts/vst2_teardown_host_test hosts/monitor_lv2_host_test hosts/monitor_teardown_host_test sofa_reader_test)
cmake -S . -B "$sanitize_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCORVANE_SANITIZERS=address,undefined -DCORVANE_BUILD_FUZZERS=ON -DCORVANE_BUILD_BENCHMARKS=OFF
cmake --build "$sanitize_dir" -j "$(nproc)" --target state_fuzzer osc_fuzzer monitor_fuzzer settings_fuzzer render_input_fuzzer shared_scene_fuzzer hrtf_message_fuzzer "${sanitized_tests[@]##*/}"

# The SOFA reader's files (CTest's fixture writes them in the other builds). Its test reads each
# broken one in the test's own process too, as the Windows build does.
/usr/bin/python3 tests/make_sofa_files.py "$sanitize_dir/tests/sofa-files"
/usr/bin/python3 tests/hosts/swapped_sofa.py "$sanitize_dir/tests/hosts/monitor-lv2-hrtf/swapped.sofa"
# And the Python design program's filters, which the design's test checks the design against.
/usr/bin/python3 tools/design_binaural_filters.py --out "$sanitize_dir/tests/python-filters" >/dev/null

for test in "${sanitized_tests[@]}"; do
    echo "== $test (sanitized)"
    env -u DISPLAY CORVANE_SCENE_GROUP=off LSAN_OPTIONS="suppressions=$repo/tests/lsan-suppressions.txt" \
        "$sanitize_dir/tests/$test" --gtest_brief=1
done

# A fuzzer reports progress thousands of times a minute: that goes to a log in the sanitizer
# build folder, and the test log shows its final statistics, or the whole log when it finds
# something (the input that did it is kept beside the log).
run_fuzzer() {  # <name> <seconds> <corpus folder or empty> [libFuzzer options...]
    local name=$1 seconds=$2 seeds=$3
    shift 3
    local corpus log="$sanitize_dir/$name.log"
    corpus=$(mktemp -d)
    [ -z "$seeds" ] || cp "$seeds"/* "$corpus/"
    echo "== $name for $seconds s (log: $log)"

    if "$sanitize_dir/tests/fuzz/$name" -max_total_time="$seconds" -timeout=5 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$sanitize_dir/$name-" "$@" "$corpus" >"$log" 2>&1; then
        grep -E '^(Done |stat::)' "$log" || tail -n 20 "$log"
        rm -rf "$corpus"
    else
        local status=$?
        cat "$log"
        echo "$name failed with status $status; its corpus is in $corpus" >&2
        exit "$status"
    fi
}

state_fuzzer() { run_fuzzer state_fuzzer "${CORVANE_FUZZ_SECONDS:-60}" tests/fuzz/corpus; }
# Remote control's fuzzer starts from nothing, with OSC's words as a dictionary: raw datagrams
# through the same reader and handler as the endpoint's socket.
osc_fuzzer() { run_fuzzer osc_fuzzer "${CORVANE_OSC_FUZZ_SECONDS:-30}" "" -dict=tests/fuzz/osc.dict; }
# Corvane Monitor's saved state and head-tracker datagrams, from nothing, with OSC's words.
monitor_fuzzer() { run_fuzzer monitor_fuzzer "${CORVANE_MONITOR_FUZZ_SECONDS:-30}" tests/fuzz/monitor-corpus -dict=tests/fuzz/osc.dict; }
# The settings file's reader and the check before the XML reader, from real and hostile files,
# with the words of XML and of the settings.
settings_fuzzer() { run_fuzzer settings_fuzzer "${CORVANE_SETTINGS_FUZZ_SECONDS:-30}" tests/fuzz/settings-corpus -dict=tests/fuzz/settings.dict; }
# The renderer's input files, from small WAV and AIFF files.
render_input_fuzzer() { run_fuzzer render_input_fuzzer "${CORVANE_RENDER_FUZZ_SECONDS:-30}" tests/fuzz/render-corpus; }
# The shared scene's segment as other processes may leave it, from nothing.
shared_scene_fuzzer() { run_fuzzer shared_scene_fuzzer "${CORVANE_SCENE_FUZZ_SECONDS:-30}" ""; }
# The SOFA reader's answer from its process, from a set and a refusal, with the message's magic and kinds.
hrtf_message_fuzzer() { run_fuzzer hrtf_message_fuzzer "${CORVANE_HRTF_FUZZ_SECONDS:-30}" tests/fuzz/hrtf-message-corpus -dict=tests/fuzz/hrtf-message.dict; }

# Each fuzzer runs on one core for its seconds. Where there are two, they run side by side: the
# state, settings and shared-scene fuzzers one after the other on one, the OSC, Monitor, renderer
# and HRTF-message fuzzers on the other (about the same seconds each side); each side's log
# follows when both have ended.
if [ "$(nproc)" -ge 2 ]; then
    (state_fuzzer && settings_fuzzer && shared_scene_fuzzer) >"$sanitize_dir/fuzzers-1.log" 2>&1 &
    first_side=$!
    (osc_fuzzer && monitor_fuzzer && render_input_fuzzer && hrtf_message_fuzzer) >"$sanitize_dir/fuzzers-2.log" 2>&1 &
    second_side=$!
    fuzz_status=0
    wait "$first_side" || fuzz_status=$?
    wait "$second_side" || fuzz_status=$?
    cat "$sanitize_dir/fuzzers-1.log" "$sanitize_dir/fuzzers-2.log"
    [ "$fuzz_status" -eq 0 ] || exit "$fuzz_status"
else
    state_fuzzer
    settings_fuzzer
    shared_scene_fuzzer
    osc_fuzzer
    monitor_fuzzer
    render_input_fuzzer
    hrtf_message_fuzzer
fi

# The Windows DLL, cross-built with mingw-w64, and its tests under Wine: the VST 2 and AAX
# host-level tests, its exports, imports and version resource, the editor on screen (the
# screenshot lands in build-windows/artifacts) and pluginval, built for Windows too.
windows_dir=${CORVANE_WINDOWS_BUILD_DIR:-build-windows}
CORVANE_WINDOWS_BUILD_DIR=$windows_dir tools/build-windows.sh --tests
ctest --test-dir "$windows_dir/tests/windows" --output-on-failure -j "$(nproc)"
