#!/usr/bin/env bash
# Builds everything and runs every test: the plain build with Qt 5 and with
# Qt 6, then the suite under AddressSanitizer + UndefinedBehaviorSanitizer and
# the threaded tests under ThreadSanitizer, the socket layer under Wine, a
# short fuzzing run and the Debian package's checks.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" test
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

build() { # dir, target, extra cmake args...
    local dir=$1 target=$2; shift 2
    # Tests on explicitly, whatever an earlier configure of the folder chose.
    cmake -S "$top" -B "$dir" -G Ninja -DBUILD_TESTING=ON "$@" > /dev/null
    cmake --build "$dir" -j "$jobs" --target "$target"
}

# Labs that a crashed network test, or one ended at its timeout, left
# behind: before the tests (from an earlier run) and after them.
sweep_labs() {
    "$top/scripts/lab.sh" sweep || true
}
sweep_labs
trap sweep_labs EXIT

# stage TITLE: ends the stage before with its time, and starts TITLE ("" ends
# the last).
stage_title="" stage_start=$SECONDS
stage() {
    local took=$((SECONDS - stage_start))
    [ -z "$stage_title" ] || printf -- '-- %s: %d min %02d s\n' "$stage_title" $((took / 60)) $((took % 60))
    stage_title=$1 stage_start=$SECONDS
    [ -z "$stage_title" ] || echo "== $stage_title"
}

status=0
stage "plain build: every test"
build "$top/build" all
(cd "$top/build" && ctest --output-on-failure --no-tests=error -j "$jobs") || status=1

stage "Qt 6: every test"
build "$top/build-qt6" all -DDISCOVERY_QT_MAJOR=6
(cd "$top/build-qt6" && ctest --output-on-failure --no-tests=error -j "$jobs") || status=1

stage "AddressSanitizer + UndefinedBehaviorSanitizer: every test"
build "$top/build-asan" all -DSANITIZE=address,undefined
(cd "$top/build-asan" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS=suppressions="$top/tests/lsan.supp":print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure --no-tests=error -j "$jobs") || status=1

stage "ThreadSanitizer: the threaded tests"
build "$top/build-tsan" threaded_tests -DSANITIZE=thread
(cd "$top/build-tsan" && ctest --output-on-failure --no-tests=error -L threaded) || status=1

stage "Windows: the socket layer under Wine"
"$top/scripts/install-deps.sh" wine
"$top/tests/winsock/run.sh" "$top/build-winsock" || status=1

stage "libFuzzer: reply intake and export, one minute"
"$top/scripts/fuzz.sh" 60 || status=1

stage "Debian package: build and check"
"$top/scripts/build-package.sh" || status=1
stage ""
printf '== all stages: %d min %02d s\n' $((SECONDS / 60)) $((SECONDS % 60))

exit $status
