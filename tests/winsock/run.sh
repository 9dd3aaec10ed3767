#!/usr/bin/env bash
# Builds the socket layer and its test for Windows with MinGW-w64 and runs the
# test under Wine, and natively for comparison, in a network namespace of its
# own whose only interfaces are loopback and a veth pair (root only).
# Usage: tests/winsock/run.sh [build folder]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$top/build-winsock}
mkdir -p "$out"

test=$top/tests/winsock/tst_socketlayer.cpp
layer=$top/src/core/net/socketlayer.cpp
flags=(-std=c++17 -O1 -Wall -Wextra -Wpedantic -Werror -I"$top/src")
g++ "${flags[@]}" "$test" "$layer" "${layer%.cpp}_unix.cpp" -pthread -o "$out/tst_socketlayer"
# The wake-up that Unix systems without eventfd have, tried here too.
g++ "${flags[@]}" -DSOCKETLAYER_WAKE_PIPE "$test" "$layer" "${layer%.cpp}_unix.cpp" -pthread \
    -o "$out/tst_socketlayer_pipe"
# Static, so that the test needs no MinGW runtime DLLs beside it.
x86_64-w64-mingw32-g++-posix "${flags[@]}" -static "$test" "$layer" "${layer%.cpp}_win.cpp" \
    -lws2_32 -o "$out/tst_socketlayer.exe"

# The Windows branches of the Qt-based platform code (the receiver, the
# firewall probe, the request socket, the command line's interrupt handling and closed output, the file writer)
# are compiled too, against this machine's Qt headers, for what only a
# compiler can tell.
qt=/usr/include/$(g++ -print-multiarch)/qt5
# The version header CMake generates, made here as a stand-in for the check.
mkdir -p "$out/generated/core"
sed 's/@[A-Z_0-9]*@/1/g' "$top/src/core/discoveryversion.h.in" > "$out/generated/core/discoveryversion.h"
for source in src/core/net/replyreceiver.cpp src/core/net/replyreceiver_win.cpp \
        src/core/platform/firewallprobe_win.cpp \
        src/core/net/requestsocket.cpp src/cli/cliapp.cpp src/cli/interruptwatcher_win.cpp src/cli/closedoutput_win.cpp \
        src/core/io/filewriter.cpp src/core/io/filewriter_win.cpp; do
    x86_64-w64-mingw32-g++-posix -std=c++17 -fsyntax-only -Wall -Wextra -Werror -Wno-attributes \
        -fPIC -I"$qt" -I"$qt/QtCore" -I"$qt/QtNetwork" \
        -I"$top/src" -I"$top/src/cli" -I"$out/generated" \
        "$top/$source"
done
# The headers the window and the command line include, checked for Windows as
# the build checks them for this system: none may bring in windows.h or
# winsock2.h.
cmake -DTOP="$top" -DOUTPUT="$out/headercheck.cpp" -P "$top/tests/headercheck/headercheck.cmake"
x86_64-w64-mingw32-g++-posix -std=c++17 -fsyntax-only -Wall -Wextra -Werror -Wno-attributes \
    -fPIC -I"$qt" -I"$qt/QtCore" -I"$qt/QtNetwork" -I"$qt/QtGui" -I"$qt/QtWidgets" \
    -I"$top/src" -I"$top/src/app" -I"$top/src/discovery" -I"$top/src/devices" \
    -I"$top/tests/headercheck" "$out/headercheck.cpp"

ns=dt$$-winsock
prefix=$(mktemp -d /tmp/winsock-prefix.XXXXXX)
cleanup() {
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
ip netns add "$ns"
ip netns exec "$ns" ip link set lo up
# An interface that can carry the group: one end of a veth pair whose other
# end stays in the namespace too, so it leads nowhere.
ip netns exec "$ns" ip link add lan0 type veth peer name lan1
ip netns exec "$ns" ip addr add 10.77.250.1/24 dev lan0
ip netns exec "$ns" ip link set lan1 up
ip netns exec "$ns" ip link set lan0 up

status=0
echo "-- native"
timeout 60 ip netns exec "$ns" "$out/tst_socketlayer" 10.77.250.1 || status=1
echo "-- native, with a pipe for the wake-up"
timeout 60 ip netns exec "$ns" "$out/tst_socketlayer_pipe" 10.77.250.1 || status=1
echo "-- Windows build under Wine"
# The Wine server, which owns the sockets, starts inside the namespace too.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
timeout 300 ip netns exec "$ns" wine wineboot --init > /dev/null 2>&1 || true
timeout 120 ip netns exec "$ns" wine "$out/tst_socketlayer.exe" 10.77.250.1 || status=1
exit $status
