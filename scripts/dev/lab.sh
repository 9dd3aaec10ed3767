#!/bin/bash
# SPDX-License-Identifier: MIT
#
# A private network for trying the discovery tool against the simulated
# device fleet: two network namespaces joined by two veth pairs, so no
# datagram ever reaches a real interface.
#
#   <prefix>-tool                         <prefix>-dev
#   tool0 10.77.0.1/24  <--- veth --->    dev0 10.77.0.2/24
#   tool1 10.77.1.1/24  <--- veth --->    dev1 10.77.1.2/24
#
# Group traffic (224.0.0.0/4) is routed through tool0 and dev0.

set -euo pipefail

PREFIX=${LAB_PREFIX:-dlab}
TOOL_NS=$PREFIX-tool
DEV_NS=$PREFIX-dev
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
FLEET_BIN=${FLEET_BIN:-$BUILD_DIR/tools/devicefleet/devicefleet}
TOOL_BIN=${TOOL_BIN:-$BUILD_DIR/src/talvorn-discovery}

usage() {
    cat <<USAGE
Usage: lab.sh COMMAND [ARGS...]      (as root)

  up              create namespaces $TOOL_NS and $DEV_NS and their links
  down            remove them and end what runs inside (safe to repeat)
  status          show the namespaces, their addresses and what runs there
  run-fleet ARGS  run devicefleet in $DEV_NS; --address 10.77.0.2 unless
                  ARGS give one (see devicefleet --help)
  run-tool ARGS   run the discovery tool in $TOOL_NS on \$DISPLAY
  exec tool|dev CMD...
                  run any command in one of the namespaces
  demo [ARGS]     up, a fleet on each link, the tool in front; everything is
                  taken down when the tool closes. ARGS go to the fleet on
                  10.77.0.2, after its demo defaults.
  sweep           remove the labs of tests, benchmarks and scripts whose
                  owner has ended (see below), and end what runs in them

Environment:
  LAB_PREFIX  namespace name prefix (default dlab), for labs side by side;
              a lab that a program makes for itself is named dt<pid>-<what>,
              <pid> being that program's process id, so that sweep can tell
              a lab left by a crash or a timeout from one in use
  BUILD_DIR   build directory (default $ROOT/build)
  FLEET_BIN   devicefleet binary (default \$BUILD_DIR/tools/devicefleet/devicefleet)
  TOOL_BIN    tool binary (default \$BUILD_DIR/src/talvorn-discovery)

The X server must accept connections on its file-system socket
(/tmp/.X11-unix): abstract sockets do not cross network namespaces, so an
Xvfb started with "-nolisten unix" cannot be reached from the lab.
USAGE
}

die() {
    echo "lab.sh: $*" >&2
    exit 1
}

need_root() {
    [ "$(id -u)" -eq 0 ] || die "must run as root (it creates network namespaces)"
    command -v ip >/dev/null || die "the ip command (iproute2) is missing"
}

ns_exists() {
    ip netns list | awk '{ print $1 }' | grep -qx -- "$1"
}

need_lab() {
    if ! ns_exists "$TOOL_NS" || ! ns_exists "$DEV_NS"; then
        die "the lab is not up; run: lab.sh up"
    fi
}

need_binary() {
    [ -x "$1" ] || die "$1 not found; build it: cmake --build $BUILD_DIR --target $2"
}

need_display() {
    [ -n "${DISPLAY:-}" ] || die "DISPLAY is not set (start an X server or Xvfb first)"
}

lab_up() {
    if ns_exists "$TOOL_NS" && ns_exists "$DEV_NS"; then
        echo "lab $PREFIX is already up"
        return 0
    fi
    # A half-built lab from an earlier failure is rebuilt from scratch.
    lab_down
    if ! build_lab; then
        lab_down
        die "could not build the lab"
    fi
    echo "lab $PREFIX is up: $TOOL_NS (10.77.0.1, 10.77.1.1) <-> $DEV_NS (10.77.0.2, 10.77.1.2)"
}

build_lab() {
    ip netns add "$TOOL_NS" || return 1
    ip netns add "$DEV_NS" || return 1
    ip -n "$TOOL_NS" link set lo up || return 1
    ip -n "$DEV_NS" link set lo up || return 1
    local i
    for i in 0 1; do
        # Created inside the namespaces, so the links never exist outside.
        ip -n "$TOOL_NS" link add "tool$i" type veth peer name "dev$i" netns "$DEV_NS" || return 1
        ip -n "$TOOL_NS" addr add "10.77.$i.1/24" dev "tool$i" || return 1
        ip -n "$DEV_NS" addr add "10.77.$i.2/24" dev "dev$i" || return 1
        ip -n "$TOOL_NS" link set "tool$i" up || return 1
        ip -n "$DEV_NS" link set "dev$i" up || return 1
    done
    ip -n "$TOOL_NS" route add 224.0.0.0/4 dev tool0 || return 1
    ip -n "$DEV_NS" route add 224.0.0.0/4 dev dev0 || return 1
}

