#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, AddressSanitizer +
# UndefinedBehaviorSanitizer) in build-fuzz and runs each one for its share of the time.
#
# Usage: scripts/dev/fuzz.sh [seconds]
#   seconds  total fuzzing time, split evenly among the targets (default 60)
#
# A longer run, e.g. an hour that keeps what it learnt for the next run:
#   FUZZ_WORK=$HOME/discovery-fuzz scripts/dev/fuzz.sh 3600
# The targets start from a copy of fuzz/corpus/reply_intake, so the committed
# seeds stay as they are. The script exits non-zero when a target crashes or
# breaks an intake rule; the input that did it is left under
# $FUZZ_WORK/artifacts (a fresh temporary folder unless FUZZ_WORK is set).
# To replay one: build-fuzz/fuzz/fuzz_reply_intake <file>
#
# Leak checking is off by default: Qt 5.15's JSON parser leaks when a reply
# repeats a key after an object or array, and telling its leaks from ours needs
# full stack unwinding on every allocation, which makes the run ~50 times
# slower. FUZZ_LEAKS=1 scripts/dev/fuzz.sh 600 runs with it.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
build=$top/build-fuzz
targets=(fuzz_reply_intake fuzz_export fuzz_savedlist)

(cd "$top" && cmake --preset fuzz > /dev/null && cmake --build --preset fuzz --target "${targets[@]}")

keep=${FUZZ_WORK:+yes}
work=${FUZZ_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/discovery-fuzz.XXXXXX")}
mkdir -p "$work/artifacts"
if [ "${FUZZ_LEAKS:-0}" = 1 ]; then
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0
    leaks=1
else
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
    leaks=0
fi
share=$(( seconds / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1

status=0
for target in "${targets[@]}"; do
    corpus=$work/corpus/$target
    if [ ! -d "$corpus" ]; then
        mkdir -p "$corpus"
        # A target with seeds of its own (fuzz/corpus/savedlist) starts from them.
        seeds=$top/fuzz/corpus/${target#fuzz_}
        [ -d "$seeds" ] || seeds=$top/fuzz/corpus/reply_intake
        cp "$seeds"/* "$corpus/"
    fi
    echo "== $target: ${share} s"
    if ! "$build/fuzz/$target" -max_total_time="$share" -max_len=4096 -timeout=10 \
            -rss_limit_mb=4096 -detect_leaks=$leaks -print_final_stats=1 -dict="$top/fuzz/reply.dict" \
            -artifact_prefix="$work/artifacts/$target-" "$corpus" 2> "$work/$target.log"; then
        status=1
        keep=yes
        tail -n 60 "$work/$target.log"
        echo "== $target FAILED; inputs in $work/artifacts"
    fi
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb|fuzz harness)' \
        "$work/$target.log" || true
done

if [ -z "$keep" ]; then
    rm -rf "$work"
else
    echo "fuzzing files kept in $work"
fi
exit $status
