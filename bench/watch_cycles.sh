#!/bin/bash
# SPDX-License-Identifier: MIT
#
# The window's watch search after search, in minutes instead of an hour:
# build/bench/watch_bench in the tool side of a lab of its own (its requests
# stay there), offscreen, answered by N devices handed in. ARGS go to
# watch_bench (--devices N, --searches S, --pixmap-cache KB, --hidden).
# Needs root and: cmake --build build --target watch_bench search_bench devicefleet
#
# Usage: bench/watch_cycles.sh [ARGS...]

set -euo pipefail
# shellcheck source=bench/benchlib.sh
source "$(dirname "${BASH_SOURCE[0]}")/benchlib.sh"
bench_init
mkdir -p "$WORK/config"
"$LAB" exec tool env -u DISPLAY QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$WORK/config" \
    "$BUILD_DIR/bench/watch_bench" "$@" 2> >(grep -v propagateSizeHints >&2)
