#!/bin/sh
# Usage: pluginval-under-wine.sh pluginval.exe Corvane.dll
# Runs pluginval (built for Windows) on the DLL under Wine, on a virtual X display of its own, at
# strictness 10, three times in random test order. Passes when pluginval reports SUCCESS.
set -eu

if [ "${1:-}" != --on-display ]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" --on-display "$@"
fi
shift

pluginval=$1
dll=$2
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix for the tests}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
# pluginval reads its options from the environment too; the command line alone decides here.
unset STRICTNESS_LEVEL REPEAT TIMEOUT_MS SKIP_GUI_TESTS RANDOMISE VERBOSE

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

wineserver -w
status=0
# Wine sees the build machine's files on drive Z:.
wine "$pluginval" --strictness-level 10 --repeat 3 --randomise --validate "Z:$dll" >"$work/pluginval.log" 2>&1 || status=$?
wineserver -w

grep -m1 '^Random seed' "$work/pluginval.log" || true
if [ "$status" -eq 0 ] && tail -n 5 "$work/pluginval.log" | grep -q '^SUCCESS'; then
    grep -c '^Starting test' "$work/pluginval.log" | sed 's/^/tests started: /' || true
    echo SUCCESS
    exit 0
fi

echo "pluginval FAILED on $dll under Wine (exit status $status); its log:"
tail -n 120 "$work/pluginval.log"
exit 1
