#!/usr/bin/env bash
# Tries the Windows build under Wine in the lab (as root), everything inside
# the lab's namespaces:
# - the unit tests of the Windows build (those that need no namespace of
#   their own), counted; any failure fails the script;
# - the zip's window opens (a screenshot goes to docs/windows-wine.png), a
#   Search finds the simulated fleet over unicast, group and mixed replies,
#   and the window's export is the Linux window's export for the same fleet,
#   line ends aside; after its Saves, no key of ours or of Qt's in the
#   registry, not even an empty one (the dialog's last folder is in the
#   zip's ini);
# - the window at 125, 150 and 200 % display scaling (Wine's LogPixels): it
#   grows by the factor and lists the same (docs/windows-wine-150.png);
# - the times of the requests of three Searches from the zip's window, each
#   pressed over the last one's notice, which must leave at 0, 2, 4 and 6 s
#   after each click, give or take half a second, the window's own trace of
#   them beside;
# - the installer: an earlier version (made here from the same files and one
#   more) installed silently, this one over it (the earlier version's own
#   file gone, a file the operator left in the folder kept), the installed
#   program searching as the zip's does, the firewall commands it ran (rules
#   named with our token, deleted only with their program), the folders it
#   refuses (another program's, a second one, one outside Program Files),
#   and a silent uninstall that leaves no file of its own, shortcut or
#   registry key behind;
# - the command-line program.
# Usage: scripts/trial/try-windows.sh [zip]     (default: what build-windows.sh made;
#                                          the installer beside it is tried too)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "try-windows.sh: run it as root (it makes the lab)" >&2; exit 1; }
build=${TALVORN_WINDOWS_BUILD:-$top/build-windows}
zip=${1:-}
# No zip yet is not an error of ls here, but the message below.
[ -n "$zip" ] || zip=$(ls -t "$build"/talvorn-discovery-*-windows-x64.zip 2>/dev/null | head -1 || true)
[ -f "$zip" ] || { echo "try-windows.sh: no zip in $build; build it: scripts/release/build-windows.sh" >&2; exit 1; }
setup=${zip%.zip}-setup.exe
[ -f "$setup" ] || { echo "try-windows.sh: no installer beside $zip; build it: scripts/release/build-windows.sh" >&2; exit 1; }
started=$(date +%s)

"$top/scripts/dev/install-deps.sh" test
"$top/scripts/dev/install-deps.sh" wine
cmake -S "$top" -B "$top/build" -G Ninja > /dev/null
cmake --build "$top/build" -j "$(nproc)" --target devicefleet talvorn-discovery

# 2600x1500 holds the window at 200 %; Linux's window at 96 dpi is unscaled.
# shellcheck source=scripts/lib/winelab.sh
. "$top/scripts/lib/winelab.sh"
wine_begin win "$zip" 2600x1500

status=0

