#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Remakes docs/report-first-page.png and docs/report-later-page.png: the
# handover report of a small site (bench/report_bench --sample) as a
# customer receives it, in Debian's Chromium: its first screen, and its
# third page printed to PDF on the browser's own paper (pdftoppm). The
# browser runs in a network namespace of its own with no interface up, so
# that nothing it does reaches a network. Needs root (unshare -n), chromium,
# poppler-utils, ImageMagick and a build: cmake --build build
# Usage: scripts/dev/report-screenshots.sh [OUTPUT_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$top/docs}
build=${BUILD_DIR:-$top/build}
for tool in chromium pdftoppm convert unshare; do
    command -v "$tool" > /dev/null || { echo "$0: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/report_bench" --sample "$work/report.html"
browse() {
    timeout 60 unshare -n -- chromium --headless --no-sandbox --disable-gpu --no-first-run \
        --disable-background-networking --user-data-dir="$work/profile" "$@" \
        "file://$work/report.html" > "$work/chromium.log" 2>&1
}
browse --screenshot="$work/first.png" --window-size=900,1150
browse --no-pdf-header-footer --print-to-pdf="$work/report.pdf"
pdftoppm -r 70 -f 3 -l 3 -png "$work/report.pdf" "$work/page"
convert "$work/first.png" -colors 64 "$out/report-first-page.png"
convert "$work"/page-3.png -colors 64 "$out/report-later-page.png"
echo "$out/report-first-page.png $out/report-later-page.png"
