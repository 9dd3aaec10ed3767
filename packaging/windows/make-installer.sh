#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Makes the Windows installer from a folder laid out as the zip's:
#   packaging/windows/make-installer.sh STAGE VERSION OUTFILE
# The installer records the files it puts in place, so that an upgrade
# removes exactly those of the version before it, and its uninstaller
# removes exactly its own: both lists are made here from STAGE. Used by
# scripts/release/build-windows.sh, and by scripts/trial/try-windows.sh for the versions
# its upgrade trial installs one over the other.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
[ $# -eq 3 ] || { echo "usage: make-installer.sh STAGE VERSION OUTFILE" >&2; exit 2; }
stage=$(cd "$1" && pwd) version=$2 outfile=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/make-installer.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The files, then the folders deepest first, as paths inside the
# installation folder with Windows' separators; a folder ends in one.
(cd "$stage" &&
    find . -type f | sort | sed 's|^\./||' &&
    find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|$|/|') | tr '/' '\\' > "$work/files.txt"
# No path that NSIS would read as more than a path.
if grep -q '["$`]' "$work/files.txt"; then
    echo "make-installer.sh: a file name in $stage holds a quote, \$ or \`" >&2
    exit 1
fi
{
    echo '!macro record_files HANDLE'
    sed 's|.*|    FileWrite ${HANDLE} "&$\\r$\\n"|' "$work/files.txt"
    echo '!macroend'
    echo '!macro delete_files'
    sed -e '/\\$/ { s|\\$||; s|.*|    RMDir "$INSTDIR\\&"|; b; }' -e 's|.*|    Delete "$INSTDIR\\&"|' "$work/files.txt"
    echo '!macroend'
} > "$work/files.nsh"
sed 's/$/\r/' "$top/LICENSE" > "$work/LICENSE.txt"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DLICENSE_TEXT="$work/LICENSE.txt" \
    -DICON="$top/resources/icon.ico" -DFILE_LIST="$work/files.nsh" -DOUTFILE="$(realpath -m "$outfile")" \
    "$here/installer.nsi"
