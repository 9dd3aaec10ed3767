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

# Namespaces a crashed network test may have left behind.
cleanup_labs() {
    for ns in $(ip netns list 2>/dev/null | awk '{ print $1 }' | grep -E '^dt[0-9]+-' || true); do
        ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
        ip netns del "$ns" 2>/dev/null || true
    done
}
trap cleanup_labs EXIT

status=0
echo "== plain build: every test"
build "$top/build"
(cd "$top/build" && ctest --output-on-failure -j "$jobs") || status=1

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: every test"
build "$top/build-asan" -DSANITIZE=address,undefined
(cd "$top/build-asan" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS=suppressions="$top/tests/lsan.supp":print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j "$jobs") || status=1

echo "== ThreadSanitizer: the threaded tests"
cmake -S "$top" -B "$top/build-tsan" -G Ninja -DSANITIZE=thread > /dev/null
cmake --build "$top/build-tsan" -j "$jobs" --target tst_receiver tst_searchcycle tst_lifecycle devicefleet
(cd "$top/build-tsan" && ctest --output-on-failure -L threaded) || status=1

echo "== libFuzzer: reply intake and export, one minute"
"$top/scripts/fuzz.sh" 60 || status=1

exit $status
