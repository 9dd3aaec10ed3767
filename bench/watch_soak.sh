#!/bin/bash
# SPDX-License-Identifier: MIT
#
# An hour of watching: the real window (talvorn-discovery) on a private Xvfb,
# in a lab of its own, with Repeat on (15 s, gone after 3 missed searches)
# against a fleet of N devices; its resident memory sampled every minute.
# The fleet changes on a timetable, so that the watch has something to tell:
# every PHASE seconds it is restarted, by turns as it was and as a later
# visit finds it (the first CHURN devices gone, the next CHURN on newer
# firmware), so devices leave, come back and change a field again and again.
# Prints figures; it asserts nothing. Needs root, Xvfb and xdotool, and a
# build: cmake --build build --target talvorn-discovery devicefleet search_bench
#
# Usage: bench/watch_soak.sh [MINUTES [N]]   (defaults 60 and 2000)
# SOAK_PHASE=300 (seconds per fleet phase), SOAK_CHURN=5.

set -euo pipefail

MINUTES=${1:-${SOAK_MINUTES:-60}}
COUNT=${2:-${SOAK_COUNT:-2000}}
PHASE=${SOAK_PHASE:-300}
CHURN=${SOAK_CHURN:-5}
for number in "$MINUTES" "$COUNT" "$PHASE" "$CHURN"; do
    [[ $number =~ ^[0-9]+$ ]] || { echo "watch_soak.sh: not a number: $number" >&2; exit 2; }
done

# shellcheck source=bench/benchlib.sh
source "$(dirname "${BASH_SOURCE[0]}")/benchlib.sh"
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || die "$tool is missing"
done
bench_init
TOOL_BIN=${TOOL_BIN:-$BUILD_DIR/src/talvorn-discovery}
[ -x "$TOOL_BIN" ] || die "build first: cmake --build $BUILD_DIR --target talvorn-discovery"

WINDOW_PID=
WINDOW_JOB=
soak_cleanup() {
    [ -n "$WINDOW_PID" ] && kill "$WINDOW_PID" 2>/dev/null || true
    [ -n "$WINDOW_JOB" ] && wait "$WINDOW_JOB" 2>/dev/null || true
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    bench_cleanup
}
trap soak_cleanup EXIT

# shellcheck source=scripts/lib/xvfb.sh
. "$ROOT/scripts/lib/xvfb.sh"
xvfb_start "$WORK" -screen 0 1300x900x24 -dpi 96 || die "no Xvfb"
export DISPLAY=$XVFB_DISPLAY

# fleet_phase I: the fleet of phase I (even: as it was; odd: changed).
fleet_phase() {
    local change=()
    [ $(($1 % 2)) -eq 1 ] && change=(--change "remove=$CHURN,firmware=$CHURN")
    start_fleet "fleet$1" --count "$COUNT" --seed 1 --spread 100 \
        --exit-after $(((MINUTES * 60 + 120) * 1000)) "${change[@]}"
}
stop_fleets() {
    local pid
    for pid in "${FLEET_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait_fleets
}

fleet_phase 0
mkdir -p "$WORK/config"
# Settings of its own (Repeat's defaults, the first interface: 10.77.0.1).
"$LAB" exec tool env XDG_CONFIG_HOME="$WORK/config" DISPLAY="$DISPLAY" sh -c \
    'echo $$ > "$1"; exec "$2"' sh "$WORK/window.pid" "$TOOL_BIN" \
    >"$WORK/window.out" 2>"$WORK/window.err" &
WINDOW_JOB=$!
window=$(timeout 30 xdotool search --sync --name 'TALVORN Discovery' | head -1) ||
    die "the window did not open"
WINDOW_PID=$(cat "$WORK/window.pid")
xdotool windowmove --sync "$window" 0 0
xdotool windowfocus --sync "$window"
sleep 1
# Repeat's mnemonic: the check box, which starts the first search.
xdotool key --window "$window" alt+r
sleep 10
requests() { cat "$WORK"/fleet*.out | grep -c '^request from' || true; }
[ "$(requests)" -ge 4 ] || die "Repeat did not start a search"

rss_kb() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$WINDOW_PID/status"; }
hwm_kb() { awk '$1 == "VmHWM:" { print $2 }' "/proc/$WINDOW_PID/status"; }
echo "minute  rss_MB  peak_MB  requests  phase"
start=$(date +%s)
phase=0
samples=()
for minute in $(seq 0 "$MINUTES"); do
    while [ $(($(date +%s) - start)) -lt $((minute * 60)) ]; do
        if [ $(($(date +%s) - start)) -ge $(((phase + 1) * PHASE)) ]; then
            stop_fleets
            phase=$((phase + 1))
            fleet_phase "$phase"
        fi
        sleep 1
    done
    kill -0 "$WINDOW_PID" 2>/dev/null || die "the window has ended"
    rss=$(rss_kb)
    samples+=("$rss")
    printf '%6d  %6.1f  %7.1f  %8d  %5d\n' "$minute" "$(echo "$rss / 1024" | bc -l)" \
        "$(echo "$(hwm_kb) / 1024" | bc -l)" "$(requests)" "$phase"
done

first=${samples[1]:-${samples[0]}}
last=${samples[-1]}
min=$first max=$first
for s in "${samples[@]:1}"; do
    [ "$s" -lt "$min" ] && min=$s
    [ "$s" -gt "$max" ] && max=$s
done
half=${samples[$((${#samples[@]} / 2))]}
echo
echo "watch_soak devices=$COUNT minutes=$MINUTES phase_s=$PHASE churn=$CHURN" \
    "rss_after_1min_mb=$((first / 1024)) rss_min_mb=$((min / 1024)) rss_max_mb=$((max / 1024))" \
    "rss_half_mb=$((half / 1024)) rss_end_mb=$((last / 1024)) peak_mb=$(($(hwm_kb) / 1024))" \
    "requests=$(requests)"
