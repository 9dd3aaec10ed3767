#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Pictures the window as it opens on a screen of SCREEN pixels ("1366x768")
# scaled as DPI / 96 (120: 125 %), on a private Xvfb with no window manager,
# after one search of a fleet with every model, a long name and a device
# that needs attention, in a lab of its own. A window that does not fit the
# screen opens as large as the screen: the picture shows what is left of it.
# Needs root (the lab) and a build: cmake --build build
# Usage: scripts/dev/screens-screenshot.sh OUTPUT.png SCREEN DPI
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:?usage: screens-screenshot.sh OUTPUT.png SCREEN DPI}
export SHOT_SCREEN=${2:?usage: screens-screenshot.sh OUTPUT.png SCREEN DPI}
dpi=${3:?usage: screens-screenshot.sh OUTPUT.png SCREEN DPI}
build=${BUILD_DIR:-$top/build}
fleet_bin=${FLEET_BIN:-$build/tools/devicefleet/devicefleet}
# shellcheck source=scripts/lib/windowshot.sh
. "$top/scripts/lib/windowshot.sh"
shot_begin screens "$dpi"

# shellcheck disable=SC2054 # 2,2,1 is one argument
"$lab" run-fleet --count 12 --mix 2,2,1 --seed 5 --exit-after 600000 > "$work/fleet.log" 2>&1 &
pids+=($!)
"$lab" exec dev ip addr add 10.77.0.19/24 dev dev0
"$lab" exec dev "$fleet_bin" --address 10.77.0.19 --count 1 --seed 19 --own-address \
    --alias "Hall B, left of the stage, ceiling projector behind the lighting truss" \
    --exit-after 600000 >> "$work/fleet.log" 2>&1 &
pids+=($!)
"$lab" exec dev ip addr add 10.77.0.30/24 dev dev0
"$lab" exec dev "$fleet_bin" --address 10.77.0.30 --count 2 --seed 30 --own-address \
    --alias "Lobby" --exit-after 600000 >> "$work/fleet.log" 2>&1 &
pids+=($!)
sleep 0.5

shot_window
xdotool windowfocus --sync "$win"
sleep 1
# Search (F5), then wait out its cycle.
xdotool key --window "$win" F5
sleep 9
xdotool mousemove 0 0
sleep 0.5
import -window root "$out"
echo "screens-screenshot.sh: wrote $out"
