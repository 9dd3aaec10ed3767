#!/usr/bin/env bash
# Builds the Debian package and checks it:
#   scripts/release/build-package.sh      -> build-package/talvorn-discovery_<version>_<arch>.deb
# A Release build with Debian's compiler and linker flags in a folder of its
# own, CPack's DEB generator (dependencies from dpkg-shlibdeps), then: the
# files the package must hold and nothing else, its version against
# packaging/changelog, the desktop entry, the AppStream metainfo, the manual
# pages, the systemd unit (systemd-analyze verify, and the commands it runs
# are the package's own), both programs started from
# the unpacked package, and lintian, which fails the script on any error or
# warning.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${PACKAGE_BUILD:-$top/build-package}
jobs=$(nproc)
"$top/scripts/dev/install-deps.sh" package

fail() {
    echo "build-package.sh: $*" >&2
    exit 1
}

echo "== Release build in $build"
# dpkg-buildflags maps the source folder to "." in debug paths from the
# current folder, and gives the hardening flags, all of them, bindnow too.
cd "$top"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON > /dev/null
# What the package holds, not the fleet or the benchmarks.
cmake --build "$build" -j "$jobs" --target talvorn-discovery talvorn-discovery-cli install-docs

echo "== cpack -G DEB"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB > "$build/cpack.log") || { cat "$build/cpack.log"; fail "cpack failed"; }
debs=("$build"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $build, found: ${debs[*]}"
deb=${debs[0]}
echo "$deb"
dpkg-deb -f "$deb"
dpkg-deb -c "$deb"

package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
logged=$(dpkg-parsechangelog -l "$top/packaging/changelog" -S Version)
[ "$version" = "$logged" ] ||
    fail "the package is version $version but packaging/changelog's last entry is $logged; add an entry"
[ "$(basename "$deb")" = "${package}_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "unexpected file name $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
for need in fonts-liberation2 'libqt[0-9]+core' libc6; do
    grep -Eq "(^|, )$need" <<< "$depends" || fail "Depends lacks $need: $depends"
done

echo "== files"
expected=(
    ./usr/bin/talvorn-discovery
    ./usr/bin/talvorn-discovery-cli
    ./usr/share/applications/org.talvorn.discovery.desktop
    ./usr/share/metainfo/org.talvorn.discovery.metainfo.xml
    ./usr/share/icons/hicolor/64x64/apps/talvorn-discovery.png
    ./usr/share/man/man1/talvorn-discovery.1.gz
    ./usr/share/man/man1/talvorn-discovery-cli.1.gz
    ./usr/share/doc/talvorn-discovery/copyright
    ./usr/share/doc/talvorn-discovery/changelog.gz
    ./usr/share/doc/talvorn-discovery/examples/talvorn-discovery.rules.yml
    ./lib/systemd/system/talvorn-discovery-watch@.service
    ./usr/libexec/talvorn-discovery/metrics-link
)
# Regular files only: a missing one, or one that does not belong (a test,
# a benchmark, the simulated fleet), fails the check.
actual=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { print $6 }' | sort)
unexpected=$(comm -13 <(printf '%s\n' "${expected[@]}" | sort) - <<< "$actual")
missing=$(comm -23 <(printf '%s\n' "${expected[@]}" | sort) - <<< "$actual")
[ -z "$missing" ] || fail "missing from the package: $missing"
[ -z "$unexpected" ] || fail "not meant for the package: $unexpected"
echo "the ${#expected[@]} expected files, and no others"

# The unpacked package and the checks' messages, in a folder of this run's own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root"

echo "== desktop entry, AppStream metainfo, manual pages"
desktop-file-validate "$root"/usr/share/applications/*.desktop
# validate-tree also checks that the component's desktop entry is installed.
appstreamcli validate-tree --no-net --strict "$root" > "$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "appstreamcli"; }
for page in "$root"/usr/share/man/man1/*.1.gz; do
    warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
for program in "$root"/usr/bin/*; do
    [ -f "$root/usr/share/man/man1/$(basename "$program").1.gz" ] || fail "no manual page for $program"
done

echo "== systemd unit"
# Verified where it names the unpacked program; the other commands it runs are the system's.
units=$work/units
mkdir "$units"
for unit in "$root"/lib/systemd/system/*.service; do
    sed -e "s|/usr/bin/|$root/usr/bin/|" -e "s|/usr/libexec/|$root/usr/libexec/|" "$unit" \
        > "$units/$(basename "$unit")"
done
systemd-analyze verify --man=no "$units"/*.service > "$work/units.log" 2>&1 ||
    { cat "$work/units.log"; fail "systemd-analyze verify"; }
[ ! -s "$work/units.log" ] || { cat "$work/units.log"; fail "systemd-analyze verify has warnings"; }
echo "$(ls "$units" | wc -l) unit(s) verified"
"$top/tests/release/package_unit_test.sh" "$deb" || fail "the unit runs what the package does not hold"

echo "== the unpacked programs"
shown=$("$root/usr/bin/talvorn-discovery-cli" --version)
[ "$shown" = "talvorn-discovery-cli $version" ] || fail "--version says \"$shown\", the package $version"
"$root/usr/bin/talvorn-discovery-cli" --help > /dev/null || fail "talvorn-discovery-cli --help failed"
# The window starts and stays up, offscreen, in a network namespace of its own
# that holds only a loopback, so it cannot reach a real network.
isolate=(unshare --net)
[ "$(id -u)" -eq 0 ] || isolate=(unshare --net --map-root-user)
if "${isolate[@]}" true 2> /dev/null; then
    status=0
    "${isolate[@]}" env QT_QPA_PLATFORM=offscreen timeout 3 "$root/usr/bin/talvorn-discovery" \
        2> "$work/window.err" || status=$?
    # timeout's 124: still running when it was ended.
    [ $status -eq 124 ] || { cat "$work/window.err"; fail "the window ended with status $status"; }
    echo "the window ran for 3 s"
else
    echo "the window was not started: no network namespace can be made here"
fi

echo "== lintian"
lintian --display-info --pedantic --fail-on error,warning "$deb"
echo "lintian: no errors, no warnings"
