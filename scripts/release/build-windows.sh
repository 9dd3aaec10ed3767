#!/usr/bin/env bash
# Builds the Windows programs on Debian and lays them out in a zip and an
# installer made from the same files:
#   scripts/release/build-windows.sh          Qt for Windows (once, cached), our programs, zip, installer
#   scripts/release/build-windows.sh qt       only Qt for Windows
# The programs are built on Qt 6, a maintained line that makes them aware of
# each monitor's scaling; TALVORN_WINDOWS_QT=5 builds on Qt 5.15 instead.
# Qt is cross-built with MinGW-w64 from Debian's own source: Qt 6 from
# qt6-base, of the version of this machine's Qt 6 tools, which it builds
# with (no tablet events: MinGW-w64's headers and Debian's tarball both lack
# the Windows tablet header), Qt 5.15 from qtbase-opensource-src (no tablet
# events either, and no SQLite, which Debian's tarball leaves out). Qt is kept in
# $TALVORN_WINDOWS_CACHE (default ~/.cache/talvorn-discovery-windows), in a
# folder named after its version and configure options, so a change of either
# builds it anew and everything else reuses it. TALVORN_WINDOWS_JOBS limits
# the compile jobs (default: one per core) on a machine shared with others.
set -Eeuo pipefail
# Whatever fails says what it was, even where the command itself is silent.
trap 'echo "build-windows.sh: failed (status $?) at line $LINENO: $BASH_COMMAND" >&2' ERR
top=$(cd "$(dirname "$0")/../.." && pwd)
stage=${1:-all}
jobs=${TALVORN_WINDOWS_JOBS:-$(nproc)}

cache=${TALVORN_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talvorn-discovery-windows}
# Qt 6 refuses to build in a path that runs through a symbolic link.
mkdir -p "$cache"
cache=$(cd "$cache" && pwd -P)
out=${TALVORN_WINDOWS_BUILD:-$top/build-windows}
cross=x86_64-w64-mingw32
qt_major=${TALVORN_WINDOWS_QT:-6}
host_options=()
case $qt_major in
5)
    qt_version=5.15.8
    qt_source=qtbase-opensource-src
    qt_options=(-opensource -confirm-license -release -shared
        -xplatform win32-g++ -device-option CROSS_COMPILE=$cross-
        -nomake examples -nomake tests -no-opengl -no-dbus -no-icu
        -no-feature-tabletevent -no-sql-sqlite
        -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz) ;;
6)
    "$top/scripts/dev/install-deps.sh" windows-qt6
    qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null | sed 's/+.*//' || true)
    [ -n "$qt_version" ] || { echo "build-windows.sh: Qt 6 for Windows needs qt6-base-dev-tools" >&2; exit 1; }
    qt_source=qt6-base
    # Qt 6 for Windows and our programs on it run the host's moc, rcc and uic.
    host_options=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake)
    # Libraries and headers for Windows only from MinGW-w64's root, never
    # this machine's; the bundled third-party code instead of system copies;
    # neither the second platform plug-in (Direct2D) nor the TUIO touch input,
    # which the programs never load. Without Direct2D QtGui leaves out the
    # DirectWrite font database that the Windows plug-in still links to, so
    # DirectWrite goes too (GDI draws the text, as it does by default in this
    # Qt). OpenGL off, dynamic OpenGL included: FEATURE_opengl alone leaves
    # it on, and the Windows platform plug-in then does not compile. Print
    # support stays: the window prints the handover report.
    qt_options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON "${host_options[@]}"
        -DQT_QMAKE_TARGET_MKSPEC=win32-g++
        -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
        -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
        -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_tuiotouch=OFF
        -DFEATURE_directwrite=OFF -DFEATURE_directwrite3=OFF
        -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF -DFEATURE_dbus=OFF -DFEATURE_icu=OFF -DFEATURE_sql=OFF
        -DFEATURE_openssl=OFF -DFEATURE_zstd=OFF
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
        -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
        -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF
        -DFEATURE_system_textmarkdownreader=OFF) ;;
*)
    echo "build-windows.sh: TALVORN_WINDOWS_QT is 5 or 6, not $qt_major" >&2
    exit 1 ;;
esac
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

"$top/scripts/dev/install-deps.sh" windows || fail "installing the build's packages failed"

# Debian's source of this Qt, unpacked into the folder $1.
fetch_qt_source() {
    (cd "$1" && apt-get source -qq "$qt_source") ||
        fail "apt-get source $qt_source failed (is there a deb-src line? scripts/dev/install-deps.sh windows adds one)"
}

# The folder of this Qt's unpacked source inside $1, or nothing.
qt_source_in() {
    local pattern=$qt_source-$qt_version*
    [ "$qt_major" = 5 ] && pattern=qtbase-opensource-src-$qt_version*
    find "$1" -mindepth 1 -maxdepth 1 -type d -name "$pattern" | head -1
}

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
        src=$(qt_source_in "$work")
    fi
    if [ -z "$src" ]; then
        rm -rf "$work"
        mkdir -p "$work"
        echo "   fetching Debian's $qt_source source into $work"
        fetch_qt_source "$work"
        src=$(qt_source_in "$work")
    fi
    [ -n "$src" ] || fail "Debian's $qt_source source is not version $qt_version: $(ls "$work")"
    mkdir -p "$work/build"
    local configured=$work/build/Makefile
    [ "$qt_major" = 5 ] || configured=$work/build/build.ninja
    if [ ! -f "$configured" ] || ! cmp -s "$work/options" <(printf '%s\n' "$qt_prefix" "${qt_options[@]}"); then
        echo "   configuring (log: $work/configure.log)"
        if [ "$qt_major" = 5 ]; then
            (cd "$work/build" && "$src/configure" -prefix "$qt_prefix" "${qt_options[@]}")
        else
            cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
                -DCMAKE_INSTALL_PREFIX="$qt_prefix" "${qt_options[@]}"
        fi > "$work/configure.log" 2>&1 || fail_log "configuring Qt" "$work/configure.log"
        printf '%s\n' "$qt_prefix" "${qt_options[@]}" > "$work/options"
    fi
    echo "   compiling (log: $work/make.log)"
    if [ "$qt_major" = 5 ]; then
        make -C "$work/build" -j "$jobs" > "$work/make.log" 2>&1 || fail_log "compiling Qt" "$work/make.log"
        make -C "$work/build" install > "$work/install.log" 2>&1 || fail_log "installing Qt" "$work/install.log"
    else
        cmake --build "$work/build" -j "$jobs" > "$work/make.log" 2>&1 || fail_log "compiling Qt" "$work/make.log"
        cmake --install "$work/build" > "$work/install.log" 2>&1 || fail_log "installing Qt" "$work/install.log"
    fi
    copy_qt_licences "$src"
    touch "$qt_prefix/.complete"
    rm -rf "$work"
}

