#!/usr/bin/env bash
# Installs what building, running and testing need on Debian (as root).
# Usage: install-deps.sh [build|test|package|try|bench|windows|windows-qt6|wine]
#   build:   what building and running the tool needs; every list but windows
#            starts from it
#   test:    what scripts/run-tests.sh needs (its Windows and package stages
#            install theirs; the default; git for the release script's test,
#            which makes a repository of stand-ins); prometheus (for promtool) and
#            prometheus-node-exporter come without their services started or
#            enabled: the tests start node_exporter themselves, in a lab
#   package: what building and checking the Debian package needs
#   try:     what scripts/trial/try-package.sh and scripts/trial/try-fresh.sh need
#   bench:   what the lab benchmarks in bench/ need beside the build
#   windows: the MinGW-w64 cross-compiler, NSIS, and what building Qt for Windows
#            from Debian's source package needs (adds a deb-src line)
#   windows-qt6: what building on Qt 6 for Windows adds: this machine's Qt 6
#            tools, which that build runs, and its lrelease, as the Qt built
#            for Windows has none
#   wine:    Wine and the MinGW-w64 cross-compiler, to build and run the Windows
#            programs and tests here
set -euo pipefail

what=${1:-test}
# fonts-liberation2: fontconfig gives it for the window's Arial, whose widths
# the table's columns were laid out for.
# qttools5-dev(-tools): lrelease, which compiles the translations into the
# programs, and lupdate, which the tests run to find counted texts without
# their English forms.
packages=(cmake g++ ninja-build qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools
          fonts-liberation2)
case "$what" in
test)
    packages+=(clang-format qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools xvfb xdotool imagemagick iproute2 procps clang-14 libclang-rt-14-dev git
               at-spi2-core dbus x11-utils python3-pyatspi
               nftables iptables prometheus prometheus-node-exporter poppler-utils) ;;
package)
    packages+=(dpkg-dev file lintian desktop-file-utils appstream groff-base man-db util-linux systemd) ;;
bench)
    packages+=(iproute2 procps perl time) ;;
try)
    packages+=(debootstrap git python3 xvfb xdotool imagemagick iproute2 procps util-linux) ;;
windows)
    packages=(cmake g++ make ninja-build perl python3 dpkg-dev zip nsis g++-mingw-w64-x86-64-posix
              qttools5-dev-tools) ;;
windows-qt6)
    packages=(qt6-base-dev qt6-base-dev-tools qt6-l10n-tools) ;;
wine)
    packages+=(g++-mingw-w64-x86-64-posix wine wine64 xvfb xdotool imagemagick python3 iproute2 procps
               unzip) ;;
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
    . /etc/os-release
    codename=${VERSION_CODENAME:-bookworm}
    # The mirror this machine installs from.
    mirror=$("$(dirname "$0")/../lib/debian-mirror.sh")
    printf '%s\n' "Types: deb-src" "URIs: $mirror" \
        "Suites: $codename $codename-updates" "Components: main" \
        "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
        $sudo tee /etc/apt/sources.list.d/talvorn-discovery-src.sources > /dev/null
fi
$sudo apt-get update -qq
# Services that come with a package the tests only borrow a program from are
# not started (policy-rc.d, for this install only) and not enabled: a test
# machine should not begin serving its metrics to its network.
services=()
for p in "${missing[@]}"; do
    case "$p" in
    prometheus | prometheus-node-exporter) services+=("$p.service") ;;
    esac
done
policy=/usr/sbin/policy-rc.d
if [ ${#services[@]} -gt 0 ] && [ ! -e $policy ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee $policy > /dev/null
    $sudo chmod 755 $policy
    trap '$sudo rm -f $policy' EXIT
fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
if [ ${#services[@]} -gt 0 ] && command -v systemctl > /dev/null; then
    $sudo systemctl disable --quiet "${services[@]}"
fi
