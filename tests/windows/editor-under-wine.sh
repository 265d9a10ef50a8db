#!/bin/sh
# Usage: editor-under-wine.sh EDITOR_HOST.exe Corvane.dll SCREENSHOT.png
# Opens the plug-in's editor through the VST 2 interface in a plain host window under Wine, on
# a virtual X display of its own, and saves a screenshot of the screen while the editor shows.
# Fails if the editor does not open or shows next to nothing.
set -eu

if [ "${1:-}" != --on-display ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" --on-display "$@"
fi
shift

host=$1
dll=$2
screenshot=$3
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix for the tests}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$(dirname "$screenshot")"
rm -f "$screenshot"

wineserver -w
# Wine sees the build machine's files on drive Z:.
wine "$host" "Z:$dll" "Z:$work/ready" "Z:$work/done" >"$work/host.log" 2>&1 &
host_pid=$!

waited=0
while [ ! -s "$work/ready" ] && kill -0 "$host_pid" 2>/dev/null && [ "$waited" -lt 90 ]; do
    sleep 1
    waited=$((waited + 1))
done

status=0
if [ -s "$work/ready" ]; then
    import -window root "$screenshot"
    # Shown means more than a flat fill: the editor's area must hold some detail.
    read -r x y width height < "$work/ready"
    colours=$(convert "$screenshot" -crop "${width}x${height}+${x}+${y}" +repage -format %k info:)
    echo "editor at ${x},${y}, ${width} x ${height}: $colours colours; screenshot $screenshot"
    if [ "$colours" -lt 16 ]; then
        echo "the editor's area is (nearly) blank"
        status=1
    fi
else
    echo "the editor did not show within ${waited} s"
    status=1
fi

touch "$work/done"
wait "$host_pid" || status=$?
cat "$work/host.log"
wineserver -w
exit "$status"
