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
# shellcheck source=scripts/lib/windowshot.sh
. "$top/scripts/lib/windowshot.sh"
shot_begin allcards "$dpi"
# The window starts on "All interfaces", as remembered.
printf '[interface]\nall=true\n' > "$XDG_CONFIG_HOME/TALVORN/talvorn-discovery.conf"

# shellcheck disable=SC2054 # 2,2,1 is one argument
"$lab" run-fleet --count 9 --mix 2,2,1 --seed 41 --exit-after 600000 > "$work/fleet0.log" 2>&1 &
pids+=($!)
"$lab" run-fleet --address 10.77.1.2 --count 8 --mix 1,2,1 --seed 42 --exit-after 600000 \
    > "$work/fleet1.log" 2>&1 &
pids+=($!)
sleep 0.5

shot_window
sleep 1
shot_search_by_ip
# Then the pointer on a row for its tooltip.
xdotool mousemove --window "$win" "$(px 280)" "$(px ${ROW_Y:-132})"
sleep 2
import -window root "$out"
echo "allinterfaces-screenshot.sh: wrote $out"
