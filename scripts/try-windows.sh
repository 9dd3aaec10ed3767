#!/usr/bin/env bash
# Tries the Windows zip under Wine in the lab (as root): the window opens (a
# screenshot goes to docs/windows-wine.png), a Search finds the simulated
# fleet over unicast, group and mixed replies, and the window's export is the
# Linux window's export for the same fleet, line ends aside. The command-line
# program is tried the same way. Everything runs in the lab's namespaces.
# Usage: scripts/try-windows.sh [zip]     (default: what build-windows.sh made)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "try-windows.sh: run it as root (it makes the lab)" >&2; exit 1; }
build=${TALVORN_WINDOWS_BUILD:-$top/build-windows}
zip=${1:-$(ls -t "$build"/talvorn-discovery-*-windows-x64.zip 2>/dev/null | head -1)}
[ -f "$zip" ] || { echo "try-windows.sh: no zip in $build; build it: scripts/build-windows.sh" >&2; exit 1; }

"$top/scripts/install-deps.sh" test
"$top/scripts/install-deps.sh" wine
cmake -S "$top" -B "$top/build" -G Ninja > /dev/null
cmake --build "$top/build" -j "$(nproc)" --target devicefleet talvorn-discovery

work=$(mktemp -d /tmp/try-windows.XXXXXX)
# A save dialog's offered name lands here, never in the checkout.
cd "$work"
export LAB_PREFIX=dt$$-win
lab=$top/scripts/lab.sh
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
    "$lab" down > /dev/null 2>&1 || true
    if [ -n "${TRY_KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

unzip -q "$zip" -d "$work"
windir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'talvorn-discovery-*')
"$lab" up > /dev/null
tool() { ip netns exec "$LAB_PREFIX-tool" "$@"; }

# shellcheck source=scripts/xvfb.sh
. "$top/scripts/xvfb.sh"
xvfb_start "$work" -screen 0 1280x800x24 || exit 1
pids+=("$XVFB_PID")
export DISPLAY=$XVFB_DISPLAY
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's server, which owns the program's sockets, starts inside the lab.
tool wine wineboot --init > /dev/null 2>&1
tool wineserver -w || true

# fleet ROUTE: the same 40 devices every time, answering each request.
fleet() {
    ip netns exec "$LAB_PREFIX-dev" "$top/build/tools/devicefleet/devicefleet" \
        --address 10.77.0.2 --count 40 --mix 2,2,1 --seed 11 --reply-to "$1" --spread 300 \
        --bad wronghost,failstatus,garbage --max-requests 4 --exit-after 25000 > "$work/fleet-$1-$2.log" 2>&1 &
    pids+=($!)
}

# search NAME ROUTE FILE SAVED COMMAND...: starts a window, presses Search
# (F5), saves the list as FILE (Ctrl+S) and waits for it to appear at SAVED.
search() {
    local name=$1 route=$2 file=$3 saved=$4
    shift 4
    fleet "$route" "$name"
    # Not through tool(): $! must be the program itself, to end it below.
    ip netns exec "$LAB_PREFIX-tool" "$@" > "$work/$name-$route.log" 2>&1 &
    local program=$!
    pids+=("$program")
    local window=""
    for _ in $(seq 60); do
        window=$(xdotool search --onlyvisible --class talvorn 2>/dev/null | tail -1 || true)
        [ -n "$window" ] && break
        sleep 0.5
    done
    if [ -n "$window" ]; then
        sleep 2
        # No window manager here: focus the window, then type into it.
        xdotool windowfocus --sync "$window"
        xdotool key F5
        sleep 10
        if [ "$name" = wine ] && [ "$route" = mixed ]; then
            import -window root "$top/docs/windows-wine.png"
        fi
        xdotool windowfocus --sync "$window"
        xdotool key ctrl+s
        sleep 3
        # Replace the name the dialog offers.
        xdotool key End shift+Home
        xdotool type --delay 20 "$file"
        xdotool key Return
        for _ in $(seq 40); do [ -s "$saved" ] && break; sleep 0.5; done
        sleep 1
    else
        echo "$name: no window appeared"
    fi
    kill "$program" 2>/dev/null || true
    [ "$name" = wine ] && wineserver -k 2>/dev/null
    wait "$program" 2>/dev/null || true
}

# The records of an export in a fixed order (the list's order is the order
# of arrival), with LF line ends.
records() {
    python3 - "$1" <<'PY'
import json, sys
text = open(sys.argv[1], encoding="utf-8").read().replace("\r\n", "\n")
decoder, records, i = json.JSONDecoder(), [], 0
while i < len(text):
    if text[i].isspace():
        i += 1
        continue
    obj, end = decoder.raw_decode(text, i)
    records.append((json.dumps(obj, sort_keys=True), text[i:end]))
    i = end
for _, raw in sorted(records):
    print(raw)
PY
}

status=0
for route in ${TRY_ROUTES:-unicast multicast mixed}; do
    linux=$work/linux-$route.txt wine=$work/wine-$route.txt
    search linux "$route" "$linux" "$linux" "$top/build/src/talvorn-discovery"
    search wine "$route" "Z:${wine//\//\\}" "$wine" wine "$windir/talvorn-discovery.exe"
    if [ ! -s "$linux" ] || [ ! -s "$wine" ]; then
        echo "$route: an export is missing"; status=1; continue
    fi
    crlf=$(grep -c $'\r$' "$wine" || true) lines=$(wc -l < "$wine")
    devices=$(grep -c '^{' "$wine" || true)
    if cmp -s <(records "$linux") <(records "$wine"); then
        echo "$route: the Windows window listed $devices devices; its export is the Linux one's ($crlf of $lines lines end in CR LF)"
    else
        echo "$route: the exports differ"; status=1
        diff <(records "$linux") <(records "$wine") | head -20
    fi
    grep -h '^fleet:' "$work"/fleet-"$route"-*.log || true
done

echo "-- the command line under Wine"
fleet mixed cli
sleep 1
tool wine "$windir/talvorn-discovery-cli.exe" --interface 10.77.0.1 --format table | tr -d '\r' |
    tee "$work/cli.txt" | tail -3
echo "the command line listed $(($(wc -l < "$work/cli.txt") - 1)) devices"
echo "screenshot: docs/windows-wine.png"
exit $status
