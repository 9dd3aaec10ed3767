#!/bin/bash
# SPDX-License-Identifier: MIT
#
# The window on a hostile link, end to end, in a lab of its own that is
# removed on any exit. Needs root and a build of both programs:
#   cmake --build build --target search_bench devicefleet
#
# A: a well-behaved fleet of 1,000 devices answers each request in a 100 ms
#    burst, while a second fleet floods the link for FLOOD_SECONDS (default
#    30) with replies to another host's search, about 2 KB each, as fast as
#    it can send, to the group and to the tool's address in turn
#    (FLOOD_ROUTE=group|address|both, default both). The window presses
#    Search and runs for the whole flood.
# B: FLOOD_FORGE (default 200,000) forged devices, each a reply that carries
#    our own host identifier (read from the request), as fast as they go out.
#
# Usage: bench/flood.sh [a|b|ab]   (default ab; or set FLOOD_SCENARIOS)
# BENCH_DISPLAY and BENCH_UNPRIVILEGED as for bench/benchlib.sh.
#
# The window ends its run early (memory_limit_hit=1) once it holds more than
# FLOOD_MEMORY_LIMIT MiB (default 2048), so a receiver without bounds cannot
# take the machine's memory.

set -euo pipefail

SCENARIOS=${1:-${FLOOD_SCENARIOS:-ab}}
FLOOD_SECONDS=${FLOOD_SECONDS:-30}
FLOOD_ROUTE=${FLOOD_ROUTE:-both}
FLOOD_FORGE=${FLOOD_FORGE:-200000}
FLOOD_MEMORY_LIMIT=${FLOOD_MEMORY_LIMIT:-2048}
FLEET_DEVICES=1000
FLEET_SPREAD_MS=100
# What the window is told to expect in B: its list bound (DeviceList::defaultLimit).
LIST_BOUND=50000

# shellcheck source=bench/benchlib.sh
source "$(dirname "${BASH_SOURCE[0]}")/benchlib.sh"
[[ $SCENARIOS =~ ^[ab]+$ ]] || die "scenarios are a, b or ab, not: $SCENARIOS"
if ! [[ $FLOOD_SECONDS =~ ^[0-9]+$ ]] || [ "$FLOOD_SECONDS" -lt 1 ] || [ "$FLOOD_SECONDS" -gt 120 ]; then
    die "FLOOD_SECONDS is 1 to 120"
fi
[[ $FLOOD_ROUTE =~ ^(group|address|both)$ ]] || die "FLOOD_ROUTE is group, address or both"
[[ $FLOOD_FORGE =~ ^[1-9][0-9]*$ ]] || die "FLOOD_FORGE is a count of 1 or more"
[[ $FLOOD_MEMORY_LIMIT =~ ^[0-9]+$ ]] || die "FLOOD_MEMORY_LIMIT is in MiB"
bench_init

# Counters of the tool namespace before a scenario, taken by mark_counters.
errors_before=0
link_before=0
mark_counters() {
    errors_before=$(udp_counter RcvbufErrors)
    link_before=$(link_drops)
}

