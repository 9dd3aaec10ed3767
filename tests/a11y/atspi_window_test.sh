#!/bin/bash
# SPDX-License-Identifier: MIT
#
# The window as a screen reader meets it: on the Linux accessibility bus
# (AT-SPI), on a private Xvfb, in a lab of its own with a site that has
# problems (two devices on one address, a hostile name), then during a watch
# in which one device leaves. atspi_window.py presses Search and Repeat
# through their accessible actions and checks the names, roles, the marks
# and states in words, and the link's action.
# The session bus, the accessibility bus, the window and the checker all run
# inside the lab's tool namespace: the buses' abstract sockets belong to a
# network namespace, the Xvfb's file socket does not.
#
# Usage: atspi_window_test.sh TALVORN_DISCOVERY DEVICEFLEET LAB_SH CHECKER.py

set -u

TOOL=$1
FLEET=$2
LAB=$3
CHECKER=$4

skip() {
    echo "SKIP: $*"
    exit 77
}

[ "$EUID" -eq 0 ] || skip "needs root for network namespaces"
for tool in ip Xvfb xprop dbus-run-session dbus-send; do
    command -v "$tool" > /dev/null || skip "$tool is missing (scripts/dev/install-deps.sh test)"
done
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] || skip "at-spi-bus-launcher is missing (at-spi2-core)"
# The system's Python, where the distribution's pyatspi is, before any other.
PYTHON=
for candidate in /usr/bin/python3 "$(command -v python3)"; do
    "$candidate" -c 'import pyatspi' 2> /dev/null && PYTHON=$candidate && break
done
[ -n "$PYTHON" ] || skip "python3-pyatspi is missing"

export LAB_PREFIX="dt$$-atspi"
WORK=$(mktemp -d)
PIDS=()

cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2> /dev/null; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2> /dev/null; done
    "$LAB" down > /dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT

ip netns add "$LAB_PREFIX-check" 2> /dev/null || skip "cannot create network namespaces here"
ip netns del "$LAB_PREFIX-check"

# shellcheck source=scripts/lib/xvfb.sh
. "$(dirname "$LAB")/../lib/xvfb.sh"
# No reset when a client leaves: the bus address on the root window stays.
xvfb_start "$WORK" -screen 0 1300x720x24 -dpi 96 -noreset || exit 1
PIDS+=("$XVFB_PID")
export DISPLAY=$XVFB_DISPLAY

"$LAB" up > /dev/null || exit 1

# device NAME ADDRESS FLEET-ARGS...: a fleet of its own on ADDRESS, its pid
# in $WORK/NAME.pid so that the checker can make it leave.
device() {
    local name=$1 address=$2
    shift 2
    [ "$address" = 10.77.0.2 ] || "$LAB" exec dev ip addr add "$address/24" dev dev0
    "$LAB" exec dev "$FLEET" --address "$address" --exit-after 120000 "$@" \
        >> "$WORK/fleet.log" 2>&1 &
    PIDS+=($!)
    echo $! > "$WORK/$name.pid"
}
device plain 10.77.0.11 --count 1 --seed 11 --own-address --alias "Stage"
device hostile 10.77.0.20 --count 1 --seed 20 --own-address --alias $'Foyer \u202eroom'
# Two fresh units on their factory address: both need attention.
device shared 10.77.0.30 --count 2 --seed 30 --own-address --alias "Lobby"
device leaving 10.77.0.40 --count 1 --seed 40 --own-address --alias "Leaves"
sleep 0.5

# Settings of its own: a search every 10 s, gone after one missed.
export XDG_CONFIG_HOME=$WORK/config
mkdir -p "$XDG_CONFIG_HOME/TALVORN"
printf '[repeat]\nseconds=10\ngoneAfter=1\n' > "$XDG_CONFIG_HOME/TALVORN/talvorn-discovery.conf"

cat > "$WORK/session.sh" << 'INNER'
# The session bus starts the accessibility bus when first asked for it.
address=
for _ in $(seq 50); do
    address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2> /dev/null | tr -d ' ')
    [ -n "$address" ] && break
    sleep 0.1
done
# Where Qt 5.15 finds the bus before its first event: asked on the session
# bus instead, it registers before it is connected and is never seen.
xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$address"
# On the Xvfb, whatever the test command chose for the other window tests.
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$TOOL" > "$WORK/tool.log" 2>&1 &
tool=$!
timeout 90 "$PYTHON" "$CHECKER" "$WORK"
rc=$?
kill "$tool" 2> /dev/null
wait "$tool" 2> /dev/null
exit $rc
INNER
"$LAB" exec tool env DISPLAY="$DISPLAY" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" \
    WORK="$WORK" TOOL="$TOOL" CHECKER="$CHECKER" PYTHON="$PYTHON" \
    dbus-run-session -- bash "$WORK/session.sh"
rc=$?
if [ $rc -ne 0 ]; then
    echo "--- tool.log"
    cat "$WORK/tool.log"
fi
exit $rc
