#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Prints the Debian archive's URI that this machine's apt sources name, so
# that scripts fetch from the mirror the machine already uses:
#   scripts/lib/debian-mirror.sh        -> the archive URI of the first matching source
# The first "deb" source whose release file says Origin and Label "Debian"
# (the archive itself: not the security archive, not another vendor's), or,
# before any apt-get update, the first "deb" source of this release's suite.
# apt parses the sources itself, so both the one-line and the deb822 files
# count. DEBIAN_MIRROR, when set, is printed instead.
set -euo pipefail

if [ -n "${DEBIAN_MIRROR:-}" ]; then
    echo "${DEBIAN_MIRROR%/}"
    exit 0
fi
# shellcheck disable=SC1091
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
# shellcheck disable=SC2016 # apt expands the $(FIELD)s
uri=$(apt-get indextargets --format '$(TARGET_OF)|$(REPO_URI)|$(ORIGIN)|$(LABEL)|$(RELEASE)' 2>/dev/null |
    awk -F'|' -v codename="$codename" '
        $1 != "deb" || $2 ~ /^cdrom:/ { next }
        $3 == "Debian" && $4 == "Debian" { print $2; found = 1; exit }
        !fallback && codename != "" && $5 == codename { fallback = $2 }
        END { if (!found && fallback) print fallback }')
if [ -z "$uri" ]; then
    echo "debian-mirror.sh: no Debian archive in this machine's apt sources" \
        "(/etc/apt/sources.list, /etc/apt/sources.list.d/); set DEBIAN_MIRROR" >&2
    exit 1
fi
echo "${uri%/}"
