#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: the format check, the
# build with warnings as errors and its tests, the Debian package, the tests again in a build with
# the address and undefined-behaviour sanitizers, then the Windows build's tests under Wine.
# Extra arguments go to ctest (for example: -R Sti or -L data); they pick Linux tests only.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
vellicor_install_packages

# ---- Checks and builds of the CI (owned by the build set-up; other blocks go below it) ----------
# VELLICOR_BUILD_DIR (build), VELLICOR_SANITIZE_BUILD_DIR (build-sanitize), VELLICOR_BUILD_TYPE,
# VELLICOR_JOBS (all cores); VELLICOR_SANITIZE=0 leaves the sanitizer pass out (a quick local run).
build_dir=${VELLICOR_BUILD_DIR:-build}
sanitize_dir=${VELLICOR_SANITIZE_BUILD_DIR:-build-sanitize}
build_type=${VELLICOR_BUILD_TYPE:-RelWithDebInfo}
jobs=${VELLICOR_JOBS:-$(nproc)}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

./scripts/check-format.sh

# Server tests fail instead of skipping when their private Firebird server cannot be had.
export VELLICOR_REQUIRE_SERVER=1

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DVELLICOR_WERROR=ON \
    "${launcher[@]}"
cmake --build "$build_dir" -j "$jobs"
ctest --test-dir "$build_dir" --output-on-failure --timeout 600 "$@"
./scripts/check-package.sh "$build_dir"

if [ "${VELLICOR_SANITIZE:-1}" != 0 ]; then
    echo "== the tests again, built with the address and undefined-behaviour sanitizers" >&2
    cmake -S . -B "$sanitize_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DVELLICOR_WERROR=ON \
        -DVELLICOR_SANITIZE=address,undefined "${launcher[@]}"
    cmake --build "$sanitize_dir" -j "$jobs"
    source scripts/sanitizer/options.sh
    ctest --test-dir "$sanitize_dir" --output-on-failure --timeout 1200 "$@"
fi
# ---- end of the CI block --------------------------------------------------------------------------

# --- Windows build ------------------------------------------------------------------------------
# The shops run Windows, so every full run also builds the core for Windows and runs its tests
# under Wine. VELLICOR_SKIP_WINDOWS=1 leaves it out of a quick local run; CI never sets it (and a
# run with ctest arguments picks Linux tests, so it leaves the Windows part out as well).
if [ "${VELLICOR_SKIP_WINDOWS:-0}" = 1 ] || [ $# -gt 0 ]; then
    echo "Windows build skipped (VELLICOR_SKIP_WINDOWS=1 or ctest arguments given)." >&2
else
    windows_start=$SECONDS
    ./scripts/test-windows.sh
    echo "Windows build and tests: $((SECONDS - windows_start)) s." >&2
fi
