#!/bin/bash
# SPDX-License-Identifier: MIT
#
# Many devices in one search, end to end: a fleet of N devices answers each
# of the four requests of one search within a burst of W ms, and the real
# window (bench/search_bench, offscreen) lists them. Runs in a lab of its own
# that is removed on any exit. Needs root and a build of both programs:
#   cmake --build build --target search_bench devicefleet
#
# Usage: bench/scale.sh [COUNTS [WIDTHS [MODES]]]
#   each a comma-separated list; defaults 1000,5000,10000  100,1000
#   unicast,multicast,mixed (or set SCALE_COUNTS, SCALE_WIDTHS, SCALE_MODES).
#   Example: bench/scale.sh 10000 100 unicast
# SCALE_DISPLAY=:0 shows the window on that X display instead of offscreen.
# SCALE_UNPRIVILEGED=1 runs the window without CAP_NET_ADMIN, so its receive
# buffer is held to net.core.rmem_max as it is for an ordinary user.
#
# drops are the tool namespace's UDP RcvbufErrors (datagrams the kernel threw
# away because the receiver's buffer was full), link drops those of the veth
# pair; stall is the longest the GUI thread kept a 5 ms timer waiting.

set -euo pipefail

COUNTS=${1:-${SCALE_COUNTS:-1000,5000,10000}}
WIDTHS=${2:-${SCALE_WIDTHS:-100,1000}}
MODES=${3:-${SCALE_MODES:-unicast,multicast,mixed}}
BENCH_DISPLAY=${SCALE_DISPLAY:-}
BENCH_UNPRIVILEGED=${SCALE_UNPRIVILEGED:-0}
# The search's last request goes out 6 s after the press.
LAST_REQUEST_MS=6000

# shellcheck source=bench/benchlib.sh
source "$(dirname "${BASH_SOURCE[0]}")/benchlib.sh"
for list in "$COUNTS" "$WIDTHS"; do
    [[ $list =~ ^[0-9]+(,[0-9]+)*$ ]] || die "not a list of numbers: $list"
done
[[ $MODES =~ ^(unicast|multicast|mixed)(,(unicast|multicast|mixed))*$ ]] ||
    die "modes are unicast, multicast and mixed: $MODES"
bench_init

# run_one N WIDTH MODE: one search; appends a line of figures to $WORK/results.
run_one() {
    local n=$1 width=$2 mode=$3
    local exit_after=$((LAST_REQUEST_MS + width + 20000))
    local bench_timeout=$((LAST_REQUEST_MS + width + 60000))

    local errors_before in_before link_before load
    load=$(cut -d' ' -f1 /proc/loadavg)
    errors_before=$(udp_counter RcvbufErrors)
    in_before=$(udp_counter InDatagrams)
    link_before=$(link_drops)

    start_fleet fleet --count "$n" --spread "$width" --reply-to "$mode" --max-requests 4 \
        --exit-after "$exit_after"
    local figures
    figures=$(run_window $((bench_timeout / 1000 + 10)) \
        --address 10.77.0.1 --count "$n" --timeout "$bench_timeout")
    # The fleet stops by itself once its four bursts are out, or at --exit-after.
    wait_fleets

    local summary
    summary=$(grep '^fleet:' "$WORK/fleet.out" || true)
    figures+=" width=$width mode=$mode load=$load"
    figures+=" drops=$(($(udp_counter RcvbufErrors) - errors_before))"
    figures+=" udp_in=$(($(udp_counter InDatagrams) - in_before))"
    figures+=" link_drops=$(($(link_drops) - link_before))"
    figures+=" fleet_sent=$(field sent "$summary") fleet_unsent=$(field unsent "$summary")"
    echo "$figures" >>"$WORK/results"
    echo "$figures" >&2
}

IFS=, read -r -a count_list <<<"$COUNTS"
IFS=, read -r -a width_list <<<"$WIDTHS"
IFS=, read -r -a mode_list <<<"$MODES"
for n in "${count_list[@]}"; do
    for width in "${width_list[@]}"; do
        for mode in "${mode_list[@]}"; do
            run_one "$n" "$width" "$mode"
        done
    done
done

echo
echo "W: burst width; dup: listed records that repeat another; drops: UDP RcvbufErrors;"
echo "link: veth drops; stall: longest GUI stall; RSS: peak; last: ms from Search (the"
echo "first request) to the last listed device; sort and clear: ms, with the list as"
echo "the search left it."
printf '%6s %6s %-9s %12s %4s %6s %5s %8s %7s %9s %28s %6s\n' \
    N "W ms" mode listed/N dup drops link "stall ms" "RSS MB" "last ms" \
    "sort ms ID/Type/MAC/IP" "clear"
