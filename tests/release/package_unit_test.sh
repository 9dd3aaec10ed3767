#!/bin/bash
# SPDX-License-Identifier: MIT
#
# Every command the package's units run from the package names a file the
# package installs there: the unit and the programs take their paths from
# one prefix, however the package was built.
#   package_unit_test.sh PACKAGE.deb      checks that package
#   package_unit_test.sh --cpack BUILD    makes the package with
#                                         `cpack -G DEB` in BUILD first, as
#                                         any build may (77: no dpkg-deb)
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "${1:-}" = --cpack ]; then
    command -v dpkg-deb > /dev/null && command -v dpkg-shlibdeps > /dev/null ||
        { echo "SKIP: needs dpkg-deb and dpkg-shlibdeps"; exit 77; }
    (cd "$2" && cpack -G DEB -B "$work/cpack" > "$work/cpack.log" 2>&1) ||
        { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB in $2"; exit 1; }
    set -- "$work"/cpack/*.deb
fi
deb=$1
[ -f "$deb" ] || { echo "FAIL: no package: $deb"; exit 1; }
root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: cannot unpack $deb"; exit 1; }

failures=0
checked=0
units=$(find "$root" -path '*/systemd/system/*.service')
[ -n "$units" ] || { echo "FAIL: $(basename "$deb") holds no unit"; exit 1; }
for unit in $units; do
    # Exec lines: the command after the prefixes systemd allows (@ - : + !).
    while read -r command; do
        checked=$((checked + 1))
        case $command in
            /bin/* | /usr/bin/env) continue ;; # the system's own
        esac
        if [ ! -f "$root$command" ] || [ ! -x "$root$command" ]; then
            echo "FAIL $(basename "$unit"): runs $command, which the package does not install"
            failures=$((failures + 1))
        fi
    done < <(sed -n 's/^Exec[A-Za-z]*=[-@:+!]*\([^ ]*\).*/\1/p' "$unit")
done
[ "$checked" -gt 0 ] || { echo "FAIL: no Exec line in the units"; exit 1; }
if [ "$failures" -eq 0 ]; then
    echo "PASS: the $checked commands of $(basename "$deb")'s units are the package's"
fi
exit $((failures != 0))
