#!/usr/bin/env bash
# Installs the built plug-ins for the current user: the VST 2 library into ~/.vst, the VST 3
# bundle into ~/.vst3 and the LV2 bundle into ~/.lv2, where Linux hosts look for them.
#   tools/install-plugins.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
artefacts="$build_dir/plugin/Corvane_artefacts/Release"

vst2="$artefacts/VST/libCorvane.so"
vst3="$artefacts/VST3/Corvane.vst3"
lv2="$artefacts/LV2/Corvane.lv2"

for built in "$vst2" "$vst3" "$lv2"; do
    if [ ! -e "$built" ]; then
        echo "$built is missing: build the plug-ins first (cmake --build $build_dir --target Corvane_All)" >&2
        exit 1
    fi
done

mkdir -p "$HOME/.vst" "$HOME/.vst3" "$HOME/.lv2"

# Bundles are replaced whole, so that no file of an older build stays behind.
install -m 0755 "$vst2" "$HOME/.vst/Corvane.so"
rm -rf "$HOME/.vst3/Corvane.vst3" "$HOME/.lv2/Corvane.lv2"
cp -R "$vst3" "$HOME/.vst3/"
cp -R "$lv2" "$HOME/.lv2/"

echo "Installed Corvane into $HOME/.vst, $HOME/.vst3 and $HOME/.lv2"
