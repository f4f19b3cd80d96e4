#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
# Extra arguments go to ctest (for example: -R Sti or -L data).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
vellicor_install_packages

build_dir=${VELLICOR_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${VELLICOR_BUILD_TYPE:-RelWithDebInfo}
cmake --build "$build_dir"
ctest --test-dir "$build_dir" --output-on-failure --timeout 600 "$@"
