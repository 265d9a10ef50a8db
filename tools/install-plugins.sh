#!/usr/bin/env bash
# Installs the built plug-ins for the current user, where Linux hosts look for them: Corvane's
# and Corvane Monitor's VST 2 libraries into ~/.vst, their VST 3 bundles into ~/.vst3 and their
# LV2 bundles into ~/.lv2. It installs whichever of them are built and names those that are not.
#   tools/install-plugins.sh [BUILD_DIR]
# BUILD_DIR is read from the current folder; without it, the repository's own build folder.
set -euo pipefail

if [ $# -gt 1 ] || [[ ${1:-} == -* ]]; then
    echo "usage: tools/install-plugins.sh [BUILD_DIR]   (default: the repository's build folder)" >&2
    exit 2
fi

repository=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$repository/build}

if [ ! -d "$build_dir" ]; then
    echo "install-plugins.sh: no build folder at $build_dir: build first (cmake -S $repository -B $build_dir && cmake --build $build_dir --target Corvane_All)" >&2
    exit 1
fi

build_dir=$(cd "$build_dir" && pwd)
artefacts="$build_dir/plugin/Corvane_artefacts/Release"
monitor_artefacts="$build_dir/monitor/plugin/CorvaneMonitor_artefacts/Release"

# name | what is built | for a bundle, the library inside it that only a finished build makes (.
# for a plain library) | where it goes | the target that builds it
# (Corvane Monitor's LV2 description is written when the build is configured, before its library.)
plugins=(
    "Corvane VST 2|$artefacts/VST/libCorvane.so|.|$HOME/.vst/Corvane.so|Corvane_All"
    "Corvane VST 3|$artefacts/VST3/Corvane.vst3|Contents/x86_64-linux/Corvane.so|$HOME/.vst3/Corvane.vst3|Corvane_All"
    "Corvane LV2|$artefacts/LV2/Corvane.lv2|libCorvane.so|$HOME/.lv2/Corvane.lv2|Corvane_All"
    "Corvane Monitor VST 2|$monitor_artefacts/VST/Corvane Monitor.so|.|$HOME/.vst/Corvane Monitor.so|CorvaneMonitor_All"
    "Corvane Monitor VST 3|$monitor_artefacts/VST3/Corvane Monitor.vst3|Contents/x86_64-linux/Corvane Monitor.so|$HOME/.vst3/Corvane Monitor.vst3|CorvaneMonitor_All"
    "Corvane Monitor LV2|$build_dir/monitor/lv2/CorvaneMonitor.lv2|CorvaneMonitor.so|$HOME/.lv2/CorvaneMonitor.lv2|CorvaneMonitor_LV2"
)

installed=()
missing=()
targets=()

for plugin in "${plugins[@]}"; do
    IFS='|' read -r name built inside destination target <<<"$plugin"

    library=$built
    [ "$inside" = . ] || library="$built/$inside"

    if [ ! -f "$library" ]; then
        missing+=("$name")
        [[ " ${targets[*]} " == *" $target "* ]] || targets+=("$target")
        continue
    fi

    mkdir -p "$(dirname "$destination")"

    if [ "$inside" = . ]; then
        install -m 0755 "$built" "$destination"
    else
        # Bundles are replaced whole, so that no file of an older build stays behind.
        rm -rf "$destination"
        cp -R "$built" "$destination"
    fi

    installed+=("$name")
done

list() {
    local IFS=,
    echo "$*" | sed 's/,/, /g'
}

if [ ${#installed[@]} -gt 0 ]; then
    echo "Installed $(list "${installed[@]}") into $HOME/.vst, $HOME/.vst3 and $HOME/.lv2"
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "Not built, so not installed: $(list "${missing[@]}") (cmake --build $build_dir --target ${targets[*]})" >&2
fi

[ ${#installed[@]} -gt 0 ]
