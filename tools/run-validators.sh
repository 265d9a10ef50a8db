#!/usr/bin/env bash
# Runs the third-party plug-in validators on the Linux builds, as a user's host would see them:
# pluginval at strictness 10, three times in random test order, on the VST 3, LV2 and VST 2
# builds and on Corvane Monitor's LV2 (its editor tests on a virtual display with a window
# manager; the Monitor's LV2 has no editor, so pluginval skips them there), and the VST 3 SDK's
# validator with its extensive tests.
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
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A private home: LV2 plug-ins are found by URI in ~/.lv2, and nothing leaks between runs.
export HOME="$work/home"
mkdir -p "$HOME/.lv2"
cp -r "$lv2" "$monitor_lv2" "$HOME/.lv2/"

# A virtual display with a window manager, for the editor tests.
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 20 display_number <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

failed=0

validate() {  # <name> <plug-in path or URI> [further pluginval options]
    local name=$1 plugin=$2
    shift 2
    local log="$work/pluginval-${name// /-}.log"
    echo "== pluginval, strictness 10, $*: $name"
    if timeout 1200 "$pluginval" --strictness-level 10 "$@" --validate "$plugin" >"$log" 2>&1; then
        grep -m1 '^Random seed' "$log" || true
        tail -n 1 "$log"
    else
        echo "pluginval FAILED on $name; its log:"
        grep -v '^JUCE Assertion failure in juce_LV2PluginFormat' "$log" | tail -n 80
        failed=1
    fi
}

validate VST3 "$vst3" --repeat 3 --randomise
validate VST2 "$vst2" --repeat 3 --randomise

# pluginval's LV2 host saves the parameter values it last wrote to the plug-in's ports, while
# it reports the values set since (it writes them only when it next processes). Its state
# restoration test, run straight after a test that sets values without processing, thus
# compares against values the host never saved: in random order that test fails whatever the
# plug-in does. The LV2 build runs every other test in random order, and every test, that one
# included, in pluginval's own order; tests/hosts/Lv2HostTest.cpp checks restores through the
# ports in every order that matters.
printf 'Plugin state restoration\n' >"$work/lv2-disabled-tests"
validate "LV2 (random order)" "$lv2_uri" --repeat 3 --randomise --disabled-tests "$work/lv2-disabled-tests"
validate "LV2 (every test)" "$lv2_uri" --repeat 3

# Corvane Monitor, its head tracking listening (as users have it) on a free port rather than on
# 7000, which another program of the machine may hold.
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_CONFIG_HOME/Kestrune"
tracker_port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="oscPort" val="%s"/>\n</PROPERTIES>\n' \
    "$tracker_port" >"$XDG_CONFIG_HOME/Kestrune/CorvaneMonitor.settings"

# Corvane Monitor's LV2 keeps no state beyond its ports, which that host saves: the same two runs.
validate "Monitor LV2 (random order)" "$monitor_lv2_uri" --repeat 3 --randomise --disabled-tests "$work/lv2-disabled-tests"
validate "Monitor LV2 (every test)" "$monitor_lv2_uri" --repeat 3

validate "Corvane Monitor VST3" "$monitor_vst3" --repeat 3 --randomise
validate "Corvane Monitor VST2" "$monitor_vst2" --repeat 3 --randomise

for plugin in "$vst3" "$monitor_vst3"; do
    echo "== VST 3 SDK validator -e: $plugin"
    if timeout 600 "$validator" -e "$plugin" >"$work/validator.log" 2>&1; then
        grep 'Result:' "$work/validator.log"
    else
        echo "validator FAILED; its log:"
        tail -n 80 "$work/validator.log"
        failed=1
    fi
done

exit "$failed"
