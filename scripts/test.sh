#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: the Linux build's
# tests, then the Windows build's under Wine.
# Extra arguments go to ctest (for example: -R Sti or -L data); they apply to the Linux tests only.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
vellicor_install_packages

build_dir=${VELLICOR_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${VELLICOR_BUILD_TYPE:-RelWithDebInfo}
cmake --build "$build_dir"
ctest --test-dir "$build_dir" --output-on-failure --timeout 600 "$@"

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
