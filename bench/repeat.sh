#!/bin/bash
# SPDX-License-Identifier: MIT
#
# One window, many searches: a fleet of N devices answers K searches in a row,
# each request within a burst of W ms, and the real window (bench/search_bench)
# lists them each time. Its memory after each search shows whether anything
# piles up from one search to the next. Runs in a lab of its own that is
# removed on any exit. Needs root and a build of both programs:
#   cmake --build build --target search_bench devicefleet
#
# Usage: bench/repeat.sh [N [K [W]]]   (defaults 2000 devices, 16 searches,
#   100 ms); BUILD_DIR=build-qt6 for the Qt 6 build.
# REPEAT_DISPLAY=:0 shows the window on that X display instead of offscreen.
#
# RSS: resident MB after each search (the first: before its sorts and Clear);
# heap: MB the C library's heap holds in use then, which leaves out what the
# heap keeps free for later.

set -euo pipefail

COUNT=${1:-2000}
SEARCHES=${2:-16}
WIDTH=${3:-100}
BENCH_DISPLAY=${REPEAT_DISPLAY:-}
# One search: its 8 s cycle, the quiet second the watch waits, the sorts.
SEARCH_MS=10000

# shellcheck source=bench/benchlib.sh
source "$(dirname "${BASH_SOURCE[0]}")/benchlib.sh"
for number in "$COUNT" "$SEARCHES" "$WIDTH"; do
    [[ $number =~ ^[1-9][0-9]*$ ]] || die "not a positive number: $number"
done
bench_init

start_fleet fleet --count "$COUNT" --spread "$WIDTH" --max-requests $((4 * SEARCHES)) \
    --exit-after $((SEARCHES * SEARCH_MS + 30000))
figures=$(run_window $((SEARCHES * SEARCH_MS / 1000 + 60)) \
    --address 10.77.0.1 --count "$COUNT" --searches "$SEARCHES" \
    --timeout $((SEARCH_MS + WIDTH + 20000)))
wait_fleets
echo "$figures" >&2

IFS=, read -r -a listed <<<"$(field listed_after "$figures")"
IFS=, read -r -a rss <<<"$(field rss_after_mb "$figures")"
IFS=, read -r -a heap <<<"$(field heap_after_mb "$figures")"
echo
echo "$COUNT devices, $SEARCHES searches in one window ($(field platform "$figures")); MB after"
echo "each search; start: the window shown, before the first search:"
printf '%7s %8s %7s %7s\n' search listed "RSS MB" "heap MB"
printf '%7s %8s %7s %7s\n' start - "$(field rss_start_mb "$figures")" -
for i in "${!rss[@]}"; do
    printf '%7s %8s %7s %7s\n' $((i + 1)) "${listed[$i]:-?}" "${rss[$i]}" "${heap[$i]:-?}"
done
echo "peak RSS MB: $(field rss_peak_mb "$figures")"
