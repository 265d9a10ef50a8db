#!/bin/sh
# Usage: run-under-wine.sh PROGRAM.exe [ARGUMENT...]
# Runs a Windows test program under Wine, in the Wine prefix named by WINEPREFIX (made on first
# use), and passes on its exit status.
#
# The program gets a virtual X display of its own although it shows nothing: a prepared
# processor creates its (hidden) scene window, and the framework's Windows display code crashes
# under Wine when there is no display behind it.
set -eu
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix for the tests}"
export WINEPREFIX
export WINEDEBUG=-all
# A prefix made here asks for no Mono or Gecko, which would need a download and a dialog.
export WINEDLLOVERRIDES="mscoree=;mshtml="

if [ "${1:-}" != --on-display ]; then
    # A Wine server left from an earlier run must be gone before the next starts.
    wineserver -w
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" --on-display "$@"
fi
shift

status=0
wine "$@" || status=$?
# Let Wine's own processes end while their display is still there.
wineserver -w
exit "$status"
