#!/usr/bin/env bash
# Builds Vellicor for Windows with MinGW-w64 and tests it under Wine: the 64-bit build (the core,
# the converter and the Win32 front end, no Qt) with its tests, the window tests on an X display of
# their own (Xvfb) unless DISPLAY names one; the 32-bit variant's programs (they cannot run here: no
# 32-bit side in this Wine); the installer that carries both, and the installer's own test.
# Firebird's Windows client library, for both, is built from source once and cached
# (scripts/build-fbclient-windows.sh). The tests that need a database reach a private Firebird
# server that this script starts on the Linux side (tools/testserver) and names to them
# (VELLICOR_TEST_SERVER, VELLICOR_TEST_SERVER_FOLDER: tests/support/ServerDatabase.h); they load
# the client library named by VELLICOR_FBCLIENT.
# Installs the cross compilers, Wine, Xvfb and NSIS when missing. Extra arguments go to ctest.
# Build folders: build-windows (VELLICOR_WINDOWS_BUILD_DIR) with the 64-bit build, the 32-bit
# build, the client library's build, the installer and the Wine prefix inside it. The icon and the
# test server come from the Linux build (VELLICOR_BUILD_DIR, default build), whose targets for
# them are built when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/build-config.sh
vellicor_install_packages VELLICOR_WINDOWS_PACKAGES

build_dir=$(realpath -m "${VELLICOR_WINDOWS_BUILD_DIR:-build-windows}")
host_build_dir=$(realpath -m "${VELLICOR_BUILD_DIR:-build}")
build_type=${VELLICOR_BUILD_TYPE:-RelWithDebInfo}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Every build takes the machine's cores (VELLICOR_JOBS), as the Linux build does.
jobs=${VELLICOR_JOBS:-$(nproc)}
step_start=$SECONDS
step() { # prints how long the step before took
    echo "== Windows: $1 ($((SECONDS - step_start)) s)" >&2
    step_start=$SECONDS
}

