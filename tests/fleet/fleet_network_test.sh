#!/bin/bash
# SPDX-License-Identifier: MIT
#
# The fleet against a stand-in for the tool, in a lab of its own: the request
# must reach the fleet exactly as sent, and every kind of reply must come back
# over both paths, the first request's replies sent to the tool's address and
# the second's to the group.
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

[ "$(id -u)" -eq 0 ] || skip "needs root for network namespaces"
command -v ip >/dev/null || skip "the ip command (iproute2) is missing"

export LAB_PREFIX="dfleet$$"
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
HOST=0A1B2C3D4E5F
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

"$LAB" up >/dev/null || { echo "FAIL: lab.sh up"; exit 1; }

FLEET_BIN=$FLEET "$LAB" run-fleet --address 10.77.0.2 --count "$COUNT" --mix 1,1,1 --seed 7 \
    --reply-to mixed --spread 100 --jitter 20 --bad "$bad_list" --late-after "$LATE_AFTER" \
    --max-requests "$REQUESTS" --exit-after 15000 --expect-file "$WORK/expected" \
    >"$WORK/fleet.out" 2>"$WORK/fleet.err" &
FLEET_PID=$!
for _ in $(seq 50); do
    grep -q '^listening on' "$WORK/fleet.out" && break
    sleep 0.1
done
grep -q '^listening on' "$WORK/fleet.out" || { show fleet.out; show fleet.err; echo "FAIL: fleet did not start"; exit 1; }

ip netns exec "$LAB_PREFIX-tool" "$PROBE" --address 10.77.0.1 --hostid "$HOST" \
    --requests "$REQUESTS" --interval 300 --expect "$total" --listen 10000 \
    --late-after "$LATE_AFTER" --devices-out "$WORK/received" >"$WORK/probe.out" 2>&1 \
    || fail "fleetprobe exited with $?"

wait "$FLEET_PID"
fleet_status=$?
FLEET_PID=
[ "$fleet_status" -eq 0 ] || fail "devicefleet exited with $fleet_status"

# The request as the fleet decoded it: compact JSON, keys in order.
for seq in $(seq "$REQUESTS"); do
    line="request from 10.77.0.1:8002 {\"request\":{\"cmd\":\"config get device\",\"device\":[{\"id\":\"All\"}],\"hostid\":\"$HOST\",\"seq\":$seq}}"
    grep -qxF "$line" "$WORK/fleet.out" || fail "fleet did not print: $line"
done

# What arrived, per path: request 1 was answered directly, request 2 to the group.
path_line=" accepted=$accepted repeat=${PER_REQUEST[repeat]} trailingzeros=${PER_REQUEST[trailingzeros]}"
for class in oversized garbage nonbase64 failstatus wrongcmd casehost wronghost; do
    path_line+=" $class=${PER_REQUEST[$class]}"
done
path_line+=" other=0"
for path in unicast multicast; do
    grep -qxF "$path:$path_line" "$WORK/probe.out" || fail "expected $path:$path_line"
done
grep -qxF "devices=$distinct late_devices=${PER_REQUEST[late]} datagrams=$total" "$WORK/probe.out" \
    || fail "expected devices=$distinct late_devices=${PER_REQUEST[late]} datagrams=$total"

# The fleet's own account agrees, and so does its list of devices.
summary="fleet: requests=$REQUESTS ignored=0 sent=$total unicast=$per_request multicast=$per_request"
grep -q "^$summary retries=[0-9]* failed=0 unsent=0 valid_devices=$distinct " "$WORK/fleet.out" \
    || fail "fleet summary does not start with: $summary ... failed=0 unsent=0 valid_devices=$distinct"
for class in "${CLASSES[@]}"; do
    grep -q "^fleet: .* $class=$((PER_REQUEST[$class] * REQUESTS)) " "$WORK/fleet.out" \
        || fail "fleet summary lacks $class=$((PER_REQUEST[$class] * REQUESTS))"
done
if ! diff <(LC_ALL=C sort "$WORK/expected") <(LC_ALL=C sort "$WORK/received") >"$WORK/devices.diff"; then
    fail "devices received differ from the fleet's expect file"
    show devices.diff
fi
[ "$(wc -l <"$WORK/expected")" -eq "$distinct" ] || fail "expect file does not hold $distinct devices"

if [ "$FAILURES" -gt 0 ]; then
    show fleet.out
    show fleet.err
    show probe.out
    exit 1
fi
echo "fleet network test passed: $total datagrams, $distinct devices"
