#!/bin/bash
# SPDX-License-Identifier: MIT
#
# scripts/release/release.sh writes only into a new or empty folder: it runs here in a
# copy of the project's layout whose build scripts are stand-ins that make
# small files at once, so the refusals and the release itself are tried in
# a second, without building anything.
#
# Usage: release_test.sh RELEASE_SH

set -u
release_sh=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

top=$work/top
mkdir -p "$top/scripts/release"
cp "$release_sh" "$top/scripts/release/release.sh"
echo 'project(DeviceDiscovery VERSION 1.2.3 LANGUAGES CXX)' > "$top/CMakeLists.txt"
# The stand-ins note that they ran; FILL_DURING_BUILD puts a file into the
# release folder while the "build" runs, as another program might.
cat > "$top/scripts/release/build-package.sh" <<'STUB'
#!/bin/bash
echo package >> "$CALLS"
mkdir -p "$PACKAGE_BUILD" && echo deb > "$PACKAGE_BUILD/talvorn-discovery_1.2.3_amd64.deb"
STUB
cat > "$top/scripts/release/build-windows.sh" <<'STUB'
#!/bin/bash
echo windows >> "$CALLS"
mkdir -p "$TALVORN_WINDOWS_BUILD"
echo zip > "$TALVORN_WINDOWS_BUILD/talvorn-discovery-1.2.3-windows-x64.zip"
echo exe > "$TALVORN_WINDOWS_BUILD/talvorn-discovery-1.2.3-windows-x64-setup.exe"
[ -z "${FILL_DURING_BUILD:-}" ] || echo late > "$FILL_DURING_BUILD/late.txt"
STUB
chmod +x "$top"/scripts/release/*.sh
# A release is made from committed sources.
git -C "$top" init -q && git -C "$top" add -A &&
    git -C "$top" -c user.name=test -c user.email=test@localhost commit -qm sources ||
    { echo "FAIL: cannot make the stand-in project's repository"; exit 1; }
export PACKAGE_BUILD=$work/package TALVORN_WINDOWS_BUILD=$work/windows
export CALLS=$work/calls

failures=0
fail() {
    echo "FAIL $name: $*"
    failures=$((failures + 1))
}

# release NAME FOLDER: runs the release into FOLDER; $status, $output, $calls.
release() {
    name=$1
    rm -f "$CALLS"
    status=0
    output=$("$top/scripts/release/release.sh" "$2" 2>&1) || status=$?
    calls=$(cat "$CALLS" 2>/dev/null | tr '\n' ' ')
}

# refused NAME FOLDER MESSAGE: the release is refused with MESSAGE before
# anything is built.
refused() {
    release "$1" "$2"
    [ "$status" -ne 0 ] || fail "not refused"
    [[ $output == *"$3"* ]] || fail "said: $output"
    [ -z "$calls" ] || fail "built before refusing: $calls"
}

# released NAME ARGUMENT [FOLDER]: the release is made, whole, into FOLDER
# (default: ARGUMENT).
released() {
    release "$1" "$2"
    local folder=${3:-$2}
    [ "$status" -eq 0 ] || fail "failed ($status): $output"
    [ "$calls" = "package windows " ] || fail "the builds ran as: $calls"
    [ "$(ls -A "$folder" | tr '\n' ' ')" = "SHA256SUMS talvorn-discovery-1.2.3-windows-x64-setup.exe talvorn-discovery-1.2.3-windows-x64.zip talvorn-discovery_1.2.3_amd64.deb " ] ||
        fail "holds: $(ls -A "$folder")"
    (cd "$folder" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not check"
}

released "a new folder, its parents made" "$work/releases/new/1.2.3"
mkdir "$work/empty"
released "an empty folder" "$work/empty"
released "the default folder" "" "$top/release/1.2.3"

mkdir -p "$work/kept/notes"
echo "last year's notes" > "$work/kept/notes/1.2.2.txt"
echo "old zip" > "$work/kept/talvorn-discovery-1.2.2-windows-x64.zip"
refused "a folder holding earlier releases" "$work/kept" "is not empty"
[ "$(cat "$work/kept/notes/1.2.2.txt")" = "last year's notes" ] && [ -f "$work/kept/talvorn-discovery-1.2.2-windows-x64.zip" ] ||
    fail "the folder's files were touched"
[ "$(find "$work/kept" | wc -l)" -eq 4 ] || fail "the folder now holds: $(find "$work/kept")"

mkdir "$work/hidden" && touch "$work/hidden/.keep"
refused "a folder holding only a hidden file" "$work/hidden" "is not empty"
[ -f "$work/hidden/.keep" ] || fail "the hidden file is gone"

refused "the release made before" "$top/release/1.2.3" "is not empty"

echo data > "$work/file"
refused "a file" "$work/file" "is not a folder"
[ "$(cat "$work/file")" = data ] || fail "the file was changed"

mkdir "$work/filled"
FILL_DURING_BUILD=$work/filled release "a folder filled while the builds ran" "$work/filled"
[ "$status" -ne 0 ] && [[ $output == *"is not empty"* ]] || fail "not refused ($status): $output"
[ "$(ls -A "$work/filled")" = late.txt ] || fail "the folder now holds: $(ls -A "$work/filled")"

if [ "$failures" -eq 0 ]; then echo "PASS: release.sh"; else echo "$failures failed"; fi
exit $((failures != 0))
