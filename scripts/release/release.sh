#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Makes a release in one folder: the Debian package, the Windows zip and its
# installer, and SHA256SUMS over them; every name carries the version.
#   scripts/release/release.sh [FOLDER]       (default: release/<version>)
# FOLDER is new, or empty: one that holds anything is refused before any
# build starts, and nothing in it or elsewhere is deleted.
# build-package.sh builds and checks the package; build-windows.sh builds the
# Windows files (Qt for Windows from its cache, or built the first time).
# A release is made from committed sources only: RELEASE_ALLOW_DIRTY=1 makes
# one from a working tree with changes anyway.
set -Eeuo pipefail
trap 'echo "release.sh: failed (status $?) at line $LINENO: $BASH_COMMAND" >&2' ERR
top=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(DeviceDiscovery VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
out=${1:-$top/release/$version}

fail() {
    echo "release.sh: $*" >&2
    exit 1
}

# Refuses a FOLDER that is not a folder or not empty: the release writes only
# into a folder of its own.
check_out() {
    if [ -e "$out" ] || [ -L "$out" ]; then
        [ -d "$out" ] || fail "$out exists and is not a folder; give a new folder"
        [ -z "$(ls -A -- "$out")" ] ||
            fail "$out is not empty; the release goes into a new or empty folder (remove it yourself, or give another)"
    fi
}

[ -n "$version" ] || fail "no version in CMakeLists.txt's project()"
check_out
if [ -z "${RELEASE_ALLOW_DIRTY:-}" ] && [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
    fail "the working tree has uncommitted changes; commit them, or set RELEASE_ALLOW_DIRTY=1"
fi

echo "== release $version from $(git -C "$top" rev-parse --short HEAD) into $out"
logs=$(mktemp -d "${TMPDIR:-/tmp}/release.XXXXXX")
"$top/scripts/release/build-package.sh" > "$logs/package.log" 2>&1 ||
    fail "building the Debian package failed; see $logs/package.log"
"$top/scripts/release/build-windows.sh" > "$logs/windows.log" 2>&1 ||
    fail "building the Windows files failed; see $logs/windows.log"

package_dir=${PACKAGE_BUILD:-$top/build-package}
windows_dir=${TALVORN_WINDOWS_BUILD:-$top/build-windows}
files=("$package_dir"/talvorn-discovery_"$version"*.deb
       "$windows_dir/talvorn-discovery-$version-windows-x64.zip"
       "$windows_dir/talvorn-discovery-$version-windows-x64-setup.exe")
for file in "${files[@]}"; do
    [ -f "$file" ] || fail "$file is missing"
done
[ ${#files[@]} -eq 3 ] || fail "more than one package of $version in $package_dir: ${files[*]}"

# Again: the builds took minutes, and the folder may have been used meanwhile.
check_out
mkdir -p -- "$out"
cp -- "${files[@]}" "$out/"
(cd "$out" && sha256sum -- * > SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
rm -rf "$logs"
echo "== $out"
(cd "$out" && ls -l --time-style=+ -- * | awk '{ print $5, $NF }')