# GoogleTest from the system's sources, built with a cross compiler once: <toolchain> <folder>.
build_googletest() {
    local prefix=$2/googletest-install
    [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
    cmake -S /usr/src/googletest -B "$2/googletest" -G Ninja "${launcher[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$1" -DCMAKE_BUILD_TYPE="$build_type" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
    cmake --build "$2/googletest" -j "$jobs"
    cmake --install "$2/googletest"
}

# The project, configured as every build folder is (vellicor_configure: warnings are errors):
# <toolchain> <folder> <build the tests: ON/OFF>.
build_vellicor() {
    vellicor_configure "$2/vellicor" -DCMAKE_TOOLCHAIN_FILE="$1" \
        -DVELLICOR_WINDOWS_PREFIX="$2/googletest-install" -DVELLICOR_BUILD_GUI=OFF \
        -DVELLICOR_BUILD_TESTS="$3"
    cmake --build "$2/vellicor" -j "$jobs"
}

# The programs an installer carries, from a build folder into <stage>, without their debugging
# information (a tenth of the size, and the installer compresses that much less): the converter
# always, the window once the build makes it. <stage> <build folder> <strip program>.
stage_programs() {
    rm -rf "$1" && mkdir -p "$1"
    cp "$2/vellicor/src/convert/vellicor-convert.exe" "$1/"
    find "$2/vellicor" -name Vellicor.exe -exec cp {} "$1/" \;
    "$3" --strip-debug "$1"/*.exe
}

fbclient_dir=$(./scripts/build-fbclient-windows.sh "$build_dir/fbclient")
step "client library"

build_googletest "$PWD/cmake/mingw-w64.cmake" "$build_dir"
build_vellicor "$PWD/cmake/mingw-w64.cmake" "$build_dir" ON
step "64-bit build"

# The 32-bit variant's programs only: its tests could never run here, and the code they test is
# the 64-bit build's, compiled for 32 bits in the libraries already.
build32_dir=$build_dir/i686
build_vellicor "$PWD/cmake/mingw-w64-i686.cmake" "$build32_dir" OFF
step "32-bit build"

icon=$host_build_dir/tools/icon/icons/Orvo.ico
test_server=$host_build_dir/tools/testserver/vellicor-test-server
if [ ! -f "$icon" ] || [ ! -x "$test_server" ]; then
    [ -f "$host_build_dir/CMakeCache.txt" ] || vellicor_configure "$host_build_dir"
    cmake --build "$host_build_dir" -j "$jobs" --target vellicor_icons vellicor-test-server
fi
installer_dir=$build_dir/installer
stage_programs "$installer_dir/x64" "$build_dir" x86_64-w64-mingw32-strip
stage_programs "$installer_dir/x86" "$build32_dir" i686-w64-mingw32-strip
installer=$installer_dir/vellicor-install.exe
makensis -V2 -WX -NOCD -DVERSION="$(sed -n 's/^project(Vellicor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" \
    -DPROGRAMS64="$installer_dir/x64" -DPROGRAMS32="$installer_dir/x86" -DICON="$icon" \
    -DSTYLES="$PWD/src/dialogs/styles" -DOUTFILE="$installer" packaging/windows/vellicor.nsi
step "installer"

# A private Wine prefix, and one wine server kept up for the whole run: without it every test
# program pays seconds of start-up.
export WINEPREFIX=$build_dir/wineprefix
export WINEDEBUG=${WINEDEBUG:--all}
# No crash debugger either: a test program that crashes ends at once, instead of waiting in
# winedbg until ctest's time-out.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
xvfb_pid=
server_pid=
stop_all() {
    "$wineserver" -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
}
trap stop_all EXIT
if [ -z "${DISPLAY:-}" ]; then
    # The first free display number from 90 on.
    n=90
    while [ -e "/tmp/.X$n-lock" ] || grep -aq "@/tmp/.X11-unix/X$n\$" /proc/net/unix; do
        n=$((n + 1))
    done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
fi
mkdir -p "$WINEPREFIX"
# One left running for this prefix (an earlier run's, a developer's) serves as well.
"$wineserver" -p 2>/dev/null || echo "Using the wine server already running for $WINEPREFIX." >&2
"$wine" wineboot --init >/dev/null 2>&1 || true
step "Wine prefix"

# The private Firebird server of the Windows tests, up until the end of this script; the client
# library they load, by its Windows path.
# Its login is this run's own (a fresh password, kept in the environment only): the programs
# take ISC_USER and ISC_PASSWORD as their connection settings, and the client library takes them
# for every connection that names no user.
export ISC_USER=${ISC_USER:-SYSDBA}
export ISC_PASSWORD=${ISC_PASSWORD:-$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')}
server_env=$build_dir/test-server.env
rm -f "$server_env"
"$test_server" >"$server_env" &
server_pid=$!
for _ in $(seq 300); do
    grep -q '^VELLICOR_TEST_SERVER_PID=' "$server_env" 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q '^VELLICOR_TEST_SERVER_PID=' "$server_env" || {
    echo "The Firebird server for the Windows tests did not start." >&2
    exit 1
}
set -a
source "$server_env"
set +a
export VELLICOR_FBCLIENT
VELLICOR_FBCLIENT=$("$wine" winepath -w "$fbclient_dir/x86_64/fbclient.dll" 2>/dev/null)
step "Firebird server $VELLICOR_TEST_SERVER"

# In parallel (VELLICOR_JOBS, default the machine's cores): the database tests mostly wait for
# the server; the window tests and the converter's on the machine's registry run one at a time.
ctest --test-dir "$build_dir/vellicor" --output-on-failure --timeout 600 -j "${VELLICOR_JOBS:-$(nproc)}" "$@"
step "tests under Wine"

[ -x "$host_build_dir/src/convert/vellicor-convert" ] && [ -x "$host_build_dir/tools/shopgen/vellicor-shopgen" ] ||
    cmake --build "$host_build_dir" -j "$jobs" --target vellicor-convert vellicor-shopgen
WINE=$wine ./tests/windows/side-by-side-test.sh "$host_build_dir/src/convert/vellicor-convert" \
    "$build_dir/vellicor/src/convert/vellicor-convert.exe" "$host_build_dir/tools/shopgen/vellicor-shopgen"
step "the Windows and the Linux converter side by side"

WINE=$wine ./tests/windows/installer-test.sh "$installer" "$build32_dir/vellicor/src/convert/vellicor-convert.exe" \
    "$fbclient_dir" "$host_build_dir/tools/shopgen/vellicor-shopgen"
step "installer test under Wine"
