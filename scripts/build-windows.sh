#!/usr/bin/env bash
# Builds the Windows programs on Debian and lays them out in a zip and an
# installer made from the same files:
#   scripts/build-windows.sh          Qt for Windows (once, cached), our programs, zip, installer
#   scripts/build-windows.sh qt       only Qt for Windows
# Qt is cross-built from Debian's own qtbase source with MinGW-w64 (whose
# tarball lacks the Windows tablet header and the bundled SQLite, hence those
# two options) and kept in
# $TALVORN_WINDOWS_CACHE (default ~/.cache/talvorn-discovery-windows), in a
# folder named after its version and configure options, so a change of either
# builds it anew and everything else reuses it.
set -Eeuo pipefail
# Whatever fails says what it was, even where the command itself is silent.
trap 'echo "build-windows.sh: failed (status $?) at line $LINENO: $BASH_COMMAND" >&2' ERR
top=$(cd "$(dirname "$0")/.." && pwd)
stage=${1:-all}
jobs=$(nproc)

cache=${TALVORN_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talvorn-discovery-windows}
out=${TALVORN_WINDOWS_BUILD:-$top/build-windows}
qt_version=5.15.8
cross=x86_64-w64-mingw32
qt_options=(-opensource -confirm-license -release -shared
    -xplatform win32-g++ -device-option CROSS_COMPILE=$cross-
    -nomake examples -nomake tests -no-opengl -no-dbus -no-icu
    -no-feature-tabletevent -no-sql-sqlite
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz)
qt_key=$(printf '%s\n' "$qt_version" "${qt_options[@]}" | sha256sum | cut -c1-12)
qt_prefix=$cache/qt-$qt_version-mingw-$qt_key

fail() {
    echo "build-windows.sh: $*" >&2
    exit 1
}
# fail_log WHAT LOG: the end of the log, then what failed.
fail_log() {
    tail -40 "$2" >&2
    fail "$1 failed; the whole log: $2"
}

"$top/scripts/install-deps.sh" windows || fail "installing the build's packages failed"

build_qt() {
    if [ -f "$qt_prefix/.complete" ]; then
        echo "== Qt $qt_version for Windows: cached in $qt_prefix"
        return
    fi
    echo "== Qt $qt_version for Windows: building into $qt_prefix (the first time only)"
    # One build folder a version: a build that stopped part-way resumes, and
    # other options reconfigure it rather than start from nothing.
    local work=$cache/work-$qt_version
    local src=""
    # On a machine that never built it there is no work folder to look in.
    if [ -d "$work" ]; then
        src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "qtbase-opensource-src-$qt_version*" | head -1)
    fi
    if [ -z "$src" ]; then
        rm -rf "$work"
        mkdir -p "$work"
        echo "   fetching Debian's qtbase source into $work"
        (cd "$work" && apt-get source -qq qtbase-opensource-src) ||
            fail "apt-get source qtbase-opensource-src failed (is there a deb-src line? scripts/install-deps.sh windows adds one)"
        src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "qtbase-opensource-src-$qt_version*" | head -1)
    fi
    [ -n "$src" ] || fail "Debian's qtbase source is not version $qt_version: $(ls "$work")"
    mkdir -p "$work/build"
    if [ ! -f "$work/build/Makefile" ] || ! cmp -s "$work/options" <(printf '%s\n' "$qt_prefix" "${qt_options[@]}"); then
        echo "   configuring (log: $work/configure.log)"
        (cd "$work/build" && "$src/configure" -prefix "$qt_prefix" "${qt_options[@]}") \
            > "$work/configure.log" 2>&1 || fail_log "configuring Qt" "$work/configure.log"
        printf '%s\n' "$qt_prefix" "${qt_options[@]}" > "$work/options"
    fi
    echo "   compiling (log: $work/make.log)"
    make -C "$work/build" -j "$jobs" > "$work/make.log" 2>&1 || fail_log "compiling Qt" "$work/make.log"
    make -C "$work/build" install > "$work/install.log" 2>&1 || fail_log "installing Qt" "$work/install.log"
    # Licence texts travel with the DLLs.
    mkdir -p "$qt_prefix/licenses"
    cp "$src"/LICENSE.LGPL3 "$src"/LICENSE.GPL3 "$src"/LICENSE.GPL2 "$qt_prefix/licenses/"
    touch "$qt_prefix/.complete"
    rm -rf "$work"
}

