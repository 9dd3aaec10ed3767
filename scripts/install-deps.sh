#!/usr/bin/env bash
# Installs what building, running and testing need on Debian (as root).
# Usage: install-deps.sh [build|test]
set -euo pipefail

what=${1:-test}
packages=(cmake g++ ninja-build qtbase5-dev qtbase5-dev-tools)
if [ "$what" = test ]; then
    packages+=(xvfb xdotool imagemagick iproute2 procps clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo > /dev/null; then
        echo "install-deps.sh: installing ${missing[*]} needs root; run it as root: $0 $what" >&2
        exit 1
    fi
    sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
