#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Remakes docs/window-problems.png: the window on a private Xvfb in a lab of
# its own, after a search of a site with problems: clean devices, two on one
# address, one MAC on two devices, a device of another subnet on the link
# and two behind a relay, each a fleet of its own (--own-address) on an
# address the script adds on the device side, with long, shared and hostile
# names. The tooltip of the device outside the subnet is shown; with a third
# argument "only", the bar's button is pressed first and only the devices
# that need attention show.
# DPI shows the window on a display scaled as DPI / 96 (144: 150 %).
# Needs root (the lab) and a build: cmake --build build
# Usage: scripts/dev/problems-screenshot.sh [OUTPUT.png [DPI [only]]]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$top/docs/window-problems.png}
dpi=${2:-96}
only=${3:-}
build=${BUILD_DIR:-$top/build}
fleet_bin=${FLEET_BIN:-$build/tools/devicefleet/devicefleet}
# shellcheck source=scripts/lib/windowshot.sh
. "$top/scripts/lib/windowshot.sh"
shot_begin problems "$dpi"

# device ADDRESS FLEET-ARGS...: a fleet on ADDRESS, added on the device side.
device() {
    local address=$1
    shift
    [ "$address" = 10.77.0.2 ] || "$lab" exec dev ip addr add "$address/24" dev dev0
    "$lab" exec dev "$fleet_bin" --address "$address" --exit-after 600000 "$@" \
        >> "$work/fleet.log" 2>&1 &
    pids+=($!)
}
for i in 11 12 13 14 15 16 17 18; do
    device "10.77.0.$i" --count 1 --seed "$i" --own-address
done
device 10.77.0.19 --count 1 --seed 19 --own-address \
    --alias "Hall B, left of the stage, ceiling projector behind the lighting truss"
device 10.77.0.20 --count 1 --seed 20 --own-address --alias $'<b>Foyer</b> \e[2J\u202eroom'
# Two fresh units on their factory address, one unit cloned.
device 10.77.0.30 --count 2 --seed 30 --own-address --alias "Lobby"
device 10.77.0.31 --count 1 --seed 31 --own-address --alias "Bar"
device 10.77.0.32 --count 1 --seed 31 --own-address --alias "Bar"
# A unit of another subnet on the same link, and two behind a relay.
device 10.78.0.40 --count 1 --seed 40 --own-address --alias "Stage left"
device 10.77.0.2 --count 2 --seed 2
sleep 0.5

shot_window
sleep 1
shot_search_by_ip
if [ "$only" = only ]; then
    # The bar's button under the table, at its left.
    xdotool mousemove --window "$win" "$(px 80)" "$(px 678)" click 1
    sleep 0.5
    row=4
else
    row=14
fi
# The device outside the subnet: its Name cell, for the tooltip.
xdotool mousemove --window "$win" "$(px 330)" "$(px $((76 + 30 * row)))"
sleep 0.3
xdotool mousemove_relative 1 1
sleep 2
import -window root "$out"
echo "problems-screenshot.sh: wrote $out"
