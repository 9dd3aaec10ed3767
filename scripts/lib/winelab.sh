# SPDX-License-Identifier: MIT
#
# What the scripts that run the Windows build under Wine in a lab share,
# sourced once `top` is the checkout:
#   wine_begin NAME ZIP SCREEN
#                  makes the folder $work and works in it (a save dialog's
#                  offered name lands there, never in the checkout), unpacks
#                  ZIP into it ($windir, the programs' folder), brings up the
#                  lab dt<pid>-NAME ($lab; `tool` runs a command in its tool
#                  namespace), an Xvfb of SCREEN ("2600x1500") at 96 dpi, and
#                  a Wine prefix ($WINEPREFIX) whose server starts inside the
#                  lab; all of it, and every pid in $pids, goes when the
#                  script ends (the folder stays when TRY_KEEP is set)
#   wine_dpi N     Windows' display scaling for the programs started next
#                  (LogPixels; 96 is 100 %)
#   wine_managed Y|N
#                  whether Wine leaves the windows it makes next to a window
#                  manager
#   winpath PATH   the path as Windows programs under Wine see it

wine_name=$(basename "$0")

wine_end() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    WINEPREFIX=$work/prefix wineserver -k 2> /dev/null || true
    "$lab" down > /dev/null 2>&1 || true
    if [ -n "${TRY_KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}

tool() { ip netns exec "$LAB_PREFIX-tool" "$@"; }

winpath() { echo "Z:${1//\//\\}"; }

# Sets a value in the prefix's registry and lets Wine's server take it in.
wine_setting() {
    tool wine reg add "$1" /v "$2" /t "$3" /d "$4" /f > /dev/null 2>&1
    tool wineserver -w || true
}

wine_dpi() { wine_setting 'HKCU\Control Panel\Desktop' LogPixels REG_DWORD "$1"; }

wine_managed() { wine_setting 'HKCU\Software\Wine\X11 Driver' Managed REG_SZ "$1"; }

wine_begin() {
    work=$(mktemp -d "/tmp/$1.XXXXXX")
    cd "$work"
    export LAB_PREFIX=dt$$-$1
    lab=$top/scripts/dev/lab.sh
    pids=()
    trap wine_end EXIT
    trap 'exit 130' INT TERM
    unzip -q "$2" -d "$work"
    windir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'talvorn-discovery-*')
    [ -n "$windir" ] || { echo "$wine_name: no programs' folder in $2" >&2; exit 1; }
    "$lab" up > /dev/null
    # shellcheck source=scripts/lib/xvfb.sh
    . "$top/scripts/lib/xvfb.sh"
    xvfb_start "$work" -screen 0 "${3}x24" -dpi 96 || exit 1
    pids+=("$XVFB_PID")
    export DISPLAY=$XVFB_DISPLAY
    # No menu entries in this machine's desktop for what an installer adds.
    export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    # Wine's server, which owns the programs' sockets, starts inside the lab.
    tool wine wineboot --init > /dev/null 2>&1
    # Wine has no Arial, which the window asks for; Liberation Sans has its
    # widths, as under Linux.
    wine_setting 'HKCU\Software\Wine\Fonts\Replacements' Arial REG_SZ 'Liberation Sans'
}
