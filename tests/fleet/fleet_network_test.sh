#!/bin/bash
# SPDX-License-Identifier: MIT
#
# The fleet against a stand-in for the tool, in a lab of its own.
#  1. The request must reach the fleet exactly as sent, and every kind of
#     reply must come back over both paths: the first request's replies sent
#     to the tool's address, the second's to the group.
#  2. Behind a device queue that overflows, no reply may be lost: the fleet
#     has to wait and send again.
#
# Usage: fleet_network_test.sh DEVICEFLEET FLEETPROBE LAB_SH

set -u

FLEET=$1
PROBE=$2
LAB=$3

skip() {
    echo "SKIP: $*"
    exit 77
}

[ "$EUID" -eq 0 ] || skip "needs root for network namespaces"
command -v ip >/dev/null || skip "the ip command (iproute2) is missing"

export LAB_PREFIX="dt$$-fleet"
WORK=$(mktemp -d)
FLEET_PID=

cleanup() {
    if [ -n "$FLEET_PID" ]; then
        kill "$FLEET_PID" 2>/dev/null
        wait "$FLEET_PID" 2>/dev/null
    fi
    "$LAB" down
    rm -rf "$WORK"
}
trap cleanup EXIT

# Some containers forbid namespaces even to root: that is no failure of ours.
ip netns add "$LAB_PREFIX-check" 2>/dev/null || skip "cannot create network namespaces here"
ip netns del "$LAB_PREFIX-check"

FAILURES=0
fail() {
    echo "FAIL: $*"
    FAILURES=$((FAILURES + 1))
}

show() {
    echo "--- $1"
    cat "$WORK/$1"
}

# start_fleet NAME ARGS...: the fleet in the device namespace, output in
# NAME.out and NAME.err; returns once it listens.
start_fleet() {
    local name=$1
    shift
    FLEET_BIN=$FLEET "$LAB" run-fleet --address 10.77.0.2 "$@" \
        >"$WORK/$name.out" 2>"$WORK/$name.err" &
    FLEET_PID=$!
    for _ in $(seq 50); do
        grep -q '^listening on' "$WORK/$name.out" && return 0
        sleep 0.1
    done
    show "$name.out"
    show "$name.err"
    echo "FAIL: fleet did not start"
    exit 1
}

# end_fleet: waits for the fleet to stop by itself.
end_fleet() {
    wait "$FLEET_PID"
    local status=$?
    FLEET_PID=
    [ "$status" -eq 0 ] || fail "devicefleet exited with $status"
}

# probe NAME ARGS...: the stand-in for the tool, output in NAME.out.
probe() {
    local name=$1
    shift
    ip netns exec "$LAB_PREFIX-tool" "$PROBE" --address 10.77.0.1 --hostid "$HOST" "$@" \
        >"$WORK/$name.out" 2>&1 || fail "fleetprobe exited with $?"
}

# expect_line FILE LINE: FILE holds LINE exactly.
expect_line() {
    grep -qxF "$2" "$WORK/$1" || fail "$1 lacks: $2"
}

HOST=0A1B2C3D4E5F

"$LAB" up >/dev/null || { echo "FAIL: lab.sh up"; exit 1; }

# --- 1. Every class of reply, unicast and multicast --------------------------

# Misbehaving replies per request. Every class but garbage and repeat
# carries a device of its own; trailingzeros, changed and late ones are
# accepted by a correct tool, and repeat is accepted again.
CLASSES=(wronghost casehost failstatus wrongcmd garbage nonbase64 trailingzeros oversized repeat changed late)
declare -A PER_REQUEST=(
    [wronghost]=1 [casehost]=1 [failstatus]=1 [wrongcmd]=1 [garbage]=1 [nonbase64]=1
    [trailingzeros]=2 [oversized]=1 [repeat]=2 [changed]=1 [late]=2
)
COUNT=12
REQUESTS=2
LATE_AFTER=1500

bad_list=
per_request=$COUNT
for class in "${CLASSES[@]}"; do
    bad_list+="${bad_list:+,}$class=${PER_REQUEST[$class]}"
    per_request=$((per_request + PER_REQUEST[$class]))
