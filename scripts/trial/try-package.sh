#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Tries the Debian package where nothing else was installed: a fresh Debian 12
# root from debootstrap, `apt install ./talvorn-discovery_*.deb` in it, then
# both installed programs run from that root:
#   - the window under Xvfb, in a lab namespace so that it sees only the lab's
#     addresses; it is started, shot and closed, never asked to search;
#   - the command line in the lab's tool namespace against the simulated fleet
#     (from the build tree) in its device namespace.
# Downloads a whole system, so it is no part of the tests. Needs root.
#
# Usage: sudo scripts/trial/try-package.sh [DEB]
#   DEB  the package (default: the one scripts/release/build-package.sh left in
#        build-package/)
# The root is a new folder under /var/tmp (scripts/lib/debian-root.sh), from the
# mirror this machine's apt sources name, removed at the end unless TRY_KEEP=1;
# the install log, screenshot and outputs go to a new folder it names.
# Environment:
#   BUILD_DIR   build tree for the fleet (default build; built when missing)
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$top/build}
export LAB_PREFIX=dt$$-try
lab=$top/scripts/dev/lab.sh
tool_ns=$LAB_PREFIX-tool
fleet_count=12
# shellcheck source=scripts/lib/debian-root.sh
. "$top/scripts/lib/debian-root.sh"
# shellcheck source=scripts/lib/xvfb.sh
. "$top/scripts/lib/xvfb.sh"

die() {
    echo "try-package.sh: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || die "must run as root (debootstrap, chroot, network namespaces)"
debs=("${1:-$top/build-package/talvorn-discovery_*.deb}")
# shellcheck disable=SC2206 # the default is a pattern to expand
debs=(${debs[0]})
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || die "no single package: ${debs[*]} (scripts/release/build-package.sh makes it)"
deb=$(realpath "${debs[0]}")
"$top/scripts/dev/install-deps.sh" try

pids=()
root=""
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    "$lab" down
    if [ -n "$root" ]; then
        if [ -n "${TRY_KEEP:-}" ]; then
            debian_root_umount "$root" && echo "the root stays in $root (umounted)"
        else
            debian_root_remove "$root"
        fi
    fi
    return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

out=$(mktemp -d /var/tmp/talvorn-try.XXXXXX)
root=$(mktemp -d /var/tmp/talvorn-try-root.XXXXXX)

echo "== a fresh Debian 12 in $root"
debian_root_create "$root" "$out/debootstrap.log" || die "no Debian root"
echo "$(du -sh "$root" | cut -f1) from debootstrap"
debian_root_mount "$root" || die "could not mount the root's file systems"
chroot "$root" useradd --create-home --user-group viewer

echo "== apt install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
chroot "$root" sh -c "cd /tmp && apt-get update -q && \
    DEBIAN_FRONTEND=noninteractive apt install -y ./$(basename "$deb")" > "$out/apt-install.log" 2>&1 ||
    { tail -30 "$out/apt-install.log"; die "apt install failed"; }
grep -E '^[0-9]+ upgraded, [0-9]+ newly installed|^Need to get|^After this operation|^Setting up talvorn-discovery' \
    "$out/apt-install.log"
chroot "$root" dpkg -s talvorn-discovery | grep -E '^(Status|Version|Depends):'
# What the desktop entry names must be there: its program on PATH, its icon.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/org.talvorn.discovery.desktop")
icon=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/org.talvorn.discovery.desktop")
chroot "$root" sh -c "command -v ${exec_line%% *}" || die "Exec=$exec_line is not on PATH"
ls "$root"/usr/share/icons/hicolor/*/apps/"$icon".* || die "Icon=$icon is not installed"

echo "== the lab ($LAB_PREFIX) and a fleet of $fleet_count devices"
[ -x "$BUILD_DIR/tools/devicefleet/devicefleet" ] || {
    cmake -S "$top" -B "$BUILD_DIR" -G Ninja > /dev/null
    cmake --build "$BUILD_DIR" --target devicefleet
}
"$lab" up
"$lab" run-fleet --count "$fleet_count" --seed 7 --exit-after 120000 > "$out/fleet.out" 2> "$out/fleet.err" &
pids+=($!)
for _ in $(seq 100); do
    grep -q '^listening on' "$out/fleet.out" && break
    sleep 0.1
done
grep '^listening on' "$out/fleet.out" || { cat "$out/fleet.err"; die "the fleet did not start"; }

echo "== the installed window under Xvfb"
# The screen fits the whole window. X clients in a namespace reach the server
# through its file-system socket, which the root sees through a bind mount.
xvfb_start "$out" -screen 0 1280x720x24 || die "Xvfb did not start"
pids+=("$XVFB_PID")
display=$XVFB_DISPLAY
echo "display $display"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
ip netns exec "$tool_ns" chroot --userspec=viewer:viewer "$root" \
    env HOME=/home/viewer DISPLAY="$display" talvorn-discovery > "$out/window.log" 2>&1 &
window=$!
pids+=("$window")
sleep 5
kill -0 "$window" 2>/dev/null || { cat "$out/window.log"; die "the window ended at start"; }
echo "pid $window runs $(readlink "/proc/$window/exe") in root $(readlink "/proc/$window/root")"
grep -E '^(VmRSS|VmHWM)' "/proc/$window/status"
import -display "$display" -window root "$out/window.png"
echo "screenshot: $out/window.png"
kill "$window"
wait "$window" 2>/dev/null || true
[ -s "$out/window.log" ] && { echo "the window said:"; cat "$out/window.log"; }

echo "== the installed command line against the fleet"
in_root=(ip netns exec "$tool_ns" chroot --userspec=viewer:viewer "$root" env HOME=/home/viewer)
"${in_root[@]}" talvorn-discovery-cli --list-interfaces | tee "$out/interfaces.txt"
status=0
"${in_root[@]}" talvorn-discovery-cli -i 10.77.0.1 --duration 3 > "$out/cli.txt" 2> "$out/cli.err" || status=$?
cat "$out/cli.txt"
listed=$(($(wc -l < "$out/cli.txt") - 1))
echo "exit status $status; $listed devices listed of the fleet's $fleet_count;" \
    "$(grep -c 'warning:' "$out/cli.err" || true) warnings on standard error"
[ $status -eq 0 ] && [ "$listed" -eq "$fleet_count" ] || die "the command line did not list the fleet"
echo "outputs in $out"
