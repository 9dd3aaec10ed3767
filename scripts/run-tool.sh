#!/usr/bin/env bash
# Builds the tool and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" build
cmake -S "$top" -B "$top/build" -G Ninja
cmake --build "$top/build" --target talvorn-discovery
exec "$top/build/src/talvorn-discovery"
