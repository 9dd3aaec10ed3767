#!/bin/bash
# SPDX-License-Identifier: MIT
#
# Runs tst_exportfulldisk on a tiny file system that it fills, in a private user,
# mount and network namespace, as whoever runs it: the file system and the
# veth pair the command line searches on exist only inside and go with it.
# Inside, the test runs as the namespace's root without capabilities, so
# that folder permissions hold as they do for an ordinary user.
#
# Usage: exportfulldisk_test.sh TST_EXPORTFULLDISK [CLI]

set -u

TEST=$1
CLI=${2:-}

if ! unshare --user --map-root-user --mount --net true 2>/dev/null; then
    echo "SKIP: this system does not let us make user namespaces"
    exit 77
fi
command -v setpriv >/dev/null || { echo "SKIP: setpriv (util-linux) is missing"; exit 77; }

# The folder is made out here; the file system on it exists only inside.
DIR=$(mktemp -d)
trap 'rmdir "$DIR"' EXIT

unshare --user --map-root-user --mount --net bash -s "$DIR" "$TEST" "$CLI" <<'INSIDE'
set -eu
dir=$1 test=$2 cli=$3
mount -t tmpfs -o size=16k,mode=0755 fulldisk "$dir"
# A link for the command line's search that leads nowhere else.
if [ -n "$cli" ] && ip link add fd0 type veth peer name fd1 2>/dev/null; then
    ip addr add 10.77.250.1/24 dev fd0
    ip link set fd0 up
    ip link set fd1 up
    export FULLDISK_CLI=$cli
fi
exec setpriv --bounding-set=-all --inh-caps=-all --ambient-caps=-all \
    env FULLDISK_DIR="$dir" "$test"
INSIDE
