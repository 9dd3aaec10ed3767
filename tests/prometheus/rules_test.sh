#!/bin/bash
# SPDX-License-Identifier: MIT
#
# The example alert rules the package ships: promtool's check of the rules,
# then their unit tests (the test file beside them).
#
# Usage: rules_test.sh RULES TESTS

set -u

command -v promtool >/dev/null || {
    echo "SKIP: promtool is not installed (Debian: prometheus)"
    exit 77
}
promtool check rules "$1" && promtool test rules "$2"
