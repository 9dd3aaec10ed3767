#!/bin/bash
# SPDX-License-Identifier: MIT
#
# How soon a watch notices that its reader has gone: the command line's
# --watch PERIOD in the tool side of a lab of its own, one simulated device
# answering, piped into `head -n 1`, RUNS times. Prints, for each run, the
# time from head's end to the watch's, and the watch's exit status.
# Needs root and: cmake --build build --target talvorn-discovery-cli devicefleet
#
# Usage: bench/closed_output.sh [RUNS] [PERIOD_S]

set -euo pipefail
# shellcheck source=bench/benchlib.sh
BENCH_BIN=${BENCH_BIN:-${BUILD_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build}/src/talvorn-discovery-cli}
source "$(dirname "${BASH_SOURCE[0]}")/benchlib.sh"
bench_init
RUNS=${1:-10}
PERIOD=${2:-1}
start_fleet fleet --count 1
for run in $(seq "$RUNS"); do
    status=0
    "$LAB" exec tool timeout -k 2 60 "$BENCH" -i 10.77.0.1 --watch "$PERIOD" --format jsonl \
        2>"$WORK/cli.err" | { head -n 1 >/dev/null; date +%s%N >"$WORK/closed"; } ||
        status=${PIPESTATUS[0]}
    ended=$(date +%s%N)
    closed=$(cat "$WORK/closed")
    echo "closed_output run=$run period_s=$PERIOD reaction_ms=$(((ended - closed) / 1000000))" \
        "status=$status message=\"$(tail -1 "$WORK/cli.err")\""
done
