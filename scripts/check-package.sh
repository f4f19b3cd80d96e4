#!/usr/bin/env bash
# Makes the Debian package from a build folder (default: build) and checks it: unpacked into a
# scratch root it holds the programs, their links, the icons, the schema and a valid desktop entry,
# and the unpacked converter answers --help. The .deb is left in <build>/package.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath "${1:-build}")
out=$build_dir/package
rm -rf "$out"
cpack --config "$build_dir/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/vellicor_*.deb)
echo "check-package: $deb" >&2
dpkg-deb --field "$deb" Package Version Depends >&2

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for file in usr/lib/vellicor/Vellicor usr/lib/vellicor/vellicor-convert \
    usr/lib/vellicor/vellicor-shopgen usr/lib/vellicor/Res/Orvo.ico \
    usr/bin/vellicor usr/bin/vellicor-convert usr/bin/vellicor-shopgen \
    usr/share/vellicor/schema/pos_schema.sql usr/share/vellicor/styles/golden-graphite.qss \
    usr/share/applications/vellicor.desktop usr/share/icons/hicolor/256x256/apps/vellicor.png; do
    if [ ! -e "$root/$file" ]; then
        echo "check-package: /$file is missing from the package" >&2
        exit 1
    fi
done
desktop-file-validate "$root/usr/share/applications/vellicor.desktop"
help=$("$root/usr/bin/vellicor-convert" --help)
if ! grep -q -- '--backup-done' <<<"$help"; then
    echo "check-package: the unpacked converter's --help does not describe its options:" >&2
    echo "$help" >&2
    exit 1
fi
echo "check-package: installs and runs" >&2
