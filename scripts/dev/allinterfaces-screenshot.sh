#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Remakes docs/window-all-interfaces.png: the window on a private Xvfb in a
# lab of its own, searching "All interfaces" with a fleet behind each of the
# lab's two cards, sorted by IP address so that the cards' devices mix, and
# the tooltip of a device on the second card under the pointer.
# DPI shows the window on a display scaled as DPI / 96 (144: 150 %).
# Needs root (the lab) and a build: cmake --build build
# Usage: scripts/dev/allinterfaces-screenshot.sh [OUTPUT.png [DPI]]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$top/docs/window-all-interfaces.png}
dpi=${2:-96}
# px N: N pixels at 96 dpi, in the display's pixels.
px() { echo $(($1 * dpi / 96)); }
[ "$(id -u)" -eq 0 ] || { echo "allinterfaces-screenshot.sh: must run as root (the lab)" >&2; exit 1; }
for tool in Xvfb xdotool import; do
    command -v "$tool" > /dev/null || { echo "allinterfaces-screenshot.sh: $tool is missing" >&2; exit 1; }
done

export LAB_PREFIX=dt$$-allcards
lab="$top/scripts/dev/lab.sh"
work=$(mktemp -d)
# The window starts on "All interfaces", as remembered here and not in
# root's own settings.
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/TALVORN"
printf '[interface]\nall=true\n' > "$XDG_CONFIG_HOME/TALVORN/talvorn-discovery.conf"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
    "$lab" down > /dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# shellcheck source=scripts/lib/xvfb.sh
. "$top/scripts/lib/xvfb.sh"
xvfb_start "$work" -screen 0 "$(px 1300)x$(px 720)x24" -dpi "$dpi" || exit 1
pids+=("$XVFB_PID")
export DISPLAY=$XVFB_DISPLAY
"$lab" up > /dev/null

# shellcheck disable=SC2054 # 2,2,1 is one argument
"$lab" run-fleet --count 9 --mix 2,2,1 --seed 41 --exit-after 600000 > "$work/fleet0.log" 2>&1 &
pids+=($!)
"$lab" run-fleet --address 10.77.1.2 --count 8 --mix 1,2,1 --seed 42 --exit-after 600000 \
    > "$work/fleet1.log" 2>&1 &
pids+=($!)
sleep 0.5

"$lab" run-tool > "$work/tool.log" 2>&1 &
pids+=($!)
win=$(timeout 30 xdotool search --sync --name 'TALVORN Discovery' | head -1) || {
    cat "$work/tool.log" >&2
    exit 1
}
xdotool windowmove --sync "$win" 0 0
sleep 1
xdotool mousemove --window "$win" "$(px 1056)" "$(px 23)" click 1
sleep 9
# The IP Address header, then the pointer on a row for its tooltip.
xdotool mousemove --window "$win" "$(px 625)" "$(px 53)" click 1
sleep 0.5
xdotool mousemove --window "$win" "$(px 280)" "$(px ${ROW_Y:-132})"
sleep 2
import -window root "$out"
echo "allinterfaces-screenshot.sh: wrote $out"
