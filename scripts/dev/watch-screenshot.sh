#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Remakes docs/window-event-log.png: the window repeating its search on a
# private Xvfb, in a lab of its own, while the fleet changes under it: two
# devices leave, two get newer firmware and two join, then the site is as it
# was again, so the table and the event log show every kind of event.
# DPI shows the window on a display scaled as DPI / 96 (144: 150 %).
# Needs root (the lab) and a build: cmake --build build
# Usage: scripts/dev/watch-screenshot.sh [OUTPUT.png [DPI]]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$top/docs/window-event-log.png}
dpi=${2:-96}
# shellcheck source=scripts/lib/windowshot.sh
. "$top/scripts/lib/windowshot.sh"
shot_begin watchshot "$dpi"
# Settings of its own: a search every 10 s, gone after one missed.
printf '[repeat]\nseconds=10\ngoneAfter=1\n' > "$XDG_CONFIG_HOME/TALVORN/talvorn-discovery.conf"

# shellcheck disable=SC2054 # 2,2,1 is one argument
site=(--count 14 --mix 2,2,1 --seed 7 --spread 200)

shot_fleet "${site[@]}"
shot_window
xdotool windowfocus --sync "$win"
sleep 1
# Repeat on (Alt+R): its first search lists the site; one more finds it the same.
xdotool key --window "$win" alt+r
sleep 19
# The next visit, found by the third search...
shot_fleet "${site[@]}" --change add=2,remove=2,firmware=2
sleep 10
# ...and the site as it was, by the fourth.
shot_fleet "${site[@]}"
sleep 11
# The table scrolled to its end, where the two that joined and left again are.
xdotool mousemove --window "$win" "$(px 640)" "$(px 200)"
for _ in 1 2 3 4 5; do xdotool click 5; done
xdotool mousemove "$(px 1295)" "$(px 715)"
sleep 1
import -window root "$out"
echo "watch-screenshot.sh: wrote $out"
