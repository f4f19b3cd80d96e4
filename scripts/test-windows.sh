#!/usr/bin/env bash
# Builds the program for 64-bit Windows with MinGW-w64 (the core and the Win32 front end, no Qt) and
# runs its Windows test programs under Wine, the window tests on an X display of their own (Xvfb)
# unless DISPLAY names one. Installs the cross compiler, Wine and Xvfb when missing. Extra
# arguments go to ctest.
# Build folder: build-windows (VELLICOR_WINDOWS_BUILD_DIR); the Wine prefix is kept inside it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
vellicor_install_packages VELLICOR_WINDOWS_PACKAGES

build_dir=$(realpath -m "${VELLICOR_WINDOWS_BUILD_DIR:-build-windows}")
build_type=${VELLICOR_BUILD_TYPE:-RelWithDebInfo}
toolchain=$PWD/cmake/mingw-w64.cmake
gtest_prefix=$build_dir/googletest-install

# GoogleTest from the system's sources, built with the cross compiler once.
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$build_dir/googletest" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE="$build_type" \
        -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
    cmake --build "$build_dir/googletest" -j2
    cmake --install "$build_dir/googletest"
fi

cmake -S . -B "$build_dir/vellicor" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE="$build_type" \
    -DVELLICOR_WINDOWS_PREFIX="$gtest_prefix" -DVELLICOR_BUILD_GUI=OFF
cmake --build "$build_dir/vellicor" -j2

# A private Wine prefix, and one wine server kept up for the whole run: without it every test
# program pays seconds of start-up.
export WINEPREFIX=$build_dir/wineprefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
xvfb_pid=
stop_all() {
    "$wineserver" -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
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
"$wineserver" -p
"$wine" wineboot --init >/dev/null 2>&1 || true

ctest --test-dir "$build_dir/vellicor" --output-on-failure --timeout 600 "$@"
