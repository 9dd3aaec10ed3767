#!/bin/bash
# SPDX-License-Identifier: MIT
#
# The watch unit's root steps (its "+" lines) run as root against a copy of
# node_exporter's folder whose parent belongs to another user, as Debian's
# /var/lib/prometheus belongs to prometheus. That user may swap the folder
# for a link to a folder of root's, or for a folder of their own: the steps
# must then make and remove nothing, and fail. Unswapped, they link the
# watch's file in and take the link away.
#
# Usage: unit_steps_test.sh UNIT_TEMPLATE HELPER   (as root; 77: skipped)

set -u
unit=$1
helper=$2
if [ "$(id -u)" -ne 0 ] || ! id nobody > /dev/null 2>&1 || ! command -v setpriv > /dev/null; then
    echo "SKIP: needs root, the user nobody and setpriv"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

failures=0
fail() {
    echo "FAIL $name: $*"
    failures=$((failures + 1))
}
# as_other COMMAND...: runs as the user who owns the folder's parent.
as_other() { setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups -- "$@"; }

# The unit's lines that run as root, for instance eth0, in this copy.
steps() {
    sed -n "s/^$1=+//p" "$unit" |
        sed -e "s|@DISCOVERY_HELPER_DIR@/metrics-link|$helper|g" -e 's/%i/eth0/g' \
            -e "s|/var/lib/prometheus|$work/prometheus|g" -e "s|/run/|$work/run/|g"
}
# run_steps KEY: runs the unit's KEY lines; 0 when every one succeeded.
run_steps() {
    local status=0 line words
    [ -n "$(steps "$1")" ] || { fail "the unit has no $1=+ line"; return 1; }
    while IFS= read -r line; do
        read -ra words <<< "$line"
        "${words[@]}" 2>> "$work/steps.err" || status=1
    done < <(steps "$1")
    return $status
}

metrics=talvorn-discovery-eth0.prom
target=$work/run/talvorn-discovery/eth0/devices.prom
# fresh: the folder as Debian lays it out, and a folder of root's elsewhere
# that stands for any the other user would point at.
fresh() {
    rm -rf "$work/prometheus" "$work/elsewhere" "$work/run"
    mkdir -p "$work/prometheus/node-exporter" "$work/elsewhere" "$(dirname "$target")"
    chown nobody "$work/prometheus"
    echo 'x 1' > "$target"
}

name="the folder as Debian makes it"
fresh
run_steps ExecStartPre || fail "the start step failed: $(cat "$work/steps.err")"
[ "$(readlink "$work/prometheus/node-exporter/$metrics")" = "$target" ] ||
    fail "no link to the watch's file: $(ls -l "$work/prometheus/node-exporter")"
run_steps ExecStartPre || fail "a second start failed"
run_steps ExecStopPost || fail "the stop step failed"
[ -z "$(ls -A "$work/prometheus/node-exporter")" ] ||
    fail "left behind: $(ls -A "$work/prometheus/node-exporter")"

# swap KIND: the other user puts a link to root's folder, or a folder of
# their own, where node_exporter's folder was.
for kind in link folder; do
    name="the folder swapped for a $kind by its parent's owner"
    fresh
    echo "kept" > "$work/elsewhere/$metrics"
    as_other mv "$work/prometheus/node-exporter" "$work/prometheus/old"
    if [ $kind = link ]; then
        as_other ln -s "$work/elsewhere" "$work/prometheus/node-exporter"
        into=$work/elsewhere
    else
        as_other mkdir "$work/prometheus/node-exporter"
        as_other sh -c "echo kept > '$work/prometheus/node-exporter/$metrics'"
        into=$work/prometheus/node-exporter
    fi
    ls -l "$into" > "$work/before"
    run_steps ExecStartPre && fail "the start step did not fail"
    run_steps ExecStopPost && fail "the stop step did not fail"
    [ "$(cat "$into/$metrics" 2> /dev/null)" = kept ] && [ ! -L "$into/$metrics" ] ||
        fail "the file there was replaced or removed: $(ls -l "$into")"
    ls -l "$into" | cmp -s - "$work/before" || fail "the folder changed: $(ls -l "$into")"
    [ -z "$(ls -A "$work/prometheus/old")" ] || fail "the real folder changed"
done

if [ "$failures" -eq 0 ]; then echo "PASS: the unit's root steps"; else echo "$failures failed"; fi
exit $((failures != 0))