# Licence texts travel with the DLLs: Qt's own, and the notices of the
# third-party code compiled into it.
copy_qt_licences() {
    local src=$1
    mkdir -p "$qt_prefix/licenses"
    if [ -d "$src/LICENSES" ]; then
        cp "$src"/LICENSES/*GPL* "$qt_prefix/licenses/"
    else
        cp "$src"/LICENSE.LGPL3 "$src"/LICENSE.GPL3 "$src"/LICENSE.GPL2 "$qt_prefix/licenses/"
    fi
    python3 "$top/scripts/release/qt-notices.py" "$src" "$qt_prefix/licenses/third-party.txt" ||
        fail "writing the notices of Qt's third-party code failed"
}

# A Qt cached before the third-party notices were kept gets them from a
# fresh copy of the same source.
add_missing_qt_notices() {
    [ -f "$qt_prefix/licenses/third-party.txt" ] && return
    local fetched=$cache/notices-$qt_version src
    rm -rf "$fetched"
    mkdir -p "$fetched"
    echo "   fetching Debian's $qt_source source for the notices of Qt's third-party code"
    fetch_qt_source "$fetched"
    src=$(qt_source_in "$fetched")
    [ -n "$src" ] || fail "Debian's $qt_source source is not version $qt_version: $(ls "$fetched")"
    copy_qt_licences "$src"
    rm -rf "$fetched"
}

build_qt
add_missing_qt_notices
[ "$stage" = qt ] && exit 0

echo "== our programs for Windows"
build=$out/build
# A build for another Qt (the other line, or this one configured otherwise)
# is not reconfigured in place: CMake keeps the Qt it found first.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "Qt${qt_major}_DIR:PATH=$qt_prefix/lib/cmake/Qt$qt_major" "$build/CMakeCache.txt"; then
    rm -rf "$build"
fi
# The windows preset, on the Qt just cached and in the build folder asked for.
(cd "$top" && cmake --preset windows -B "$build" --no-warn-unused-cli \
    -DCMAKE_PREFIX_PATH="$qt_prefix" -DDISCOVERY_QT_MAJOR="$qt_major" "${host_options[@]}" > /dev/null)
cmake --build "$build" -j "$jobs"

echo "== the zip"
version=$(sed -n 's/^project(DeviceDiscovery VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
name=talvorn-discovery-$version-windows-x64
stage_dir=$out/$name
rm -rf "$stage_dir" "$out/$name.zip"
mkdir -p "$stage_dir/platforms" "$stage_dir/styles" "$stage_dir/licenses/qt" \
    "$stage_dir/licenses/mingw-w64"
cp "$build/src/talvorn-discovery.exe" "$build/src/talvorn-discovery-cli.exe" "$stage_dir/"
for lib in Core Gui Widgets Network PrintSupport; do
    cp "$qt_prefix/bin/Qt$qt_major$lib.dll" "$stage_dir/"
done
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$stage_dir/platforms/"
# The report's Print reaches the system's printers through this plug-in.
if [ -f "$qt_prefix/plugins/printsupport/windowsprintersupport.dll" ]; then
    mkdir -p "$stage_dir/printsupport"
    cp "$qt_prefix/plugins/printsupport/windowsprintersupport.dll" "$stage_dir/printsupport/"
fi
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
sed -e "s/@QT_VERSION@/$qt_version/" -e "s/@QT_SOURCE@/$qt_source/" -e "s/@VERSION@/$version/" \
    -e 's/$/\r/' "$top/docs/windows-readme.txt" > "$stage_dir/README.txt"
(cd "$out" && zip -qr9 "$name.zip" "$name")
# Only the zip's copy is portable: the settings file beside the program says
# so, and the installer, made from the same folder, leaves it out.
portable=$out/portable/$name
rm -rf "$out/portable"
mkdir -p "$portable"
printf '; TALVORN Discovery keeps its settings here; delete this file to keep them in the registry.\r\n' \
    > "$portable/talvorn-discovery.ini"
(cd "$out/portable" && zip -q9 "../$name.zip" "$name/talvorn-discovery.ini")
echo "$out/$name.zip: $(du -k "$out/$name.zip" | cut -f1) KiB"

echo "== the installer"
setup=talvorn-discovery-$version-windows-x64-setup.exe
# The installer records what it installs, and its uninstaller removes that
# and no more: both lists are made from the same folder as the zip.
"$top/packaging/windows/make-installer.sh" "$stage_dir" "$version" "$out/$setup" > "$out/makensis.log" 2>&1 ||
    fail_log "making the installer" "$out/makensis.log"
echo "$out/$setup: $(du -k "$out/$setup" | cut -f1) KiB"
