#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Runs the README's two commands as a new user would, in a fresh Debian 12
# root (made as scripts/trial/try-package.sh makes one) that holds a clean clone of
# this checkout's HEAD:
#   1. ./scripts/run-tool.sh, as an ordinary user who may use sudo: it
#      installs what it needs, builds and starts the window on a private Xvfb;
#      the window is shot, never asked to search, and ended;
#   2. sudo ./scripts/run-tests.sh: every stage of the tests.
# Everything in the root runs in namespaces of this run's own: a mount
# namespace (its mounts go with it), a PID namespace (its processes go with
# it) and a network namespace that holds a loopback and a LAN card that
# leads nowhere. The one way out is scripts/lib/mirror-proxy.py on this machine,
# which passes requests for the mirror this machine's apt sources name
# (debootstrap's and apt's) and refuses anything else: inside, the mirror's
# name stands for the loopback, where its bridge listens.
#
# Usage: sudo scripts/trial/try-fresh.sh       (about an hour on two cores)
# TRY_TESTS replaces the second command, e.g. to try one stage of the tests.
# Prints each step's time and the result. The root, under /var/tmp, is removed
# at the end unless TRY_KEEP=1; the logs and the screenshot stay in a folder
# it names. Uncommitted changes are not part of the clone.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib/debian-root.sh
. "$top/scripts/lib/debian-root.sh"
# shellcheck source=scripts/lib/xvfb.sh
. "$top/scripts/lib/xvfb.sh"
user=viewer
tests=${TRY_TESTS:-sudo ./scripts/run-tests.sh}

die() {
    echo "try-fresh.sh: $*" >&2
    exit 1
}

# duration SECONDS: "12 min 05 s".
duration() {
    printf '%d min %02d s' $(($1 / 60)) $(($1 % 60))
}

# --- Inside the namespaces -----------------------------------------------------
# try-fresh.sh inside ROOT OUT COMMIT: run by the outer part below, as the
# first process of the new PID namespace.

# step NAME COMMAND...: runs COMMAND, prints and records how it went and its time.
step() {
    local name=$1 start=$SECONDS status=0
    shift
    echo "== $name"
    "$@" || status=$?
    local took=$((SECONDS - start))
    printf '%s\t%s\t%s\n' "$name" "$status" "$took" >> "$out/steps"
    if [ $status -eq 0 ]; then
        echo "-- $name: passed in $(duration $took)"
    else
        echo "-- $name: FAILED (status $status) in $(duration $took)"
    fi
    return $status
}

# What a login as the user would give, in the root.
login_env=("HOME=/home/$user" "USER=$user" "LOGNAME=$user" SHELL=/bin/bash
    PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8)

# as_user ENV... -- COMMAND: a shell command line run in the clone as the
# user, with login_env and the ENV given; this process becomes it. The root
# is made the whole of a mount namespace's tree (pivot_root) rather than a
# chroot, in which the kernel refuses user namespaces that tests make.
as_user() {
    local env=()
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    exec unshare --mount sh -c 'cd "$0" && pivot_root . . && umount -l . && exec "$@"' "$root" \
        chroot --userspec=$user:$user / env -i "${login_env[@]}" "${env[@]}" \
        bash -c "cd ~/src && $2"
}

make_root() {
    debian_root_create "$root" "$out/debootstrap.log" || return 1
    echo "$(du -sh "$root" | cut -f1) from debootstrap ($DEBIAN_MIRROR)"
}

# What a new machine has and debootstrap does not give: a host name, a user
# who may use sudo, the clone in the user's home; and the way out for apt.
set_up_root() {
    debian_root_mount "$root" || return 1
    echo fresh-debian > "$root/etc/hostname"
    printf '%s\n' "127.0.0.1 localhost" "127.0.1.1 fresh-debian" "127.0.0.1 $mirror_host" \
        > "$root/etc/hosts"
    # The bridge takes one request a connection.
    echo 'Acquire::http::Pipeline-Depth "0";' > "$root/etc/apt/apt.conf.d/80try-fresh-bridge"
    chroot "$root" sh -c 'apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive apt-get install -qq -y --no-install-recommends sudo' \
        > "$out/sudo-install.log" 2>&1 || { tail -20 "$out/sudo-install.log"; return 1; }
    chroot "$root" useradd --create-home --user-group --shell /bin/bash $user || return 1
    echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" > "$root/etc/sudoers.d/$user"
    chmod 440 "$root/etc/sudoers.d/$user"
    local clone=$root/home/$user/src
    git clone -q --no-checkout "$top" "$clone" &&
        git -C "$clone" checkout -q --detach "$commit" &&
        git -C "$clone" remote remove origin || return 1
    echo "user $user, who may use sudo; the clone: $(git -C "$clone" log -1 --format='%h %s')"
    chroot "$root" chown -R $user:$user "/home/$user/src" || return 1
    # X sockets of this run's own, seen in the root too.
    mkdir -p /tmp/.X11-unix "$root/tmp/.X11-unix"
    mount -t tmpfs -o mode=1777 x11 /tmp/.X11-unix &&
        mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
}