# The lab's side of a scenario's figures: kernel drops and the floods' report.
lab_figures() {
    local flood
    flood=$(grep -h '^flood:' "$WORK"/*.out || true)
    echo " drops=$(($(udp_counter RcvbufErrors) - errors_before))" \
        "link_drops=$(($(link_drops) - link_before))" \
        "${flood#flood: }"
}

# notices LINE: the window's notices in a line of figures, one a line.
notices() {
    case $1 in
        *' notices="'*)
            local text=${1##* notices=\"}
            text=${text%\"*}
            echo "   notice: ${text// | /$'\n'   notice: }"
            ;;
        *) echo "   notice: (none)" ;;
    esac
}

scenario_a() {
    local duration_ms=$(((FLOOD_SECONDS + 3) * 1000))
    mark_counters
    rm -f "$WORK"/*.out
    start_fleet fleet --count "$FLEET_DEVICES" --spread "$FLEET_SPREAD_MS" --max-requests 4 \
        --exit-after 30000
    start_fleet flood --count 0 --flood-foreign "$FLOOD_SECONDS" --flood-to "$FLOOD_ROUTE" \
        --max-requests 1 --exit-after $((duration_ms + 10000))
    local figures
    figures=$(run_window $((duration_ms / 1000 + 60)) --address 10.77.0.1 \
        --count "$FLEET_DEVICES" --duration "$duration_ms" --timeout $((duration_ms + 30000)) \
        --memory-limit "$FLOOD_MEMORY_LIMIT")
    wait_fleets
    local fleet
    fleet=$(grep '^fleet:' "$WORK/fleet.out" || true)
    echo "$figures$(lab_figures) fleet_sent=$(field sent "$fleet")" >"$WORK/a"
    cat "$WORK/a" >&2
}

scenario_b() {
    mark_counters
    rm -f "$WORK"/*.out
    start_fleet forge --count 0 --forge "$FLOOD_FORGE" --max-requests 1 --exit-after 60000
    local figures
    figures=$(run_window 90 --address 10.77.0.1 --count "$LIST_BOUND" --timeout 60000 \
        --memory-limit "$FLOOD_MEMORY_LIMIT")
    wait_fleets
    echo "$figures$(lab_figures)" >"$WORK/b"
    cat "$WORK/b" >&2
}

[[ $SCENARIOS == *a* ]] && scenario_a
[[ $SCENARIOS == *b* ]] && scenario_b

# shown_at MS: when the notice showed, or - when it never did.
shown_at() {
    case $1 in
        -* | '?') echo "-" ;;
        *) echo "$1" ;;
    esac
}

# per_second COUNT MS: COUNT per second over MS milliseconds, or ?.
per_second() {
    if [[ $1 =~ ^[0-9]+$ && $2 =~ ^[0-9.]+$ ]] && awk -v ms="$2" 'BEGIN { exit !(ms > 0) }'; then
        awk -v n="$1" -v ms="$2" 'BEGIN { printf "%.0f", n * 1000 / ms }'
    else
        echo "?"
    fi
}

echo
echo "listed: devices in the list, and ms from Search until all were (A) or the list"
echo "was full (B); RSS: the window's peak; stall: longest GUI stall (>100: stalls"
echo "over 100 ms); lim: 1 when the run was cut at the memory limit; sent and /s: the"
echo "flood's datagrams and rate; received: datagrams the window's receiver took;"
echo "refused and /s: replies it refused as not ours, and per second of refusing;"
echo "drops: the namespace's UDP RcvbufErrors; lost: the kernel drops the window"
echo "itself counted; pauses: times its receiver stopped reading with a full queue;"
echo "unlisted: new devices left out of a full list; notice: ms from Search to the"
echo "window's first notice, and the text of each notice it showed."
if [ -f "$WORK/a" ]; then
    line=$(cat "$WORK/a")
    echo
    echo "A: $FLEET_DEVICES devices in ${FLEET_SPREAD_MS} ms bursts beside a ${FLOOD_SECONDS} s flood of foreign replies ($FLOOD_ROUTE)"
    printf '%10s %7s %7s %6s %4s %4s %8s %7s %8s %8s %7s %7s %7s %6s %7s\n' \
        listed/N "all ms" "RSS MB" stall ">100" lim "sent" "sent/s" received refused "ref/s" \
        drops lost pauses notice
    printf '%10s %7s %7s %6s %4s %4s %8s %7s %8s %8s %7s %7s %7s %6s %7s\n' \
        "$(field listed "$line")/$(field n "$line")" "$(field count_reached_ms "$line")" \
        "$(field rss_peak_mb "$line")" \
        "$(field stall_max_ms "$line")" "$(field stalls_over_100ms "$line")" \
        "$(field memory_limit_hit "$line")" \
        "$(field foreign_sent "$line")" "$(field foreign_per_s "$line")" \
        "$(field received "$line")" "$(field refused "$line")" \
        "$(per_second "$(field refused "$line")" "$(field refusing_ms "$line")")" \
        "$(field drops "$line")" "$(field kernel_drops "$line")" "$(field pauses "$line")" \
        "$(shown_at "$(field notice_at_ms "$line")")"
    notices "$line"
fi
if [ -f "$WORK/b" ]; then
    line=$(cat "$WORK/b")
    echo
    echo "B: $FLOOD_FORGE forged devices with our host identifier, list bound $(field list_bound "$line")"
    printf '%10s %7s %7s %6s %4s %4s %8s %7s %8s %8s %7s %7s %6s %7s\n' \
        listed "full ms" "RSS MB" stall ">100" lim "sent" "sent/s" received unlisted \
        drops lost pauses notice
    printf '%10s %7s %7s %6s %4s %4s %8s %7s %8s %8s %7s %7s %6s %7s\n' \
        "$(field listed "$line")" "$(field count_reached_ms "$line")" \
        "$(field rss_peak_mb "$line")" \
        "$(field stall_max_ms "$line")" "$(field stalls_over_100ms "$line")" \
        "$(field memory_limit_hit "$line")" \
        "$(field forged_sent "$line")" "$(field forged_per_s "$line")" \
        "$(field received "$line")" "$(field unlisted "$line")" \
        "$(field drops "$line")" "$(field kernel_drops "$line")" "$(field pauses "$line")" \
        "$(shown_at "$(field notice_at_ms "$line")")"
    notices "$line"
fi
