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
# OUT from where the script was called: the script works in a folder of its own.
out=$(realpath -m "$1") screen=$2 dpi=$3
zip=$(ls -t $top/build-windows/talvorn-discovery-*-windows-x64.zip | head -1)
# shellcheck source=scripts/lib/winelab.sh
. "$top/scripts/lib/winelab.sh"
wine_begin wscr "$zip" "$screen"
wine_dpi "$dpi"
wine_managed N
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