run_tool() {
    xvfb_start "$out" -screen 0 1280x720x24 || return 1
    local xvfb=$XVFB_PID
    export DISPLAY=$XVFB_DISPLAY
    (as_user DISPLAY="$DISPLAY" -- 'exec ./scripts/run-tool.sh') > "$out/run-tool.log" 2>&1 &
    # Every step execs the next, and run-tool.sh execs the window: this
    # process becomes the window.
    local tool=$! window="" _
    # It installs and builds first; allow it an hour.
    for _ in $(seq 720); do
        window=$(xdotool search --name 'TALVORN Discovery' 2> /dev/null | head -1 || true)
        [ -n "$window" ] && break
        kill -0 "$tool" 2> /dev/null || break
        sleep 5
    done
    local status=0
    if [ -n "$window" ]; then
        sleep 3
        import -window root "$out/tool.png"
        echo "the window is up: $(xdotool getwindowname "$window"), process $tool" \
            "($(readlink "/proc/$tool/exe")); screenshot $out/tool.png," \
            "$(identify -format '%wx%h, %k colours' "$out/tool.png")"
        kill "$tool"
    else
        echo "no window appeared"
        status=1
    fi
    wait "$tool" 2> /dev/null || true
    kill "$xvfb"
    wait "$xvfb" 2> /dev/null || true
    unset DISPLAY
    grep -E '^([0-9]+ upgraded|\[[0-9]+/[0-9]+\] Linking)' "$out/run-tool.log" | tail -3 || true
    [ $status -eq 0 ] || tail -30 "$out/run-tool.log"
    return $status
}

run_tests() {
    (as_user -- "$tests") 2>&1 | tee "$out/run-tests.log"
    return "${PIPESTATUS[0]}"
}

inside() {
    root=$1 out=$2 commit=$3
    hostname fresh-debian
    ip link set lo up
    # A LAN card, so that the window has an address to offer: one end of a
    # veth pair whose other end stays here too, so it leads nowhere.
    ip link add lan0 type veth peer name lan1
    ip addr add 10.77.254.1/24 dev lan0
    ip link set lan1 up
    ip link set lan0 up
    # The mirror's name leads to the loopback here, for debootstrap as for the
    # root's apt (set_up_root).
    local mirror_port
    read -r mirror_host mirror_port < <(python3 "$top/scripts/lib/mirror-proxy.py" where "$DEBIAN_MIRROR")
    printf '%s\n' "127.0.0.1 localhost" "127.0.0.1 $mirror_host" > "$out/hosts"
    mount --bind "$out/hosts" /etc/hosts
    python3 "$top/scripts/lib/mirror-proxy.py" bridge "$DEBIAN_MIRROR" "$out/proxy.sock" &
    local _
    for _ in $(seq 50); do
        (: > "/dev/tcp/127.0.0.1/$mirror_port") 2> /dev/null && break
        sleep 0.1
    done
    step "debootstrap" make_root || return 1
    step "set up the root" set_up_root || return 1
    local status=0
    step "./scripts/run-tool.sh (as $user)" run_tool || status=1
    step "$tests" run_tests || status=1
    return $status
}

if [ "${1:-}" = inside ]; then
    shift
    inside "$@"
    exit
fi

# --- On this machine -----------------------------------------------------------

[ "$(id -u)" -eq 0 ] || die "must run as root (debootstrap, chroot, namespaces)"
"$top/scripts/dev/install-deps.sh" try
commit=$(git -C "$top" rev-parse HEAD)
[ -z "$(git -C "$top" status --porcelain)" ] ||
    echo "try-fresh.sh: uncommitted changes in $top are not part of the run"
DEBIAN_MIRROR=$("$top/scripts/lib/debian-mirror.sh")
export DEBIAN_MIRROR

out=$(mktemp -d /var/tmp/try-fresh.XXXXXX)
root=$(mktemp -d /var/tmp/try-fresh-root.XXXXXX)
inner="" proxy=""
started=$SECONDS
finish() {
    local status=$?
    if [ -n "$inner" ]; then
        # unshare ignores TERM while it waits; its end takes everything in the
        # namespaces along (--kill-child).
        kill -KILL "$inner" 2> /dev/null || true
        wait "$inner" 2> /dev/null || true
    fi
    if [ -n "$proxy" ]; then
        kill "$proxy" 2> /dev/null || true
        wait "$proxy" 2> /dev/null || true
        cat "$out/proxy.log"
    fi
    # The namespaces' mounts went with them; this machine never saw them.
    if [ -n "${TRY_KEEP:-}" ]; then
        echo "the root stays in $root"
    else
        debian_root_remove "$root" || true
    fi
    echo
    echo "== try-fresh.sh: commit $(git -C "$top" log -1 --format='%h %s' "$commit")"
    local name code took
    while IFS=$'\t' read -r name code took; do
        printf '%-36s %-7s %s\n' "${name:0:36}" "$([ "$code" = 0 ] && echo passed || echo FAILED)" \
            "$(duration "$took")"
    done < "$out/steps"
    printf '%-36s %-7s %s\n' "total" "$([ $status -eq 0 ] && echo passed || echo FAILED)" \
        "$(duration $((SECONDS - started)))"
    echo "logs and screenshot: $out"
    exit $status
}
trap finish EXIT
trap 'exit 130' INT TERM
: > "$out/steps"

python3 "$top/scripts/lib/mirror-proxy.py" serve "$out/proxy.sock" "$DEBIAN_MIRROR" > "$out/proxy.log" 2>&1 &
proxy=$!
for _ in $(seq 50); do [ -S "$out/proxy.sock" ] && break; sleep 0.1; done
[ -S "$out/proxy.sock" ] || die "the proxy did not start: $(cat "$out/proxy.log")"

echo "== a fresh Debian 12 in $root, commit ${commit:0:12}, mirror $DEBIAN_MIRROR"
# --kill-child: when this script ends, so does everything in the namespaces.
unshare --mount --pid --net --uts --fork --kill-child --mount-proc \
    "$0" inside "$root" "$out" "$commit" &
inner=$!
wait "$inner"
