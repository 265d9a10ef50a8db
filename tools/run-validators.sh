#!/usr/bin/env bash
# Runs the third-party plug-in validators on the Linux builds, as a user's host would see them:
# pluginval at strictness 10, three times in random test order, on the VST 3, LV2 and VST 2
# builds and on Corvane Monitor's LV2 (its editor tests on a virtual display with a window
# manager; the Monitor's LV2 has no editor, so pluginval skips them there), and the VST 3 SDK's
# validator with its extensive tests, all side by side.
#
#   tools/run-validators.sh [build-dir]        (default: build)
#
# The validators' sources live beside the repository, in ../shared/validators; their build.sh
# builds them once into a cache. Without that folder this script says so and does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
validators=../shared/validators

if [ ! -x "$validators/build.sh" ]; then
    echo "== validators: SKIPPED, $validators/build.sh not found (pluginval and the VST 3 validator were not run)"
    exit 0
fi

artefacts="$build_dir/plugin/Corvane_artefacts/Release"
vst3="$artefacts/VST3/Corvane.vst3"
lv2="$artefacts/LV2/Corvane.lv2"
vst2="$artefacts/VST/libCorvane.so"
monitor_lv2="$build_dir/monitor/lv2/CorvaneMonitor.lv2"

monitor_artefacts="$build_dir/monitor/plugin/CorvaneMonitor_artefacts/Release"
monitor_vst3="$monitor_artefacts/VST3/Corvane Monitor.vst3"
monitor_vst2="$monitor_artefacts/VST/Corvane Monitor.so"

for plugin in "$vst3" "$lv2" "$vst2" "$monitor_vst3" "$monitor_vst2" "$monitor_lv2"; do
    [ -e "$plugin" ] || { echo "missing $plugin: build the plug-ins first" >&2; exit 1; }
done

# LV2 plug-ins are validated by URI, as the bundle's manifest names it.
manifest_uri() { sed -n 's/^<\(https[^>]*\)>.*/\1/p' "$1/manifest.ttl" | head -n 1; }
lv2_uri=$(manifest_uri "$lv2")
monitor_lv2_uri=$(manifest_uri "$monitor_lv2")

# One pluginval that hosts VST 2 through our own header as well as VST 3 and LV2.
echo "== building the validators (cached after the first run)"
paths=$(CORVANE_VST2_HEADERS=plugin/vst2sdk "$validators/build.sh" all)
pluginval=$(sed -n 's/^pluginval=//p' <<<"$paths")
validator=$(sed -n 's/^validator=//p' <<<"$paths")

# pluginval reads its options from the environment too; the command line alone decides here.
unset STRICTNESS_LEVEL REPEAT TIMEOUT_MS SKIP_GUI_TESTS RANDOMISE VERBOSE

work=$(mktemp -d)
pids=()
declare -A running=()  # the validators' runs: process -> its report
cleanup() {
    for pid in "${pids[@]}" "${!running[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
    rm -f "/dev/shm/corvane-scene-$(id -u)-${CORVANE_SCENE_GROUP:-none}"
}
trap cleanup EXIT

# A private home: LV2 plug-ins are found by URI in ~/.lv2, and nothing leaks between runs.
export HOME="$work/home"
# A scene of the computer shared only by the validators' own runs, as a user's hosts share one.
export CORVANE_SCENE_GROUP="validators-$$"
mkdir -p "$HOME/.lv2"
cp -r "$lv2" "$monitor_lv2" "$HOME/.lv2/"

# A virtual display with a window manager, for the editor tests. Its number is the first free one
# from 99 up, never :0, which the framework takes for an empty DISPLAY and tests beside this one
# must not reach.
display_number=""
for candidate in $(seq 99 199); do
    [ -e "/tmp/.X$candidate-lock" ] && continue
    exec 3< <(Xvfb ":$candidate" -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
    xvfb_pid=$!
    if read -r -t 20 ready <&3 && [ "$ready" = "$candidate" ]; then
        pids+=("$xvfb_pid")
        display_number=$candidate
        break
    fi
    kill "$xvfb_pid" 2>/dev/null || true
done
[ -n "$display_number" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

failed=0

# The runs go side by side, each with a settings folder of its own: pluginval's tests spend their
# time waiting (for editors, timers and threads) rather than computing, so that all of them at
# once take about as long as the longest. Their reports follow in the order below.
reports=()
start() {  # <command...>: runs the command in the background, its output to a report
    local report
    report="$work/report-${#reports[@]}"
    reports+=("$report")
    "$@" >"$report" 2>&1 &
    running[$!]=$report
}

# Corvane Monitor's head tracking listens (as users have it) on a free port of each run's own
# rather than on 7000, which another program of the machine may hold.
read -r -a tracker_ports < <(python3 -c '
import socket
sockets = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(5)]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in sockets))')