stop_processes() {
    local ns=$1 pids pid _
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    [ -n "$pids" ] || return 0
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        pids=$(ip netns pids "$ns" 2>/dev/null || true)
        [ -n "$pids" ] || return 0
        sleep 0.2
    done
    for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
}

lab_down() {
    local ns
    for ns in "$TOOL_NS" "$DEV_NS"; do
        ns_exists "$ns" || continue
        stop_processes "$ns"
        # Deleting a namespace takes its veth ends, and so both pairs, along.
        ip netns del "$ns"
    done
}

# The one rule for labs that programs make for themselves: dt<owner pid>-.
OWNED_LAB='^dt([0-9]+)-'

lab_sweep() {
    local ns
    for ns in $(ip netns list | awk '{ print $1 }'); do
        [[ $ns =~ $OWNED_LAB ]] || continue
        [ -d "/proc/${BASH_REMATCH[1]}" ] && continue
        stop_processes "$ns"
        ip netns del "$ns" && echo "lab.sh: removed $ns, whose owner ${BASH_REMATCH[1]} has ended"
    done
    return 0
}

lab_status() {
    local ns
    for ns in "$TOOL_NS" "$DEV_NS"; do
        if ! ns_exists "$ns"; then
            echo "$ns: absent"
            continue
        fi
        echo "$ns:"
        ip -n "$ns" -brief addr show | sed 's/^/  /'
        ip -n "$ns" route show | sed 's/^/  route /'
        local pids
        pids=$(ip netns pids "$ns" | tr '\n' ' ')
        echo "  processes: ${pids:-none}"
    done
}

has_address_option() {
    local arg
    for arg in "$@"; do
        case $arg in --address | --address=*) return 0 ;; esac
    done
    return 1
}

run_fleet() {
    need_lab
    need_binary "$FLEET_BIN" devicefleet
    if has_address_option "$@"; then
        exec ip netns exec "$DEV_NS" "$FLEET_BIN" "$@"
    fi
    exec ip netns exec "$DEV_NS" "$FLEET_BIN" --address 10.77.0.2 "$@"
}

run_tool() {
    need_lab
    need_binary "$TOOL_BIN" talvorn-discovery
    need_display
    exec ip netns exec "$TOOL_NS" env DISPLAY="$DISPLAY" ${XAUTHORITY:+XAUTHORITY="$XAUTHORITY"} \
        "$TOOL_BIN" "$@"
}

run_in() {
    [ $# -ge 2 ] || die "usage: lab.sh exec tool|dev COMMAND [ARGS...]"
    need_lab
    local ns
    case $1 in
        tool) ns=$TOOL_NS ;;
        dev) ns=$DEV_NS ;;
        *) die "exec: the namespace is tool or dev, not $1" ;;
    esac
    shift
    exec ip netns exec "$ns" "$@"
}

DEMO_PIDS=()

demo_cleanup() {
    local pid
    for pid in "${DEMO_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${DEMO_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    lab_down
    echo "lab $PREFIX is down"
}

demo() {
    need_binary "$FLEET_BIN" devicefleet
    need_binary "$TOOL_BIN" talvorn-discovery
    need_display
    trap demo_cleanup EXIT
    trap 'exit 130' INT TERM
    lab_up
    # A busy fleet on the first link, with a few misbehaving replies and two
    # devices that only show up 12 s after the first search...
    ip netns exec "$DEV_NS" "$FLEET_BIN" --address 10.77.0.2 --count 24 --mix 2,2,1 --seed 1 \
        --reply-to mixed --spread 300 --jitter 50 --late-after 12000 --exit-after 3600000 \
        --bad wronghost,casehost,failstatus,wrongcmd,garbage,trailingzeros,repeat,changed,late=2 \
        "$@" &
    DEMO_PIDS+=($!)
    # ...and a small one on the second, to see the interface choice at work.
    ip netns exec "$DEV_NS" "$FLEET_BIN" --address 10.77.1.2 --count 3 --seed 2 \
        --exit-after 3600000 &
    DEMO_PIDS+=($!)
    echo "tool: choose 10.77.0.1 (24 devices, 2 more after 12 s) or 10.77.1.1 (3 devices)"
    # In the background with a wait, so that a signal to this script runs
    # the clean-up at once instead of after the window closes.
    ip netns exec "$TOOL_NS" env DISPLAY="$DISPLAY" ${XAUTHORITY:+XAUTHORITY="$XAUTHORITY"} \
        "$TOOL_BIN" &
    DEMO_PIDS+=($!)
    wait "$!"
}

[ $# -ge 1 ] || { usage >&2; exit 2; }
command=$1
shift
case $command in
    -h | --help | help) usage ;;
    up) need_root; lab_up ;;
    down) need_root; lab_down ;;
    status) need_root; lab_status ;;
    run-fleet) need_root; run_fleet "$@" ;;
    run-tool) need_root; run_tool "$@" ;;
    exec) need_root; run_in "$@" ;;
    demo) need_root; demo "$@" ;;
    sweep) need_root; lab_sweep ;;
    *) usage >&2; exit 2 ;;
esac
