# SPDX-License-Identifier: MIT
# shellcheck shell=bash
#
# Starts an Xvfb for a script. Sourced, not run:
#   . scripts/lib/xvfb.sh
#   xvfb_start DIR [Xvfb options...] || exit 1
#   export DISPLAY=$XVFB_DISPLAY      # and end it with: kill "$XVFB_PID"
# Xvfb picks a free display itself (-displayfd), so runs side by side never
# collide. It listens on its file-system socket (/tmp/.X11-unix), the one a
# program in a network namespace can reach, and on no TCP port. Its messages
# go to DIR/xvfb.log.

# xvfb_start DIR [OPTIONS...]: sets XVFB_DISPLAY (":N") and XVFB_PID, or
# shows the log and returns 1 when Xvfb did not start within 10 s.
# shellcheck disable=SC2034 # XVFB_DISPLAY is for the caller
xvfb_start() {
    local dir=$1 _
    shift
    XVFB_DISPLAY=
    : > "$dir/xvfb.display"
    Xvfb -displayfd 3 -nolisten tcp "$@" 3> "$dir/xvfb.display" 2> "$dir/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 100); do
        # The number and a line end are written once it accepts clients.
        if [ "$(wc -l < "$dir/xvfb.display")" -ge 1 ]; then
            XVFB_DISPLAY=:$(head -1 "$dir/xvfb.display")
            return 0
        fi
        kill -0 "$XVFB_PID" 2> /dev/null || break
        sleep 0.1
    done
    echo "xvfb.sh: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    kill "$XVFB_PID" 2> /dev/null || true
    return 1
}
