#!/usr/bin/env bash
# Corvane - first-order ambisonic panner
# Copyright (C) 2026 Kestrune
# SPDX-License-Identifier: GPL-3.0-or-later
#
# tools/install-plugins.sh against build folders laid out as the build makes them, with a home of
# the test's own: it installs what is built, names what is not, and reads a relative build folder
# from where it is run.
#   install_plugins_test.sh <install-plugins.sh>
set -euo pipefail

script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A build folder as configuring makes it (Corvane Monitor's LV2 description, without its library),
# with the given plug-ins' libraries "built".
make_build() {
    local build=$1
    shift
    mkdir -p "$build/monitor/lv2/CorvaneMonitor.lv2" "$build/monitor/plugin/CorvaneMonitor_artefacts/Release/VST3"
    touch "$build/monitor/lv2/CorvaneMonitor.lv2/manifest.ttl"

    for part in "$@"; do
        case $part in
            corvane)
                local release="$build/plugin/Corvane_artefacts/Release"
                mkdir -p "$release/VST" "$release/VST3/Corvane.vst3/Contents/x86_64-linux" "$release/LV2/Corvane.lv2"
                echo new >"$release/VST/libCorvane.so"
                echo new >"$release/VST3/Corvane.vst3/Contents/x86_64-linux/Corvane.so"
                echo new >"$release/LV2/Corvane.lv2/libCorvane.so"
                touch "$release/LV2/Corvane.lv2/manifest.ttl"
                ;;
            monitor)
                local release="$build/monitor/plugin/CorvaneMonitor_artefacts/Release"
                mkdir -p "$release/VST" "$release/VST3/Corvane Monitor.vst3/Contents/x86_64-linux"
                echo new >"$release/VST/Corvane Monitor.so"
                echo new >"$release/VST3/Corvane Monitor.vst3/Contents/x86_64-linux/Corvane Monitor.so"
                echo new >"$build/monitor/lv2/CorvaneMonitor.lv2/CorvaneMonitor.so"
                ;;
        esac
    done
}

# Runs the script from a folder of its own with a relative build folder and a fresh home.
run() {
    local name=$1
    shift
    home="$work/$name/home"
    mkdir -p "$home" "$work/$name/here"
    make_build "$work/$name/here/my-build" "$@"
    set +e
    (cd "$work/$name/here" && HOME="$home" "$script" my-build >"$work/$name/out" 2>"$work/$name/err")
    status=$?
    set -e
    out=$(cat "$work/$name/out")
    err=$(cat "$work/$name/err")
}

corvane_files=(".vst/Corvane.so" ".vst3/Corvane.vst3/Contents/x86_64-linux/Corvane.so" ".lv2/Corvane.lv2/libCorvane.so")
monitor_files=(".vst/Corvane Monitor.so" ".vst3/Corvane Monitor.vst3/Contents/x86_64-linux/Corvane Monitor.so"
    ".lv2/CorvaneMonitor.lv2/CorvaneMonitor.so")

# Corvane_All alone, as the README's install section builds it.
run corvane-only corvane
[ "$status" -eq 0 ] || fail "corvane-only: exit status $status: $err"
for file in "${corvane_files[@]}"; do
    [ -f "$home/$file" ] || fail "corvane-only: $file not installed"
done
[ ! -e "$home/.lv2/CorvaneMonitor.lv2" ] || fail "corvane-only: Corvane Monitor's unbuilt LV2 bundle was installed"
[ ! -e "$home/.vst/Corvane Monitor.so" ] || fail "corvane-only: Corvane Monitor's VST 2 was installed"
[[ $err == "Not built, so not installed: Corvane Monitor VST 2, Corvane Monitor VST 3, Corvane Monitor LV2 (cmake --build $work/corvane-only/here/my-build --target CorvaneMonitor_All CorvaneMonitor_LV2)" ]] ||
    fail "corvane-only: stderr was: $err"
[[ $out == "Installed Corvane VST 2, Corvane VST 3, Corvane LV2 into $home/.vst, $home/.vst3 and $home/.lv2" ]] ||
    fail "corvane-only: stdout was: $out"

# Everything built, over an older install whose bundles hold a file the new build has not.
home="$work/everything/home"
mkdir -p "$home/.vst3/Corvane.vst3" "$home/.lv2/CorvaneMonitor.lv2"
touch "$home/.vst3/Corvane.vst3/stale" "$home/.lv2/CorvaneMonitor.lv2/stale"
run everything corvane monitor
[ "$status" -eq 0 ] || fail "everything: exit status $status: $err"
[ -z "$err" ] || fail "everything: stderr was: $err"
for file in "${corvane_files[@]}" "${monitor_files[@]}"; do
    [ "$(cat "$home/$file" 2>/dev/null)" = new ] || fail "everything: $file not installed"
done
[ ! -e "$home/.vst3/Corvane.vst3/stale" ] && [ ! -e "$home/.lv2/CorvaneMonitor.lv2/stale" ] ||
    fail "everything: an older bundle's file stayed behind"
[ -x "$home/.vst/Corvane.so" ] || fail "everything: the VST 2 library is not executable"

# Nothing built: nothing installed, and a failure.
run nothing
[ "$status" -eq 1 ] || fail "nothing: exit status $status"
[ -z "$(find "$home" -mindepth 1 -print -quit)" ] || fail "nothing: something was installed"
[[ $err == "Not built, so not installed: Corvane VST 2, Corvane VST 3, Corvane LV2, Corvane Monitor VST 2,"* ]] ||
    fail "nothing: stderr was: $err"

# A build folder that is not there, relative to where the script is run.
set +e
err=$(cd "$work" && HOME="$work/none" "$script" no-such-build 2>&1 >/dev/null)
status=$?
set -e
[ "$status" -eq 1 ] || fail "missing build folder: exit status $status"
[[ $err == "install-plugins.sh: no build folder at no-such-build: build first"* ]] || fail "missing build folder: stderr was: $err"
[ ! -e "$work/none" ] || fail "missing build folder: a home folder was made"

if [ "$failures" -gt 0 ]; then
    exit 1
fi

echo "install-plugins.sh: all cases passed"