while read -r line; do
    printf '%6s %6s %-9s %12s %4s %6s %5s %8s %7s %9s %28s %6s\n' \
        "$(field n "$line")" "$(field width "$line")" "$(field mode "$line")" \
        "$(field listed "$line")/$(field n "$line")" "$(field duplicates "$line")" \
        "$(field drops "$line")" "$(field link_drops "$line")" "$(field stall_max_ms "$line")" \
        "$(field rss_peak_mb "$line")" "$(field last_listed_ms "$line")" \
        "$(field sort0_ms "$line")/$(field sort1_ms "$line")/$(field sort3_ms "$line")/$(field sort4_ms "$line")" \
        "$(field clear_ms "$line")"
done <"$WORK/results"

echo
echo "Where the time goes (ms since Search). read: datagrams the tool read from its"
echo "sockets; backlog: most read but not yet handed to the window; queue: fullest"
echo "socket receive queue, of a buffer of rcvbuf; delivery: GUI time in the queued calls"
echo "that hand replies over, intake included; in stall: replies handed over and ms"
echo "painted within the longest stall."
printf '%6s %6s %-9s %6s %6s %7s %8s %9s %9s %9s %9s %8s %6s %6s %10s %12s\n' \
    N "W ms" mode sent read backlog "queue KB" "rcvbuf KB" "last hand" "last list" \
    delivery paint ">16ms" ">100ms" deliveries "in stall"
while read -r line; do
    printf '%6s %6s %-9s %6s %6s %7s %8s %9s %9s %9s %9s %8s %6s %6s %10s %12s\n' \
        "$(field n "$line")" "$(field width "$line")" "$(field mode "$line")" \
        "$(field fleet_sent "$line")" "$(field read "$line")" \
        "$(field max_backlog "$line")" "$(field queue_peak_kb "$line")" \
        "$(kib "$(field rcvbuf "$line")")" \
        "$(field last_handed_ms "$line")" "$(field last_listed_ms "$line")" \
        "$(field delivery_ms "$line")" "$(field paint_ms "$line")" \
        "$(field stalls_over_16ms "$line")" "$(field stalls_over_100ms "$line")" \
        "$(field deliveries "$line")" \
        "$(field stall_handed "$line")/$(field stall_paint_ms "$line")"
done <"$WORK/results"

echo
echo "CPU (ms of CPU time; load: the machine's 1-minute load average as the run began;"
echo "gui: the GUI thread during the search; process: all threads of the window, the"
echo "benchmark's queue sampler included; sampler: that sampler alone):"
printf '%6s %6s %-9s %6s %8s %8s %8s %28s %6s\n' \
    N "W ms" mode load gui process sampler "sort cpu ID/Type/MAC/IP" clear
while read -r line; do
    printf '%6s %6s %-9s %6s %8s %8s %8s %28s %6s\n' \
        "$(field n "$line")" "$(field width "$line")" "$(field mode "$line")" \
        "$(field load "$line")" "$(field gui_cpu_ms "$line")" \
        "$(field process_cpu_ms "$line")" "$(field sampler_cpu_ms "$line")" \
        "$(field sort0_cpu_ms "$line")/$(field sort1_cpu_ms "$line")/$(field sort3_cpu_ms "$line")/$(field sort4_cpu_ms "$line")" \
        "$(field clear_cpu_ms "$line")"
done <"$WORK/results"

echo
echo "Memory (MB resident; platform: Qt's; start: the window shown, before Search;"
echo "listed: after the search, before the sorts; peak: the whole run; GL libs: GL"
echo "driver libraries mapped, 0 when the window loads no GL integration):"
printf '%6s %6s %-9s %-9s %7s %7s %7s %7s\n' N "W ms" mode platform start listed peak "GL libs"
while read -r line; do
    printf '%6s %6s %-9s %-9s %7s %7s %7s %7s\n' \
        "$(field n "$line")" "$(field width "$line")" "$(field mode "$line")" \
        "$(field platform "$line")" "$(field rss_start_mb "$line")" "$(field rss_end_mb "$line")" \
        "$(field rss_peak_mb "$line")" "$(field gl_driver_libs "$line")"
done <"$WORK/results"
