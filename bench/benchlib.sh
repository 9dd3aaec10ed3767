# SPDX-License-Identifier: MIT
# shellcheck shell=bash
#
# What the lab benchmarks (bench/scale.sh, bench/flood.sh) share: a lab of
# their own that goes away on any exit, fleets in its device namespace, the
# window in its tool namespace, and reading figures back. Sourced, not run.
#
# bench_init sets ROOT, BUILD_DIR, FLEET_BIN, BENCH, LAB, LAB_PREFIX,
# TOOL_NS, DEV_NS and WORK (a scratch folder), and brings the lab up.
# BENCH_DISPLAY=:0 shows the window on that X display instead of offscreen;
# BENCH_UNPRIVILEGED=1 runs it without CAP_NET_ADMIN, so its receive buffer
# is held to net.core.rmem_max as it is for an ordinary user.

BENCH_NAME=$(basename "$0")

die() {
    echo "$BENCH_NAME: $*" >&2
    exit 1
}

bench_init() {
    ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    BUILD_DIR=${BUILD_DIR:-$ROOT/build}
    export FLEET_BIN=${FLEET_BIN:-$BUILD_DIR/tools/devicefleet/devicefleet}
    BENCH=${BENCH_BIN:-$BUILD_DIR/bench/search_bench}
    LAB=$ROOT/scripts/dev/lab.sh
    # Unique per run, so that benchmarks and tests can run side by side.
    export LAB_PREFIX="dt$$-${BENCH_NAME%.sh}"
    TOOL_NS=$LAB_PREFIX-tool
    DEV_NS=$LAB_PREFIX-dev

    [ "$(id -u)" -eq 0 ] || die "must run as root (it creates network namespaces)"
    if [ ! -x "$FLEET_BIN" ] || [ ! -x "$BENCH" ]; then
        die "build first: cmake --build $BUILD_DIR --target search_bench devicefleet"
    fi

    WORK=$(mktemp -d)
    FLEET_PIDS=()
    trap bench_cleanup EXIT
    trap 'exit 130' INT TERM
    "$LAB" up >/dev/null
}

bench_cleanup() {
    local pid
    for pid in "${FLEET_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${FLEET_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    "$LAB" down
    rm -rf "$WORK"
}

# start_fleet NAME ARGS...: devicefleet ARGS in the device namespace, in the
# background, its output in $WORK/NAME.out and .err; returns once it listens.
start_fleet() {
    local name=$1 _
    shift
    "$LAB" run-fleet "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
    FLEET_PIDS+=($!)
    for _ in $(seq 100); do
        grep -q '^listening on' "$WORK/$name.out" && return 0
        sleep 0.1
    done
    cat "$WORK/$name.err" >&2
    die "the fleet ($name) did not start"
}

# wait_fleets: until every fleet started has ended by itself.
wait_fleets() {
    local pid
    for pid in "${FLEET_PIDS[@]}"; do wait "$pid" || true; done
    FLEET_PIDS=()
}

# run_window TIMEOUT_S ARGS...: search_bench ARGS in the tool namespace, killed
# after TIMEOUT_S seconds if it hangs; its output in $WORK/bench.out and .err.
# Prints its line of figures, or "search_bench status=N" when it gave none.
run_window() {
    local limit=$1
    shift
    local display=(env -u DISPLAY)
    [ -n "${BENCH_DISPLAY:-}" ] && display=(env DISPLAY="$BENCH_DISPLAY")
    local privileges=()
    [ "${BENCH_UNPRIVILEGED:-0}" = 1 ] && privileges=(setpriv --bounding-set -net_admin --)
    local status=0
    "$LAB" exec tool "${display[@]}" "${privileges[@]}" timeout -k 5 "$limit" \
        "$BENCH" "$@" >"$WORK/bench.out" 2>"$WORK/bench.err" || status=$?
    if ! grep '^search_bench ' "$WORK/bench.out"; then
        echo "search_bench failed (exit $status):" >&2
        tail -5 "$WORK/bench.err" >&2
        echo "search_bench status=$status"
    fi
}

# udp_counter NAME: one field of the tool namespace's Udp line in /proc/net/snmp.
udp_counter() {
    ip netns exec "$TOOL_NS" cat /proc/net/snmp | awk -v name="$1" '
        $1 == "Udp:" && !column { for (i = 2; i <= NF; i++) if ($i == name) column = i; next }
        $1 == "Udp:" { print $column; exit }'
}

# Datagrams the veth pair dropped on the way to the tool.
link_drops() {
    local tx rx
    tx=$(ip netns exec "$DEV_NS" cat /sys/class/net/dev0/statistics/tx_dropped)
    rx=$(ip netns exec "$TOOL_NS" cat /sys/class/net/tool0/statistics/rx_dropped)
    echo $((tx + rx))
}

# field KEY LINE: the value of KEY=value in a line of figures.
field() {
    local - word
    set -f
    for word in $2; do
        case $word in "$1="*) echo "${word#*=}"; return ;; esac
    done
    echo "?"
}

# kib BYTES: whole KiB, or ? when not a number.
kib() {
    case $1 in
        '' | *[!0-9]*) echo "?" ;;
        *) echo $(($1 / 1024)) ;;
    esac
}
