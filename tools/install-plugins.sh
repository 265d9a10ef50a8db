#!/usr/bin/env bash
# Installs the built plug-ins for the current user, where Linux hosts look for them: Corvane's
# and Corvane Monitor's VST 2 libraries into ~/.vst, their VST 3 bundles into ~/.vst3 and their
# LV2 bundles into ~/.lv2.
#   tools/install-plugins.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
artefacts="$build_dir/plugin/Corvane_artefacts/Release"
monitor_artefacts="$build_dir/monitor/plugin/CorvaneMonitor_artefacts/Release"

vst2="$artefacts/VST/libCorvane.so"
vst3="$artefacts/VST3/Corvane.vst3"
lv2="$artefacts/LV2/Corvane.lv2"
monitor_vst2="$monitor_artefacts/VST/Corvane Monitor.so"
monitor_vst3="$monitor_artefacts/VST3/Corvane Monitor.vst3"
monitor_lv2="$build_dir/monitor/lv2/CorvaneMonitor.lv2"

for built in "$vst2" "$vst3" "$lv2" "$monitor_vst2" "$monitor_vst3" "$monitor_lv2"; do
    if [ ! -e "$built" ]; then
        echo "$built is missing: build the plug-ins first (cmake --build $build_dir --target Corvane_All CorvaneMonitor_All CorvaneMonitor_LV2)" >&2
        exit 1
    fi
done

mkdir -p "$HOME/.vst" "$HOME/.vst3" "$HOME/.lv2"

# Bundles are replaced whole, so that no file of an older build stays behind.
install -m 0755 "$vst2" "$HOME/.vst/Corvane.so"
install -m 0755 "$monitor_vst2" "$HOME/.vst/Corvane Monitor.so"
rm -rf "$HOME/.vst3/Corvane.vst3" "$HOME/.lv2/Corvane.lv2" \
    "$HOME/.vst3/Corvane Monitor.vst3" "$HOME/.lv2/CorvaneMonitor.lv2"
cp -R "$vst3" "$monitor_vst3" "$HOME/.vst3/"
cp -R "$lv2" "$monitor_lv2" "$HOME/.lv2/"

echo "Installed Corvane and Corvane Monitor into $HOME/.vst, $HOME/.vst3 and $HOME/.lv2"
