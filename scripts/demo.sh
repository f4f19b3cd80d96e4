#!/usr/bin/env bash
# The demo: installs what is missing, builds, and makes a sample shop database (embedded Firebird
# engine) with a registry that names it the suite's current database, all in demo/ of this
# checkout. With a display it starts Vellicor on it; without one it shows the conversion
# headless. Every run starts from a fresh sample.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
source scripts/build-config.sh
vellicor_install_packages

# The build the tests use too; the programs and what the package holds beside them, so that the
# package can be made next.
build_dir=$vellicor_build_dir
vellicor_configure "$build_dir"
cmake --build "$build_dir" --target vellicor-installed

demo=$root/demo
rm -rf "$demo"
mkdir -p "$demo/registry"
# The embedded engine needs a lock folder of its own for an ordinary user.
if [ "$(id -u)" -ne 0 ] && [ -z "${FIREBIRD_LOCK:-}" ]; then
    export FIREBIRD_LOCK=$demo/firebird-lock
    mkdir -p "$FIREBIRD_LOCK"
fi

"$build_dir/tools/shopgen/vellicor-shopgen" "$demo/shop.fdb"

# The settings: the demo folder is writable, so the settings store works in its local-machine
# hive there. Backslashes and quotes are the .reg format's only escapes.
reg_text() { printf '%s' "$1" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g'; }
shop=$(reg_text "$demo/shop.fdb")
cat > "$demo/registry/HKEY_LOCAL_MACHINE.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvane\\Orvo\\Database]
"DefaultDatabase"="DEMO"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvane\\Orvo\\Database\\List\\DEMO]
"ServerPath"="$shop"
"LocalPath"="$shop"
REG
export VELLICOR_REGISTRY_DIR=$demo/registry

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$build_dir/src/app/Vellicor"
fi

convert=$build_dir/src/convert/vellicor-convert
show() {
    echo
    echo "\$ vellicor-convert $*"
    "$convert" "$@"
}
echo
echo "No display: the conversion of the sample shop without a screen."
echo "Settings: VELLICOR_REGISTRY_DIR=demo/registry; database: demo/shop.fdb"
show --list
show --dry-run --verbose
show --backup-done
echo
echo "demo/shop.fdb is converted. Run scripts/demo.sh again for a fresh sample."
