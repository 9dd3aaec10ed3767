#!/usr/bin/env bash
# Installs what building, running and testing need on Debian (as root).
# Usage: install-deps.sh [build|test|package|try|windows|windows-qt6|wine]
#   package: what building and checking the Debian package needs
#   try:     what scripts/try-package.sh needs on top of a build
#   windows: the MinGW-w64 cross-compiler, NSIS, and what building Qt for Windows
#            from Debian's source package needs (adds a deb-src line)
#   windows-qt6: what building on Qt 6 for Windows adds: this machine's Qt 6
#            tools, which that build runs
#   wine:    Wine, to run the Windows programs and tests here
set -euo pipefail

what=${1:-test}
# fonts-liberation2: fontconfig gives it for the window's Arial, whose widths
# the table's columns were laid out for.
packages=(cmake g++ ninja-build qtbase5-dev qtbase5-dev-tools fonts-liberation2)
case "$what" in
test)
    packages+=(qt6-base-dev qt6-base-dev-tools xvfb xdotool imagemagick iproute2 procps clang-14 libclang-rt-14-dev) ;;
package)
    packages+=(dpkg-dev file lintian desktop-file-utils appstream groff-base man-db util-linux) ;;
try)
    packages+=(debootstrap xvfb imagemagick iproute2 procps util-linux) ;;
windows)
    packages=(cmake g++ make ninja-build perl python3 dpkg-dev zip nsis g++-mingw-w64-x86-64-posix) ;;
windows-qt6)
    packages=(qt6-base-dev qt6-base-dev-tools) ;;
wine)
    packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 xvfb xdotool imagemagick python3
              iproute2 procps unzip) ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

# apt-get source needs a deb-src line for the suites the machine installs from.
need_sources=no
if [ "$what" = windows ] && ! apt-get source --print-uris qtbase-opensource-src > /dev/null 2>&1; then
    need_sources=yes
fi
[ ${#missing[@]} -eq 0 ] && [ $need_sources = no ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo > /dev/null; then
        echo "install-deps.sh: installing ${missing[*]} needs root; run it as root: $0 $what" >&2
        exit 1
    fi
    sudo="sudo"
fi
if [ $need_sources = yes ]; then
    # Source lines for the mirror this machine already installs from: each
    # enabled entry for the release or its updates gets a deb-src twin.
    . /etc/os-release
    codename=${VERSION_CODENAME:-bookworm}
    list=$(grep -hsE '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
        awk -v codename="$codename" '{
            i = 2; if ($2 ~ /^\[/) while ($i !~ /\]$/) i++
            if ($(i + 2) == codename || $(i + 2) == codename "-updates") { sub(/deb/, "deb-src"); print }
        }' || true)
    deb822=$(cat /dev/null /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk -v codename="$codename" '
        BEGIN { RS = "" }
        {
            if ($0 !~ /(^|\n)Types:[^\n]*deb/ || $0 ~ /(^|\n)Enabled:[ \t]*no/) next
            n = split($0, lines, "\n"); out = ""; suites = ""
            for (i = 1; i <= n; i++) {
                line = lines[i]
                if (line ~ /^#/) continue
                if (line ~ /^Types:/) line = "Types: deb-src"
                else if (line ~ /^Suites:/) {
                    m = split(substr(line, 8), s, /[ \t]+/)
                    for (j = 1; j <= m; j++)
                        if (s[j] == codename || s[j] == codename "-updates") suites = suites " " s[j]
                    line = "Suites:" suites
                }
                out = out line "\n"
            }
            if (suites != "") printf "%s\n", out
        }' || true)
    if [ -z "$list" ] && [ -z "$deb822" ]; then
        echo "install-deps.sh: no apt source for $codename to take a deb-src line from;" \
            "add one for qtbase-opensource-src by hand" >&2
        exit 1
    fi
    [ -z "$list" ] || printf '%s\n' "$list" | $sudo tee /etc/apt/sources.list.d/talvorn-discovery-src.list > /dev/null
    [ -z "$deb822" ] || printf '%s\n' "$deb822" |
        $sudo tee /etc/apt/sources.list.d/talvorn-discovery-src.sources > /dev/null
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