echo "-- the Windows build's unit tests under Wine"
# QtTest's output to a pipe is lost under Wine; to a file (-o) it is kept.
# Wine passes no QT_ variable of Linux's on to a program (a WINEQT_ one it
# passes as QT_), so the tests run on Windows' own platform plug-in, on this
# script's X server inside the lab, as the window does. Qt's offscreen
# platform under Wine draws with other fonts than the window gets: the
# window's layout checks would measure those.
qt_prefix=$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$build/build/CMakeCache.txt")
gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
passed=0 failed=0 skipped=0 programs=0 broken=()
# The tests the build defines now, not whatever an older build left there.
tests_json=$(cd "$build/build" && ctest --show-only=json-v1)
# Only its Windows programs: a test run by a Linux shell is the Linux build's.
mapfile -t exes < <(python3 -c 'import json, sys
for test in json.load(sys.stdin)["tests"]:
    if test["command"][0].endswith(".exe"): print(test["command"][0])' <<< "$tests_json")
for exe in "${exes[@]}"; do
    name=$(basename "$exe" .exe)
    # Its children, on Qt's offscreen platform, get Wine's fonts in some
    # process set-ups and none in others, so the layout it measures is not
    # the window's; the window's own scaling is tried below.
    [ "$name" != tst_highdpi ] || continue
    result=$work/$name.txt
    programs=$((programs + 1))
    WINEPATH="$(winpath "$qt_prefix/bin");$(winpath "$gcc_runtime");$(winpath /usr/x86_64-w64-mingw32/lib)" \
        WINEQT_PLUGIN_PATH="$(winpath "$qt_prefix/plugins")" \
        timeout 300 ip netns exec "$LAB_PREFIX-tool" wine "$exe" -o "$(winpath "$result"),txt" \
        > "$work/$name.log" 2>&1 || true
    totals=$(tr -d '\r' < "$result" 2>/dev/null | grep -a '^Totals:' || true)
    if [[ $totals =~ ^Totals:\ ([0-9]+)\ passed,\ ([0-9]+)\ failed,\ ([0-9]+)\ skipped ]]; then
        passed=$((passed + BASH_REMATCH[1])) failed=$((failed + BASH_REMATCH[2]))
        skipped=$((skipped + BASH_REMATCH[3]))
        if [ "${BASH_REMATCH[2]}" -ne 0 ]; then
            broken+=("$name")
            tr -d '\r' < "$result" | grep -a -A3 '^FAIL' | head -20
        fi
        echo "$name: ${totals#Totals: }"
    else
        broken+=("$name")
        echo "$name: no result; its output:"
        tail -5 "$work/$name.log"
    fi
done
echo "unit tests under Wine: $passed passed, $failed failed, $skipped skipped, in $programs programs"
if [ ${#broken[@]} -ne 0 ] || [ "$programs" -eq 0 ]; then
    echo "unit tests under Wine failed: ${broken[*]:-no test program in $build/build}"
    status=1
fi

# fleet ROUTE NAME: the same 40 devices every time, answering each request.
fleet() {
    ip netns exec "$LAB_PREFIX-dev" "$top/build/tools/devicefleet/devicefleet" \
        --address 10.77.0.2 --count 40 --mix 2,2,1 --seed 11 --reply-to "$1" --spread 300 \
        --bad wronghost,failstatus,garbage --max-requests 4 --exit-after 25000 > "$work/fleet-$1-$2.log" 2>&1 &
    pids+=($!)
}

# search NAME ROUTE FILE SAVED COMMAND...: starts a window, presses Search
# (F5), saves the list as FILE (Ctrl+S) and waits for it to appear at SAVED.
# The window's size goes to NAME-ROUTE.size, and a picture of it to $shot
# when that is set.
shot=""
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
        xdotool getwindowgeometry --shell "$window" | sed -n 's/^\(WIDTH\|HEIGHT\)=//p' | paste -sd x - \
            > "$work/$name-$route.size"
        # No window manager here: focus the window, then type into it.
        xdotool windowfocus --sync "$window"
        xdotool key F5
        sleep 10
        [ -z "$shot" ] || import -window "$window" "$shot"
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
    case $name in wine*) wineserver -k 2>/dev/null || true ;; esac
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

# wine_search NAME ROUTE PROGRAM: a search by the Windows window, its export
# held against the Linux window's for the same route.
wine_search() {
    local name=$1 route=$2 program=$3
    local linux=$work/linux-$route.txt wine=$work/$name-$route.txt
    search "$name" "$route" "Z:${wine//\//\\}" "$wine" wine "$program"
    if [ ! -s "$linux" ] || [ ! -s "$wine" ]; then
        echo "$name, $route: an export is missing"; status=1; return
    fi
    local crlf lines devices
    crlf=$(grep -c $'\r$' "$wine" || true) lines=$(wc -l < "$wine")
    devices=$(grep -c '^{' "$wine" || true)
    if cmp -s <(records "$linux") <(records "$wine"); then
        echo "$name, $route: the Windows window listed $devices devices; its export is the Linux one's" \
            "($crlf of $lines lines end in CR LF)"
    else
        echo "$name, $route: the exports differ"; status=1
        diff <(records "$linux") <(records "$wine") | head -20
    fi
}

# The unit tests above try an installed copy's settings and dialogs in this
# prefix; what they left in the registry goes, so that the check after the
# zip's searches sees only what the zip's window wrote.
for key in 'HKCU\Software\TALVORN' 'HKCU\Software\QtProject' 'HKLM\Software\QtProject'; do
    tool wine reg delete "$key" /f > /dev/null 2>&1 || true
done

echo "-- the zip: searches over three routes"
for route in ${TRY_ROUTES:-unicast multicast mixed}; do
    search linux "$route" "$work/linux-$route.txt" "$work/linux-$route.txt" "$top/build/src/talvorn-discovery"
    [ "$route" != mixed ] || shot=$top/docs/windows-wine.png
    wine_search wine "$route" "$windir/talvorn-discovery.exe"
    shot=""
    grep -h '^fleet:' "$work"/fleet-"$route"-*.log || true
done
[ -s "$work/linux-mixed.txt" ] ||
    search linux mixed "$work/linux-mixed.txt" "$work/linux-mixed.txt" "$top/build/src/talvorn-discovery"

echo "-- the zip leaves nothing in the registry"
# Its window saved above: its own settings and the dialog's last folder must
# be in the zip's ini, and no key of ours or of Qt's in the registry, empty
# ones included (reg query finds a key with nothing in it).
for key in 'HKCU\Software\TALVORN' 'HKCU\Software\QtProject' 'HKLM\Software\QtProject'; do
    if tool wine reg query "$key" > "$work/reg-query.txt" 2>&1; then
        echo "the zip's window wrote $key:"; tr -d '\r' < "$work/reg-query.txt" | head -10; status=1
    fi
done
tool wine regedit /E "$work/hkcu.reg" 'HKEY_CURRENT_USER' > /dev/null 2>&1 || true
# regedit writes UTF-16 with a byte-order mark.
named=$(python3 - "$work/hkcu.reg" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
text = data.decode("utf-16") if data[:2] in (b"\xff\xfe", b"\xfe\xff") else data.decode("utf-8", "replace")
print("\n".join(line for line in text.splitlines() if "talvorn" in line.lower() or "qtproject" in line.lower()))
PY
) || named="regedit's export could not be read"
if [ ! -s "$work/hkcu.reg" ]; then
    echo "regedit exported nothing"; status=1
elif [ -n "$named" ]; then
    echo "the registry names us or Qt:"; echo "$named" | head -10; status=1
elif tr -d '\r' < "$windir/talvorn-discovery.ini" | grep -qixF "lastFolder=$(winpath "$work" | tr '\\' /)"; then
    echo "the dialog's last folder is in the zip's ini; the registry names neither us nor Qt"
else
    echo "the zip's ini holds not the folder saved to: $(tr -d '\r' < "$windir/talvorn-discovery.ini")"; status=1
fi

echo "-- the zip's window at 125, 150 and 200 % (LogPixels 120, 144, 192)"
for dpi in ${TRY_DPIS:-120 144 192}; do
    wine_dpi "$dpi"
    shot=$work/wine-$dpi.png
    [ "$dpi" != 144 ] || shot=$top/docs/windows-wine-150.png
    wine_search "wine-$dpi" mixed "$windir/talvorn-discovery.exe"
    shot=""
    size=$(cat "$work/wine-$dpi-mixed.size" 2>/dev/null || echo 0x0)
    # The window grows by the factor, give or take rounding.
    expected=$((1280 * dpi / 96))x$((700 * dpi / 96))
    if python3 -c 'import sys; (w, h), (ew, eh) = (map(int, a.split("x")) for a in sys.argv[1:])
sys.exit(abs(w - ew) > 3 or abs(h - eh) > 3)' "$size" "$expected"; then
        echo "at $((dpi * 100 / 96)) %: the window is $size, 1280x700 scaled"
    else
        echo "at $((dpi * 100 / 96)) %: the window is $size, not $expected"; status=1
    fi
done
wine_dpi 96

echo "-- the times of three Searches' requests"
# A listener on the device side notes when each request reaches the group
# there; nothing answers, so each Search ends with the empty search's notice
# open, and the next one is pressed over it. Each Search sends at 0, 2, 4 and
# 6 s after the click, the later ones as the first: a later Search's first
# request must leave within half a second. The window's own trace of the same
# Searches tells a request the window did not send from one the listener
# missed.
# Two things of this X server without a window manager would stand in the
# way, and neither is the window's: Wine waits 2 s for a window manager to
# take back each window it hides (the notice, hidden as a Search starts)
# unless told none manages its windows, and a key goes to the window Windows
# holds active (the notice, once shown), so the window is clicked first, as
# the operator's click on Search would make it active.
wine_managed N
ip netns exec "$LAB_PREFIX-dev" python3 -u - > "$work/requests.txt" 2>&1 <<'PY' &
import socket, struct, time
listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("239.255.255.250", 8002))
listener.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                    struct.pack("4s4s", socket.inet_aton("239.255.255.250"), socket.inet_aton("10.77.0.2")))
listener.settimeout(90)
while True:
    try:
        listener.recvfrom(65536)
    except socket.timeout:
        break
    print(f"{time.time():.3f}", flush=True)
