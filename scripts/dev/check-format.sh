#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what .clang-format makes
# of it, and names the files; "scripts/dev/check-format.sh --fix" rewrites them.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
clang-format --dry-run --Werror "${files[@]}"
