#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Remakes docs/site-window.png, docs/site-pdf-first-page.png and
# docs/site-pdf-later-page.png: the window on a private Xvfb in a lab of its
# own with a site open (its Location and Note columns, a device off the
# site's target firmware marked), and the pages of the PDF report the window
# writes (pdftoppm). The site is saved from a first search by the command
# line, given details, places and a target here, then opened in the window
# for the next visit, when one device has moved. Needs root (the lab),
# python3, poppler-utils, ImageMagick and a build: cmake --build build
# Usage: scripts/dev/site-screenshots.sh [OUTPUT_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$top/docs}
build=${BUILD_DIR:-$top/build}
for tool in python3 pdftoppm convert; do
    command -v "$tool" > /dev/null || { echo "$0: $tool is not installed" >&2; exit 1; }
done
# shellcheck source=scripts/lib/windowshot.sh
. "$top/scripts/lib/windowshot.sh"
shot_begin site 96

# shellcheck disable=SC2054 # 2,2,1 is one argument
site=(--count 12 --mix 2,2,1 --seed 7)

# The first visit, saved as a site by the command line.
shot_fleet "${site[@]}"
"$lab" exec tool "$build/src/talvorn-discovery-cli" -i 10.77.0.1 --duration 1 \
    --save-site "$work/site.json" > /dev/null 2>&1
shot_fleet_end

# What the integrator typed: the site's details, where devices are mounted,
# and the firmware the receivers should run.
python3 - "$work/site.json" << 'PY'
import json, sys
path = sys.argv[1]
site = json.load(open(path, encoding="utf-8"))
site["site"] = {
    "name": "Hotel Aurora, conference wing",
    "customer": "Aurora Hotels Ltd",
    "address": "1 Quay Street, Harbourside",
    "contact": "Dana Reyes, +44 20 7946 0000",
    "notes": "Racks A and B are in the AV room behind the ballroom.",
}
rooms = ["Ballroom", "Ballroom", "AV room", "AV room", "Foyer", "Boardroom 1", "Boardroom 2"]
racks = ["rack A1", "rack A2", "rack B1", "rack B2", "", "", ""]
notes = ["behind the display", "", "spare PSU on the shelf", "", "ceiling, ladder needed", "", ""]
site["places"] = [
    {"mac": d["devmac"], "room": rooms[i], "rack": racks[i], "note": notes[i]}
    for i, d in enumerate(site["devices"][: len(rooms)])
]
receivers = [d for d in site["devices"] if d.get("devtype") == "decoder"]
if receivers:
    site["firmwareTargets"] = [{"model": "TVX100R(RX)", "firmware": receivers[0]["version"]}]
json.dump(site, open(path, "w", encoding="utf-8"), indent=4, sort_keys=True)
PY

# The next visit: one device moved by DHCP, one on new firmware.
shot_fleet "${site[@]}" --change firmware=1,address=1
shot_window
sleep 1
# Without a window manager the focus is given by hand, to the window and
# then to its file dialog.
xdotool windowfocus --sync "$win"
xdotool key ctrl+shift+o
shot_answer_file 'Open site' "$work/site.json"
shot_search_by_ip
xdotool mousemove "$(px 1295)" "$(px 715)"
sleep 1
import -window root "$out/site-window.png"

# The report as PDF: the survey bar's Report, its second entry.
xdotool mousemove --window "$win" "$(px 1137)" "$(px 665)" click 1
sleep 0.5
xdotool key Down Down Return
shot_answer_file 'Save report' "$work/report.pdf"
[ -s "$work/report.pdf" ] || { echo "$0: the window wrote no report" >&2; exit 1; }
pdftoppm -r 70 -f 1 -l 2 -png "$work/report.pdf" "$work/page"
convert "$work"/page-1.png -colors 64 "$out/site-pdf-first-page.png"
convert "$work"/page-2.png -colors 64 "$out/site-pdf-later-page.png"
echo "$shot_name: wrote $out/site-window.png $out/site-pdf-first-page.png $out/site-pdf-later-page.png"