build_qt
[ "$stage" = qt ] && exit 0

echo "== our programs for Windows"
build=$out/build
cmake -S "$top" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt_prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON > /dev/null
cmake --build "$build" -j "$jobs"

echo "== the zip"
version=$(sed -n 's/^project(DeviceDiscovery VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
name=talvorn-discovery-$version-windows-x64
stage_dir=$out/$name
rm -rf "$stage_dir" "$out/$name.zip"
mkdir -p "$stage_dir/platforms" "$stage_dir/styles" "$stage_dir/licenses/qt" \
    "$stage_dir/licenses/mingw-w64"
cp "$build/src/talvorn-discovery.exe" "$build/src/talvorn-discovery-cli.exe" "$stage_dir/"
for lib in Core Gui Widgets Network; do
    cp "$qt_prefix/bin/Qt5$lib.dll" "$stage_dir/"
done
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$stage_dir/platforms/"
cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$stage_dir/styles/"
gcc_runtime=$(dirname "$($cross-g++-posix -print-libgcc-file-name)")
for dll in "$gcc_runtime/libstdc++-6.dll" "$gcc_runtime/libgcc_s_seh-1.dll" \
    "/usr/$cross/lib/libwinpthread-1.dll"; do
    cp "$dll" "$stage_dir/"
done
$cross-strip --strip-unneeded "$stage_dir"/*.exe "$stage_dir"/*.dll \
    "$stage_dir"/platforms/*.dll "$stage_dir"/styles/*.dll
cp "$qt_prefix"/licenses/* "$stage_dir/licenses/qt/"
cp /usr/share/doc/mingw-w64-common/copyright "$stage_dir/licenses/mingw-w64/mingw-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage_dir/licenses/mingw-w64/gcc-runtime.txt"
cp "$top/LICENSE" "$stage_dir/licenses/talvorn-discovery.txt"
# Windows editors expect CR LF.
sed -e "s/@QT_VERSION@/$qt_version/" -e "s/@VERSION@/$version/" -e 's/$/\r/' "$top/docs/windows-readme.txt" > "$stage_dir/README.txt"
(cd "$out" && zip -qr9 "$name.zip" "$name")
echo "$out/$name.zip: $(du -k "$out/$name.zip" | cut -f1) KiB"

echo "== the installer"
setup=talvorn-discovery-$version-windows-x64-setup.exe
# The uninstaller removes what was installed, file by file, and no more.
(cd "$stage_dir" &&
    find . -type f | sort | awk '{ sub(/^\.\//, ""); gsub("/", "\\"); print "Delete \"$INSTDIR\\" $0 "\"" }' &&
    find . -mindepth 1 -type d | sort -r |
    awk '{ sub(/^\.\//, ""); gsub("/", "\\"); print "RMDir \"$INSTDIR\\" $0 "\"" }') > "$out/uninstall-list.nsh"
sed 's/$/\r/' "$top/LICENSE" > "$out/LICENSE.txt"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage_dir" -DLICENSE_TEXT="$out/LICENSE.txt" \
    -DICON="$top/resources/icon.ico" -DUNINSTALL_LIST="$out/uninstall-list.nsh" \
    -DOUTFILE="$out/$setup" "$top/packaging/windows/installer.nsi" > "$out/makensis.log" 2>&1 ||
    fail_log "making the installer" "$out/makensis.log"
echo "$out/$setup: $(du -k "$out/$setup" | cut -f1) KiB"