settings() {  # [head-tracking port]: makes a settings folder for one run and prints its path
    local folder
    folder=$(mktemp -d "$work/config.XXXXXX")
    if [ -n "${1:-}" ]; then
        mkdir -p "$folder/Kestrune"
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="oscPort" val="%s"/>\n</PROPERTIES>\n' \
            "$1" >"$folder/Kestrune/CorvaneMonitor.settings"
    fi
    echo "$folder"
}

validate() {  # <name> <settings folder> <plug-in path or URI> [further pluginval options]
    local name=$1 config=$2 plugin=$3
    shift 3
    local log="$work/pluginval-${name// /-}.log" started=$SECONDS
    echo "== pluginval, strictness 10, $*: $name"
    if XDG_CONFIG_HOME="$config" timeout 1200 "$pluginval" --strictness-level 10 "$@" --validate "$plugin" >"$log" 2>&1; then
        grep -m1 '^Random seed' "$log" || true
        echo "$(tail -n 1 "$log") ($((SECONDS - started)) s)"
    else
        echo "pluginval FAILED on $name; its log:"
        grep -v '^JUCE Assertion failure in juce_LV2PluginFormat' "$log" | tail -n 80
        return 1
    fi
}

sdk_validate() {  # <settings folder> <VST 3 bundle>
    local config=$1 plugin=$2
    local log="$work/validator-${plugin##*/}.log"
    echo "== VST 3 SDK validator -e: $plugin"
    if XDG_CONFIG_HOME="$config" timeout 600 "$validator" -e "$plugin" >"$log" 2>&1; then
        grep 'Result:' "$log"
    else
        echo "validator FAILED; its log:"
        tail -n 80 "$log"
        return 1
    fi
}

# pluginval's LV2 host saves the parameter values it last wrote to the plug-in's ports, while
# it reports the values set since (it writes them only when it next processes). Its state
# restoration test, run straight after a test that sets values without processing, thus
# compares against values the host never saved: in random order that test fails whatever the
# plug-in does. The LV2 builds run every other test in random order, and every test, that one
# included, in pluginval's own order; tests/hosts/Lv2HostTest.cpp checks restores through the
# ports in every order that matters. Corvane Monitor's LV2 keeps its HRTF in its own state beside
# the ports, which that host saves: the same two runs.
printf 'Plugin state restoration\n' >"$work/lv2-disabled-tests"

start validate VST3 "$(settings)" "$vst3" --repeat 3 --randomise
start validate VST2 "$(settings)" "$vst2" --repeat 3 --randomise
start validate "LV2 (random order)" "$(settings)" "$lv2_uri" --repeat 3 --randomise --disabled-tests "$work/lv2-disabled-tests"
start validate "LV2 (every test)" "$(settings)" "$lv2_uri" --repeat 3
start validate "Monitor LV2 (random order)" "$(settings "${tracker_ports[0]}")" "$monitor_lv2_uri" \
    --repeat 3 --randomise --disabled-tests "$work/lv2-disabled-tests"
start validate "Monitor LV2 (every test)" "$(settings "${tracker_ports[1]}")" "$monitor_lv2_uri" --repeat 3
start validate "Corvane Monitor VST3" "$(settings "${tracker_ports[2]}")" "$monitor_vst3" --repeat 3 --randomise
start validate "Corvane Monitor VST2" "$(settings "${tracker_ports[3]}")" "$monitor_vst2" --repeat 3 --randomise
start sdk_validate "$(settings)" "$vst3"
start sdk_validate "$(settings "${tracker_ports[4]}")" "$monitor_vst3"

for pid in "${!running[@]}"; do
    wait "$pid" || failed=1
    unset "running[$pid]"
done
cat "${reports[@]}"

exit "$failed"
