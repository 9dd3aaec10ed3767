# SPDX-License-Identifier: MIT
#
# What the scripts that picture the window in a lab share, sourced once
# `top` is the checkout:
#   shot_begin NAME DPI  checks root and the tools; makes the folder $work,
#                        settings of the window's own in it ($XDG_CONFIG_HOME),
#                        an Xvfb of 1300x720 at 96 dpi scaled to DPI (or of
#                        $SHOT_SCREEN, "1366x768", as it is), and the
#                        lab dt<pid>-NAME ($lab); all of it, and every pid in
#                        $pids, goes when the script ends
#   shot_window          starts the window in the lab: $win, $tool_pid
#   shot_fleet ARG...    starts the lab's simulated fleet with devicefleet's
#                        ARG, the one started before ended first: $fleet_pid
#   shot_fleet_end       ends it
#   shot_answer_file TITLE PATH
#                        types PATH into the file dialog titled TITLE once it
#                        shows, focused by hand (no window manager)
#   shot_search          presses Search and waits out the cycle
#   shot_search_by_ip    that, then sorts by the IP Address header
#   px N                 N pixels at 96 dpi, in the display's pixels

shot_name=$(basename "$0")

px() { echo $(($1 * shot_dpi / 96)); }

shot_end() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
    "$lab" down > /dev/null 2>&1 || true
    rm -rf "$work"
}

shot_begin() {
    shot_dpi=$2
    [ "$(id -u)" -eq 0 ] || { echo "$shot_name: must run as root (the lab)" >&2; exit 1; }
    local tool
    for tool in Xvfb xdotool import; do
        command -v "$tool" > /dev/null || { echo "$shot_name: $tool is missing" >&2; exit 1; }
    done
    export LAB_PREFIX=dt$$-$1
    lab="$top/scripts/dev/lab.sh"
    work=$(mktemp -d)
    # The window remembers what it does here, not in root's own settings.
    export XDG_CONFIG_HOME=$work/config
    mkdir -p "$XDG_CONFIG_HOME/TALVORN"
    pids=()
    trap shot_end EXIT
    trap 'exit 130' INT TERM
    # shellcheck source=scripts/lib/xvfb.sh
    . "$top/scripts/lib/xvfb.sh"
    xvfb_start "$work" -screen 0 "${SHOT_SCREEN:-$(px 1300)x$(px 720)}x24" -dpi "$shot_dpi" \
        || exit 1
    pids+=("$XVFB_PID")
    export DISPLAY=$XVFB_DISPLAY
    "$lab" up > /dev/null
}

shot_window() {
    "$lab" run-tool > "$work/tool.log" 2>&1 &
    tool_pid=$!
    pids+=("$tool_pid")
    win=$(timeout 30 xdotool search --sync --name 'TALVORN Discovery' | head -1) || {
        cat "$work/tool.log" >&2
        exit 1
    }
    xdotool windowmove --sync "$win" 0 0
}

fleet_pid=
shot_fleet_end() {
    [ -n "$fleet_pid" ] || return 0
    kill "$fleet_pid" 2> /dev/null || true
    wait "$fleet_pid" 2> /dev/null || true
    fleet_pid=
}

shot_fleet() {
    shot_fleet_end
    "$lab" run-fleet "$@" --exit-after 600000 > "$work/fleet.log" 2>&1 &
    fleet_pid=$!
    pids+=("$fleet_pid")
    sleep 0.5
}

shot_answer_file() {
    local dialog
    dialog=$(timeout 10 xdotool search --sync --name "$1" | head -1)
    xdotool windowfocus --sync "$dialog"
    sleep 0.5
    xdotool type --delay 20 "$2"
    xdotool key Return
    sleep 1
}

shot_search() {
    xdotool mousemove --window "$win" "$(px 1056)" "$(px 23)" click 1
    sleep 9
}

shot_search_by_ip() {
    shot_search
    xdotool mousemove --window "$win" "$(px 625)" "$(px 53)" click 1
    sleep 0.5
}
