#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Pictures the Windows build's window under Wine on a screen of SCREEN pixels
# ("1366x768") at Windows' display scaling LOGPIXELS (120: 125 %), in a lab of
# its own (the zip that scripts/release/build-windows.sh made), after one
# Search of a fleet there. Needs root, Wine and a build.
# Usage: scripts/trial/wine-screens.sh OUT.png WIDTHxHEIGHT LOGPIXELS
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=$1 screen=$2 dpi=$3
zip=$(ls -t $top/build-windows/talvorn-discovery-*-windows-x64.zip | head -1)
work=$(mktemp -d /tmp/wine-screens.XXXXXX)
cd "$work"
export LAB_PREFIX=dt$$-wscr
lab=$top/scripts/dev/lab.sh
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
    "$lab" down > /dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
unzip -q "$zip" -d "$work"
windir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'talvorn-discovery-*')
"$lab" up > /dev/null
tool() { ip netns exec "$LAB_PREFIX-tool" "$@"; }
. "$top/scripts/lib/xvfb.sh"
xvfb_start "$work" -screen 0 "${screen}x24" -dpi 96 || exit 1
pids+=("$XVFB_PID")
export DISPLAY=$XVFB_DISPLAY
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
tool wine wineboot --init > /dev/null 2>&1
tool wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ /d 'Liberation Sans' /f > /dev/null 2>&1
tool wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f > /dev/null 2>&1
tool wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f > /dev/null 2>&1
tool wineserver -w || true
"$lab" run-fleet --count 12 --mix 2,2,1 --seed 5 --exit-after 120000 > "$work/fleet.log" 2>&1 &
pids+=($!)
tool wine "$windir/talvorn-discovery.exe" > "$work/tool.log" 2>&1 &
pids+=($!)
win=$(timeout 60 xdotool search --sync --name 'TALVORN Discovery' | head -1)
sleep 3
# Active first (no window manager), then Search by its key.
xdotool mousemove --window "$win" 300 200 click 1
sleep 0.5
xdotool key --window "$win" F5
sleep 10
xdotool mousemove 0 0
sleep 0.5
xwininfo -id "$win" | grep -E "Width|Height" | tr -d ' ' | tr '\n' ' '; echo
import -window root "$out"
echo "wrote $out"