PY
pids+=($!)
# The trace's rule goes in as WINEQT_ (see the unit tests above); each line
# of the trace gets the time it came.
WINEQT_LOGGING_RULES='talvorn.discovery.search.debug=true' ip netns exec "$LAB_PREFIX-tool" \
    wine "$windir/talvorn-discovery.exe" > >(python3 -u -c 'import sys, time
for line in sys.stdin: print(f"{time.time():.3f} {line.rstrip()}", flush=True)' > "$work/times.log") 2>&1 &
program=$!
pids+=("$program")
window=""
for _ in $(seq 60); do
    window=$(xdotool search --onlyvisible --class talvorn 2>/dev/null | tail -1 || true)
    [ -n "$window" ] && break
    sleep 0.5
done
clicks=()
if [ -n "$window" ]; then
    sleep 2
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=')"
    for _ in 1 2 3; do
        xdotool windowfocus --sync "$window"
        # Low in the table, clear of the notice in the middle.
        xdotool mousemove --window "$window" $((WIDTH / 10)) $((HEIGHT * 9 / 10)) click 1
        sleep 0.3
        clicks+=("$(date +%s.%N)")
        xdotool key F5
        sleep 11
    done
else
    echo "the window for the request times did not appear"; status=1
fi
kill "$program" 2>/dev/null || true
wineserver -k 2>/dev/null || true
wait "$program" 2>/dev/null || true
wine_managed Y
python3 - "$work/requests.txt" "$work/times.log" "${clicks[@]}" <<'PY' || status=1
import re, sys
heard = [float(line) for line in open(sys.argv[1]) if line.strip()[:1].isdigit()]
trace = [line.rstrip("\r\n").split(" ", 1) for line in open(sys.argv[2], errors="replace")
         if line[:1].isdigit() and " " in line]
trace = [(float(when), what.rstrip("\r")) for when, what in trace]
clicks = list(map(float, sys.argv[3:]))
bad = len(clicks) < 3
for number, click in enumerate(clicks, 1):
    until = clicks[number] if number < len(clicks) else click + 11
    heard_here = [t - click for t in heard if click - 0.5 <= t < until]
    sent = [t - click for t, what in trace if click - 0.5 <= t < until
            and re.search(r"^request \d+ from \S+ sent$", what)]
    said = [what for t, what in trace if click - 0.5 <= t < until
            and not re.search(r"^request \d+ from \S+ sent$", what)]
    heard_text = (f"requests at {', '.join(f'{t:.2f}' for t in heard_here)} s after the click"
                  if heard_here else "no request heard")
    sent_text = (f"{len(sent)} sent, at {', '.join(f'{t:.2f}' for t in sent)}" if sent
                 else "none sent")
    print(f"Search {number}: {heard_text} (the window traced {sent_text})")
    if len(heard_here) != 4 or any(abs(t - e) > 0.5 for t, e in zip(heard_here, [0, 2, 4, 6])):
        bad = True
        # What the window said meanwhile tells where the requests stayed.
        for what in said[:6]:
            print(f"  the window: {what}")
if bad:
    print("the requests did not leave at 0, 2, 4 and 6 s after each click, give or take 0.5 s")
    sys.exit(1)
PY

echo "-- the installer under Wine: an earlier version, then this one over it"
installed='C:\Program Files\TALVORN Discovery'
installed_unix="$WINEPREFIX/drive_c/Program Files/TALVORN Discovery"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TALVORN Discovery.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVORN Discovery'
version=$(basename "$setup" | sed -n 's/^talvorn-discovery-\([0-9.]*\)-windows-x64-setup\.exe$/\1/p')
# Wine's netsh does nothing but say what it was asked: the record of the
# firewall commands the installer and the uninstaller run.
firewall_commands() {
    grep -a 'fixme:netsh:wmain stub:' "$1" | python3 -c '
import re, sys
for line in sys.stdin:
    args = re.findall(r"L\"((?:[^\"\\]|\\.)*)\"", line.split("stub:", 1)[1])
    args = [re.sub(r"\\(.)", r"\1", a) for a in args[1:]]
    quoted = [re.sub(r"^([^=]*=)?(.* .*)$", lambda m: (m.group(1) or "") + "\"" + m.group(2) + "\"", a)
              for a in args]
    print("  netsh " + " ".join(quoted))'
}
# install NAME SETUP [FOLDER]: SETUP run silently, into FOLDER (a Windows
# path) when given; its status in $rc, its output in $work/NAME.log. /D=
# must come last and unquoted, which wine's own quoting of an argument with
# a space in it would break: cmd passes the line on as it is.
install() {
    rc=0
    WINEDEBUG=-all,fixme+netsh timeout 300 ip netns exec "$LAB_PREFIX-tool" \
        wine cmd /c "$(winpath "$2") /S${3:+ /D=$3}" > "$work/$1.log" 2>&1 || rc=$?
    tool wineserver -w || true
}
# The earlier version: the same files, one more that this version no
# longer ships, and an older number.
cp -r "$windir" "$work/earlier"
echo "a file only the earlier version ships" > "$work/earlier/earlier-only.txt"
"$top/packaging/windows/make-installer.sh" "$work/earlier" 1.0.0 "$work/earlier-setup.exe" > "$work/earlier-makensis.log" 2>&1 ||
    { echo "making the earlier version's installer failed:"; tail -5 "$work/earlier-makensis.log"; status=1; }
install earlier "$work/earlier-setup.exe"
if [ "$rc" -eq 0 ] && [ -f "$installed_unix/earlier-only.txt" ]; then
    echo "the earlier version installed: $(find "$installed_unix" -type f | wc -l) files"
else
    echo "the earlier version (exit $rc) did not install"; status=1
fi
echo "kept by the operator" > "$installed_unix/notes.txt"
install upgrade "$setup"
missing=()
for file in talvorn-discovery.exe talvorn-discovery-cli.exe uninstall.exe platforms/qwindows.dll \
    licenses/talvorn-discovery.txt installed-files.txt; do
    [ -f "$installed_unix/$file" ] || missing+=("$file")
done
compgen -G "$installed_unix/Qt[56]Core.dll" > /dev/null || missing+=("QtCore's DLL")
[ -f "$shortcut" ] || missing+=("the Start menu shortcut")
tool wine reg query "$key" 2>/dev/null | tr -d '\r' > "$work/uninstall-key.txt" || true
grep -q "DisplayVersion *REG_SZ *$version\$" "$work/uninstall-key.txt" || missing+=("the uninstall key of $version")
# What it recorded is what is there, the operator's file aside.
recorded=$(tail -n +2 "$installed_unix/installed-files.txt" 2>/dev/null | tr -d '\r' | grep -v '\\$' | tr '\\' / | sort)
present=$(cd "$installed_unix" && find . -type f ! -name installed-files.txt ! -name notes.txt | sed 's|^\./||' | sort)
if [ "$rc" -eq 0 ] && [ ${#missing[@]} -eq 0 ] && [ ! -e "$installed_unix/earlier-only.txt" ] &&
    [ "$(cat "$installed_unix/notes.txt" 2>/dev/null)" = "kept by the operator" ] && [ "$recorded" = "$present" ]; then
    echo "upgraded: $(find "$installed_unix" -type f | wc -l) files, $(du -sk "$installed_unix" | cut -f1) KiB;" \
        "the earlier version's own file gone, the operator's file kept, every file recorded; Apps & Features reads:"
    grep -E 'Display|Publisher|EstimatedSize|UninstallString' "$work/uninstall-key.txt" | sed 's/^ */  /'
else
    echo "the upgrade (exit $rc) left out: ${missing[*]:-nothing};" \
        "earlier-only.txt $( [ -e "$installed_unix/earlier-only.txt" ] && echo kept || echo gone)," \
        "notes.txt $( [ -f "$installed_unix/notes.txt" ] && echo kept || echo gone)," \
        "record $( [ "$recorded" = "$present" ] && echo whole || echo "differs from the folder")"
    status=1
fi
echo "firewall commands of the upgrade:"
firewall_commands "$work/upgrade.log" | tee "$work/upgrade-firewall.txt"
token='{b75d1c2d-9e1b-4b76-9faa-f3db0e7603df}'
if [ "$(grep -c . "$work/upgrade-firewall.txt")" -eq 4 ] &&
    ! grep -v -F "$token" "$work/upgrade-firewall.txt" | grep -q . &&
    ! grep 'delete rule' "$work/upgrade-firewall.txt" | grep -v -q 'program='; then
    echo "every rule named with the token; each deleted only as the rule for its program and port"
else
    echo "the firewall commands are not all ours alone"; status=1
fi

echo "-- folders the installer refuses"
mkdir -p "$WINEPREFIX/drive_c/Program Files/Other Program"
echo "another program's" > "$WINEPREFIX/drive_c/Program Files/Other Program/readme.txt"
# refused NAME FOLDER UNIX: installing into FOLDER fails and leaves UNIX as it was.
refused() {
    local before
    # A folder that is not there is a listing too: an empty one.
    before=$({ find "$3" 2>/dev/null || true; } | sort | md5sum)
    install "$1" "$setup" "$2"
    if [ "$rc" -ne 0 ] && [ "$({ find "$3" 2>/dev/null || true; } | sort | md5sum)" = "$before" ]; then
        echo "$1: refused (exit $rc), nothing written"
    else
        echo "$1: not refused (exit $rc)"; status=1
    fi
}
refused "another program's folder" 'C:\Program Files\Other Program' "$WINEPREFIX/drive_c/Program Files/Other Program"
refused "a second folder" 'C:\Program Files\TALVORN Discovery 2' "$WINEPREFIX/drive_c/Program Files/TALVORN Discovery 2"
refused "a folder outside Program Files" 'C:\users\Public\TALVORN Discovery' "$WINEPREFIX/drive_c/users/Public/TALVORN Discovery"
refused "a way out of Program Files" 'C:\Program Files\..\users\Public\TALVORN' "$WINEPREFIX/drive_c/users/Public/TALVORN"

echo "-- the installed program searching"
wine_search wine-installed mixed "$installed_unix/talvorn-discovery.exe"

echo "-- silent uninstall"
rc=0
WINEDEBUG=-all,fixme+netsh timeout 300 ip netns exec "$LAB_PREFIX-tool" \
    wine "$installed\\uninstall.exe" /S > "$work/uninstall.log" 2>&1 || rc=$?
# The uninstaller runs from a copy of itself; wait for that to end.
tool wineserver -w || true
left=()
# Only the operator's file stays, and the folder for it.
[ "$(cd "$installed_unix" 2>/dev/null && find . -mindepth 1)" = "./notes.txt" ] ||
    left+=("$(find "$installed_unix" | head -5 | tr '\n' ' ')")
[ ! -e "$shortcut" ] || left+=("the shortcut")
! tool wine reg query "$key" > /dev/null 2>&1 || left+=("the uninstall key")
if [ "$rc" -eq 0 ] && [ ${#left[@]} -eq 0 ]; then
    echo "uninstalled: no file of its own, shortcut or registry key left; the operator's file kept"
else
    echo "the uninstaller (exit $rc) left: ${left[*]:-nothing}"; status=1
fi
echo "firewall commands of the uninstaller:"
firewall_commands "$work/uninstall.log"

echo "-- the command line under Wine"
fleet mixed cli
sleep 1
tool wine "$windir/talvorn-discovery-cli.exe" --interface 10.77.0.1 --format table 2> "$work/cli-warnings.txt" |
    tr -d '\r' | tee "$work/cli.txt" | tail -3
echo "the command line listed $(($(wc -l < "$work/cli.txt") - 1)) devices," \
    "with $(grep -c 'warning:' "$work/cli-warnings.txt" || true) warnings"
echo "screenshots: docs/windows-wine.png (100 %), docs/windows-wine-150.png (150 %)"
echo "sizes: zip $(du -k "$zip" | cut -f1) KiB, installer $(du -k "$setup" | cut -f1) KiB;" \
    "$(($(date +%s) - started)) s in all"
exit $status
