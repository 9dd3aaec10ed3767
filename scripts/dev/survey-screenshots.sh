#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Remakes docs/survey-compare.png and docs/survey-filter.png: the window on a
# private Xvfb in a lab of its own. A site is saved (the command line's CSV),
# then found changed (one device added, one gone, one on new firmware) and
# compared with the saved list; then a second window finds devices with the
# filter. Needs root (the lab) and a build: cmake --build build
# Usage: scripts/dev/survey-screenshots.sh [OUTPUT_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$top/docs}
build=${BUILD_DIR:-$top/build}
# shellcheck source=scripts/lib/windowshot.sh
. "$top/scripts/lib/windowshot.sh"
shot_begin survey 96

# shellcheck disable=SC2054 # 2,2,1 is one argument
site=(--count 12 --mix 2,2,1 --seed 7)
window() {
    shot_window
    sleep 1
}

# The first visit, saved as the command line saves it.
shot_fleet "${site[@]}"
"$lab" exec tool "$build/src/talvorn-discovery-cli" -i 10.77.0.1 --duration 1 --format csv \
    -o "$work/site-a.csv" 2> /dev/null
shot_fleet_end

# The next visit: compared with the list from the first.
shot_fleet "${site[@]}" --change add=1,remove=1,firmware=1
window
# Without a window manager the focus is given by hand, to the window and
# then to its file dialog.
xdotool windowfocus --sync "$win"
xdotool key ctrl+o
shot_answer_file 'Compare with saved list' "$work/site-a.csv"
shot_search
# The IP Address header, then a changed cell under the pointer for its tooltip.
xdotool mousemove --window "$win" 625 53 click 1
xdotool mousemove 1295 715
sleep 1
import -window root "$out/survey-compare.png"
echo "survey-screenshots.sh: wrote $out/survey-compare.png"
kill "$tool_pid"
wait "$tool_pid" 2> /dev/null || true

# Finding the receivers of the site.
window
shot_search
xdotool windowfocus --sync "$win"
xdotool key ctrl+f
sleep 0.5
xdotool type --delay 50 "rx"
xdotool mousemove 1295 715
sleep 1
import -window root "$out/survey-filter.png"
echo "survey-screenshots.sh: wrote $out/survey-filter.png"
