#!/usr/bin/env bash
# Checks the format, then builds everything and runs every test: the plain build with Qt 5 and with
# Qt 6, then the suite under AddressSanitizer + UndefinedBehaviorSanitizer and
# the threaded tests under ThreadSanitizer, the socket layer under Wine, a
# short fuzzing run and the Debian package's checks.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# Every stage's build folder stays beside the checkout: need_mb in all from
# nothing, as measured with some room to spare. On a fuller disk the
# compilers stop with "No space left on device" deep inside a stage; say it
# once, before anything is built.
need_mb=10240
for folder in "$top"/build "$top"/build-*; do
    if [ -d "$folder" ]; then
        need_mb=$((need_mb - $(du -sm "$folder" | cut -f1)))
    fi
done
free_mb=$(df -Pm "$top" | awk 'NR == 2 { print $4 }')
if [ "$need_mb" -gt 0 ] && [ "$free_mb" -lt "$need_mb" ]; then
    echo "run-tests.sh: $free_mb MB free beside $top, the builds need about $need_mb MB more" >&2
    exit 1
fi

"$top/scripts/dev/install-deps.sh" test
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
cd "$top"

preset_title() {
    case $1 in
    default) echo "plain build: every test" ;;
    qt6) echo "Qt 6: every test" ;;
    asan) echo "AddressSanitizer + UndefinedBehaviorSanitizer: every test" ;;
    tsan) echo "ThreadSanitizer: the threaded tests" ;;
    esac
}
# The threaded tests under ThreadSanitizer run one at a time.
test_jobs() { if [ "$1" = tsan ]; then echo 1; else echo "$jobs"; fi; }

# Labs that a crashed network test, or one ended at its timeout, left
# behind: before the tests (from an earlier run) and after them.
sweep_labs() {
    "$top/scripts/dev/lab.sh" sweep || true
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
stage "format: every C++ file as .clang-format makes it"
"$top/scripts/dev/check-format.sh" || status=1

# The configurations the tests run in are CMakePresets.json's; each preset
# configures, builds and runs its tests (tsan: the threaded ones only).
for preset in default qt6 asan tsan; do
    stage "$(preset_title "$preset")"
    # Tests on explicitly, whatever an earlier configure of the folder chose.
    cmake --preset "$preset" -DBUILD_TESTING=ON > /dev/null &&
        cmake --build --preset "$preset" -j "$jobs" &&
        ctest --preset "$preset" -j "$(test_jobs "$preset")" || status=1
done

stage "Windows: the socket layer under Wine"
"$top/scripts/dev/install-deps.sh" wine
"$top/tests/winsock/run.sh" "$top/build-winsock" || status=1

stage "libFuzzer: reply intake and export, one minute"
"$top/scripts/dev/fuzz.sh" 60 || status=1

stage "Debian package: build and check"
"$top/scripts/release/build-package.sh" || status=1
stage ""
printf '== all stages: %d min %02d s\n' $((SECONDS / 60)) $((SECONDS % 60))

exit $status
