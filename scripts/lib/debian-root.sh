# SPDX-License-Identifier: MIT
# shellcheck shell=bash
#
# A fresh Debian 12 root for the scripts that try the project where nothing
# else was installed (scripts/trial/try-package.sh, scripts/trial/try-fresh.sh). Sourced,
# not run, as root:
#   . scripts/lib/debian-root.sh
#   root=$(mktemp -d /var/tmp/NAME.XXXXXX)
#   debian_root_create "$root" LOG     debootstrap, from this machine's mirror
#   debian_root_mount "$root"          what a running system has mounted
#   ...chroot "$root" ...
#   debian_root_remove "$root"         its mounts, then its files (or
#   debian_root_umount "$root"         only its mounts)

DEBIAN_ROOT_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# debian_root_create ROOT LOG: a minimal Debian 12 in the empty folder ROOT,
# from the mirror this machine's apt sources name (scripts/lib/debian-mirror.sh);
# debootstrap's messages go to LOG.
debian_root_create() {
    local root=$1 log=$2 mirror
    mirror=$("$DEBIAN_ROOT_SCRIPTS/debian-mirror.sh") || return 1
    # mktemp made it for root alone; it is the root folder of the users inside.
    chmod 755 "$root"
    if ! debootstrap --variant=minbase bookworm "$root" "$mirror" > "$log" 2>&1; then
        tail -20 "$log" >&2
        echo "debian-root.sh: debootstrap failed" >&2
        return 1
    fi
}

# debian_root_mount ROOT: ROOT itself (ip netns exec, run inside, needs its
# / to be a mount), the kernel's file systems, this machine's devices, and a
# tmpfs for /run (where ip netns keeps its names) and /dev/shm. The bound
# /dev is made private first, so nothing mounted beneath it shows on this
# machine's /dev.
debian_root_mount() {
    local root=$1
    mount --bind "$root" "$root" &&
        mount --make-private "$root" &&
        mount -t proc proc "$root/proc" &&
        mount -t sysfs sys "$root/sys" &&
        mount --bind /dev "$root/dev" &&
        mount --make-private "$root/dev" &&
        mount --bind /dev/pts "$root/dev/pts" &&
        mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm" &&
        mount -t tmpfs -o mode=755,nosuid,nodev run "$root/run"
}

# debian_root_mounts ROOT: ROOT's mount points, itself included, deepest first.
debian_root_mounts() {
    findmnt -rn -o TARGET | awk -v root="$1" '$0 == root || index($0, root "/") == 1' | sort -r
}

# debian_root_umount ROOT: unmounts everything inside ROOT; fails, and says
# so, when a mount will not go.
debian_root_umount() {
    local root=$1 target
    for target in $(debian_root_mounts "$root"); do
        umount "$target" 2> /dev/null || umount -l "$target" || true
    done
    [ -z "$(debian_root_mounts "$root")" ] && return 0
    echo "debian-root.sh: $root still has mounts" >&2
    return 1
}

# debian_root_remove ROOT: its mounts, then its files; left in place when a
# mount will not go.
debian_root_remove() {
    local root=$1
    [ -d "$root" ] || return 0
    debian_root_umount "$root" || return 1
    # One file system: never through a mount that appeared meanwhile.
    rm -rf --one-file-system "$root"
}
