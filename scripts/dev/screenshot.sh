#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Remakes docs/screenshot.png: the window on a private Xvfb after one search
# in the lab's demo network (scripts/dev/lab.sh demo), sorted by IP address.
# DPI shows the window on a display scaled as DPI / 96 (144: 150 %).
# Needs root (the lab) and a build: cmake --build build
# Usage: scripts/dev/screenshot.sh [OUTPUT.png [DPI]]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$top/docs/screenshot.png}
dpi=${2:-96}
# px N: N pixels at 96 dpi, in the display's pixels.
px() { echo $(($1 * dpi / 96)); }
[ "$(id -u)" -eq 0 ] || { echo "screenshot.sh: must run as root (the lab)" >&2; exit 1; }
for tool in Xvfb xdotool import; do
    command -v "$tool" > /dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 1; }
done

# A lab of this run's own, and an Xvfb of its own.
export LAB_PREFIX=dt$$-shot
work=$(mktemp -d)
# The window remembers what it does here, not in root's own settings: it
# starts on the first address, whatever a window before chose.
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/TALVORN"
pids=()
cleanup() {
    local pid
    # The demo takes its lab down when it is stopped.
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# shellcheck source=scripts/lib/xvfb.sh
. "$top/scripts/lib/xvfb.sh"
xvfb_start "$work" -screen 0 "$(px 1300)x$(px 720)x24" -dpi "$dpi" || exit 1
pids+=("$XVFB_PID")
export DISPLAY=$XVFB_DISPLAY

"$top/scripts/dev/lab.sh" demo > "$work/demo.log" 2>&1 &
pids=($! "${pids[@]}")
window=$(timeout 30 xdotool search --sync --name 'TALVORN Discovery' | head -1) || {
    cat "$work/demo.log" >&2
    exit 1
}
xdotool windowmove --sync "$window" 0 0
sleep 1
# The first entry is 10.77.0.1, the busy link. Search, then wait out the
# cycle's four requests and the fleet's replies.
xdotool mousemove --window "$window" "$(px 1056)" "$(px 23)" click 1
sleep 9
# The IP Address header.
xdotool mousemove --window "$window" "$(px 625)" "$(px 53)" click 1
xdotool mousemove "$(px 1295)" "$(px 715)"
sleep 1
import -window root "$out"
echo "screenshot.sh: wrote $out"
