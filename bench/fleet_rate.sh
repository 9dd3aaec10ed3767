#!/bin/bash
# SPDX-License-Identifier: MIT
#
# How fast the simulated fleet gets a burst of replies out, and whether they
# all arrive: one request, COUNT replies spread over SPREAD ms, in a lab of
# its own. Needs root and a build of devicefleet and fleetprobe.
#
# Usage: bench/fleet_rate.sh [COUNT [SPREAD_MS [unicast|multicast]]]

set -euo pipefail

COUNT=${1:-10000}
SPREAD=${2:-100}
ROUTE=${3:-unicast}
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
export FLEET_BIN=$BUILD_DIR/tools/devicefleet/devicefleet
PROBE=$BUILD_DIR/tests/fleetprobe
export LAB_PREFIX="dt$$-rate"
LAB=$ROOT/scripts/dev/lab.sh

if [ ! -x "$FLEET_BIN" ] || [ ! -x "$PROBE" ]; then
    echo "build first: cmake --build $BUILD_DIR --target devicefleet fleetprobe" >&2
    exit 1
fi
OUT=$(mktemp)
trap '"$LAB" down; rm -f "$OUT"' EXIT

"$LAB" up >/dev/null
"$LAB" run-fleet --count "$COUNT" --spread "$SPREAD" --reply-to "$ROUTE" --max-requests 1 \
    --exit-after 60000 >"$OUT" &
fleet=$!
for _ in $(seq 50); do
    grep -q '^listening on' "$OUT" && break
    sleep 0.1
done
"$LAB" exec tool "$PROBE" --address 10.77.0.1 --hostid 0A1B2C3D4E5F --expect "$COUNT" \
    --listen 20000 | grep -E '^(devices|'"$ROUTE"')'
wait "$fleet"
grep -E '^(answered|fleet:)' "$OUT" | cut -d' ' -f1-12
