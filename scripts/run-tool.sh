#!/usr/bin/env bash
# Builds the tool and starts it, as the user who runs this script; only
# installing missing packages asks for sudo. The window needs no privileges.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -eq 0 ]; then
    echo "run-tool.sh: running as root; start the tool as an ordinary user instead" >&2
fi
"$top/scripts/dev/install-deps.sh" build
# A folder of its own: the test command, run as root, owns build/.
build=$top/build-app
cmake -S "$top" -B "$build" -G Ninja -DBUILD_TESTING=OFF > /dev/null
cmake --build "$build" --target talvorn-discovery
exec "$build/src/talvorn-discovery" "$@"
