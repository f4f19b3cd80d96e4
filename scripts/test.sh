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
# VELLICOR_JOBS (all cores: the builds' jobs, and the tests run side by side); VELLICOR_SANITIZE=0
# leaves the sanitizer pass out (a quick local run).
# A run with ctest arguments builds only the test programs of the tests it picks (everything when
# one of them was never built) and leaves the package check and the sanitizer pass out, unless
# VELLICOR_SANITIZE=1 asks for the latter.
source scripts/build-config.sh
build_dir=$vellicor_build_dir
sanitize_dir=${VELLICOR_SANITIZE_BUILD_DIR:-build-sanitize}
jobs=${VELLICOR_JOBS:-$(nproc)}
chosen_tests=$(($# > 0))
sanitize=${VELLICOR_SANITIZE:-$((1 - chosen_tests))}

# The programs of the tests that the ctest arguments pick, one a line; fails when they are not
# known: no test matches (its test program may never have been built) or one is a placeholder of
# a test program not built yet.
picked_test_programs() {
    local dir=$1
    shift
    local build command commands programs=()
    build=$(realpath "$dir")
    commands=$(ctest --test-dir "$dir" -N -V "$@" |
        sed -n 's/^[0-9]*: Test command: \([^ ]*\).*/\1/p') || return 1
    [ -n "$commands" ] || return 1
    while read -r command; do
        case $command in
        "$build"/*) programs+=("$(basename "$command")") ;;
        /*) ;; # a system program (cmake, for the layer probes) builds what it needs itself
        *) return 1 ;;
        esac
    done <<<"$commands"
    [ ${#programs[@]} -eq 0 ] || printf '%s\n' "${programs[@]}" | sort -u
}

./scripts/check-format.sh

# Server tests fail instead of skipping when their private Firebird server cannot be had.
export VELLICOR_REQUIRE_SERVER=1

vellicor_configure "$build_dir"
if [ "$chosen_tests" = 1 ] && picked=$(picked_test_programs "$build_dir" "$@"); then
    if [ -n "$picked" ]; then
        mapfile -t targets <<<"$picked"
        echo "Building the picked tests' programs: ${targets[*]}" >&2
        cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
    fi
else
    cmake --build "$build_dir" -j "$jobs"
fi
# The tests run side by side (those that must run alone are marked RUN_SERIAL or share a lock).
ctest --test-dir "$build_dir" --output-on-failure --timeout 600 -j "$jobs" "$@"
if [ "$chosen_tests" = 0 ]; then
    ./scripts/check-package.sh "$build_dir"
fi

if [ "$sanitize" != 0 ]; then
    echo "== the tests again, built with the address and undefined-behaviour sanitizers" >&2
    vellicor_configure "$sanitize_dir" -DVELLICOR_SANITIZE=address,undefined
    cmake --build "$sanitize_dir" -j "$jobs"
    source scripts/sanitizer/options.sh
    ctest --test-dir "$sanitize_dir" --output-on-failure --timeout 1200 -j "$jobs" "$@"
fi
# ---- end of the CI block --------------------------------------------------------------------------

# ---- The README's commands as printed, on a fresh demo/ (a few seconds after the build) ----------
if [ "$chosen_tests" = 0 ]; then
    ./scripts/check-readme.sh
fi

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
