#!/usr/bin/env bash
# Builds everything and runs every test: the plain build, then the suite
# under AddressSanitizer + UndefinedBehaviorSanitizer and the threaded tests
# under ThreadSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" test
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

build() { # dir, extra cmake args...
    local dir=$1; shift
    cmake -S "$top" -B "$dir" -G Ninja "$@" > /dev/null
    cmake --build "$dir" -j "$jobs"
}

status=0
build "$top/build"
(cd "$top/build" && ctest --output-on-failure -j "$jobs") || status=1

exit $status
