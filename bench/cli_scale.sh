#!/bin/bash
# SPDX-License-Identifier: MIT
#
# The command line program against many devices: a fleet of N devices answers
# each of the four requests of one search within a burst of W ms, and
# talvorn-discovery-cli lists them as JSON lines. Runs in a lab of its own
# that is removed on any exit. Needs root and a build of both programs:
#   cmake --build build --target talvorn-discovery-cli devicefleet
#
# Usage: bench/cli_scale.sh [COUNT [WIDTH [MODE [RUNS]]]]
#   defaults 10000 100 unicast 3; MODE is unicast, multicast or mixed.
#
# listed: distinct devices printed; drops: the tool namespace's UDP
# RcvbufErrors during the run; lost notice: whether the program warned of
# lost datagrams; last line: ms from the start of the program to its last
# line of output; exit: ms to its end; cpu: user + system ms; RSS: peak
# resident memory (the kernel's high-water mark, from /usr/bin/time).

set -euo pipefail

COUNT=${1:-10000}
WIDTH=${2:-100}
MODE=${3:-unicast}
RUNS=${4:-3}
for n in "$COUNT" "$WIDTH" "$RUNS"; do
    [[ $n =~ ^[0-9]+$ ]] || { echo "cli_scale.sh: not a number: $n" >&2; exit 1; }
done
[[ $MODE =~ ^(unicast|multicast|mixed)$ ]] || { echo "cli_scale.sh: bad mode: $MODE" >&2; exit 1; }

[ -x /usr/bin/time ] || { echo "cli_scale.sh: needs GNU time (sudo scripts/dev/install-deps.sh bench)" >&2; exit 1; }

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export BENCH_BIN=${BENCH_BIN:-${BUILD_DIR:-$HERE/../build}/src/talvorn-discovery-cli}
# shellcheck source=bench/benchlib.sh
source "$HERE/benchlib.sh"
bench_init

run_one() {
    local errors_before
    errors_before=$(udp_counter RcvbufErrors)
    start_fleet fleet --count "$COUNT" --spread "$WIDTH" --reply-to "$MODE" --max-requests 4 \
        --exit-after 30000
    local start status
    start=$(perl -MTime::HiRes -e 'printf "%.6f", Time::HiRes::time()')
    # Each line of output is timed as it arrives (the list comes at the end);
    # the last line's time goes to $WORK/last.
    set +e
    "$LAB" exec tool /usr/bin/time -v -o "$WORK/time.txt" timeout -k 5 60 \
        "$BENCH" -i 10.77.0.1 --format jsonl 2>"$WORK/cli.err" |
        perl -MTime::HiRes -ne '$t = Time::HiRes::time(); print;
            END { open(my $f, ">", "'"$WORK/last"'"); printf $f "%.6f", $t }' >"$WORK/cli.out"
    status=${PIPESTATUS[0]}
    set -e
    local end last
    end=$(perl -MTime::HiRes -e 'printf "%.6f", Time::HiRes::time()')
    last=$(cat "$WORK/last")
    wait_fleets
    local ms_last ms_end listed rss cpu lost
    ms_last=$(awk -v a="$start" -v b="$last" 'BEGIN { printf "%d", (b - a) * 1000 }')
    ms_end=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%d", (b - a) * 1000 }')
    listed=$(sort -u "$WORK/cli.out" | grep -c '"mac"' || true)
    rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$WORK/time.txt")
    cpu=$(awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 }
        END { printf "%d", (u + s) * 1000 }' "$WORK/time.txt")
    lost=no
    grep -q 'lost in this search' "$WORK/cli.err" && lost=yes
    printf '%6s %5s %-9s %9s %6s %5s %9s %7s %7s %7s %4s\n' "$COUNT" "$WIDTH" "$MODE" \
        "$listed/$COUNT" "$(($(udp_counter RcvbufErrors) - errors_before))" "$lost" \
        "$ms_last" "$ms_end" "$cpu" "$rss" "$status"
}

printf '%6s %5s %-9s %9s %6s %5s %9s %7s %7s %7s %4s\n' N "W ms" mode listed drops lost \
    "last ms" "exit ms" "cpu ms" "RSS MB" exit
for _ in $(seq "$RUNS"); do
    run_one
done