done
accepted=$((COUNT + PER_REQUEST[trailingzeros] + PER_REQUEST[repeat] + PER_REQUEST[changed] + PER_REQUEST[late]))
distinct=$((COUNT + PER_REQUEST[trailingzeros] + PER_REQUEST[changed] + PER_REQUEST[late]))
total=$((per_request * REQUESTS))

start_fleet classes --count "$COUNT" --mix 1,1,1 --seed 7 --reply-to mixed --spread 100 \
    --jitter 20 --bad "$bad_list" --late-after "$LATE_AFTER" --max-requests "$REQUESTS" \
    --exit-after 15000 --expect-file "$WORK/expected"
probe classes-probe --requests "$REQUESTS" --interval 300 --expect "$total" --listen 10000 \
    --late-after "$LATE_AFTER" --devices-out "$WORK/received"
end_fleet

# The request as the fleet decoded it: compact JSON, keys in order.
for seq in $(seq "$REQUESTS"); do
    expect_line classes.out "request from 10.77.0.1:8002 {\"request\":{\"cmd\":\"config get device\",\"device\":[{\"id\":\"All\"}],\"hostid\":\"$HOST\",\"seq\":$seq}}"
done

# What arrived, per path.
path_line=" accepted=$accepted repeat=${PER_REQUEST[repeat]} trailingzeros=${PER_REQUEST[trailingzeros]}"
for class in oversized garbage nonbase64 failstatus wrongcmd casehost wronghost; do
    path_line+=" $class=${PER_REQUEST[$class]}"
done
path_line+=" other=0"
expect_line classes-probe.out "unicast:$path_line"
expect_line classes-probe.out "multicast:$path_line"
expect_line classes-probe.out "devices=$distinct late_devices=${PER_REQUEST[late]} datagrams=$total"

# The fleet's own account agrees, and so does its list of devices.
summary="fleet: requests=$REQUESTS ignored=0 sent=$total unicast=$per_request multicast=$per_request"
grep -q "^$summary retries=[0-9]* rejected=0 failed=0 unsent=0 valid_devices=$distinct " \
    "$WORK/classes.out" || fail "fleet summary does not start: $summary ... valid_devices=$distinct"
for class in "${CLASSES[@]}"; do
    grep -q "^fleet: .* $class=$((PER_REQUEST[$class] * REQUESTS)) " "$WORK/classes.out" \
        || fail "fleet summary lacks $class=$((PER_REQUEST[$class] * REQUESTS))"
done
if ! diff <(LC_ALL=C sort "$WORK/expected") <(LC_ALL=C sort "$WORK/received") >"$WORK/devices.diff"; then
    fail "devices received differ from the fleet's expect file"
    show devices.diff
fi
[ "$(wc -l <"$WORK/expected")" -eq "$distinct" ] || fail "expect file does not hold $distinct devices"

# --- 2. A device queue that overflows ------------------------------------------

# A slow link with a short queue in front of it: sent as fast as possible,
# most replies find the queue full at first.
BURST=1000
if ip -n "$LAB_PREFIX-dev" link >/dev/null \
    && ip netns exec "$LAB_PREFIX-dev" tc qdisc add dev dev0 root tbf rate 20mbit burst 16kb \
        latency 5ms 2>"$WORK/tc.err"; then
    start_fleet burst --count "$BURST" --max-requests 1 --exit-after 15000
    probe burst-probe --requests 1 --expect "$BURST" --listen 10000
    end_fleet
    expect_line burst-probe.out "devices=$BURST late_devices=0 datagrams=$BURST"
    grep -q "^fleet: requests=1 ignored=0 sent=$BURST unicast=$BURST multicast=0 retries=[1-9][0-9]* rejected=0 failed=0 unsent=0 " \
        "$WORK/burst.out" || fail "fleet did not send all $BURST replies after waiting for the queue"
else
    # Without traffic control in this kernel the queue cannot be made to fill.
    echo "note: no tbf queue discipline here ($(cat "$WORK/tc.err")); overflow part not run"
fi

if [ "$FAILURES" -gt 0 ]; then
    for file in "$WORK"/*.out "$WORK"/*.err; do show "$(basename "$file")"; done
    exit 1
fi
echo "fleet network test passed"
