#!/usr/bin/env bash
# Makes the Debian package from a build folder (default: build) and checks it as a packager and an
# ordinary user meet it: lintian finds no error; installed with dpkg -i, the programs answer
# --help and --version and a user who is not root makes a sample shop and converts it; removed,
# nothing of the package is left but its settings folder, and purged, nothing at all. Installing
# needs root (as in CI). The packages (vellicor and vellicor-dbg) are left in <build>/package.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath "${1:-build}")
out=$build_dir/package
say() { echo "check-package: $*" >&2; }
fail() {
    say "$*"
    exit 1
}
[ "$(id -u)" -eq 0 ] || fail "installing the package needs root"

# What the package holds beside the programs is built with them; cpack itself builds nothing.
cmake --build "$build_dir" --target vellicor-installed >/dev/null
rm -rf "$out"
cpack --config "$build_dir/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/vellicor_*.deb)
dbg=$(ls "$out"/vellicor-dbg_*.deb)
say "$deb $dbg"
dpkg-deb --field "$deb" Package Version Maintainer Depends >&2

# ---- lintian: errors fail; the warnings accepted are listed with their reasons -----------------
# initial-upload-closes-no-bugs: the packages are not uploaded to Debian, so there is no bug
#   asking for them that the first changelog entry could close.
accepted=initial-upload-closes-no-bugs
lintian --fail-on error --display-level '>=warning' --tag-display-limit 0 \
    --suppress-tags "$accepted" "$deb" "$dbg" >&2 || fail "lintian reports errors"
# The programs carry the distribution's hardening: no hardening tag at any level.
hardening=$(lintian --display-level '>=pedantic' --tag-display-limit 0 "$deb" | grep hardening-) &&
    fail "lintian's hardening tags: $hardening"

# ---- the contents ----------------------------------------------------------------------------
work=$(mktemp -d)
chmod 711 "$work" # the user's home is in it
installed=0
cleanup() {
    if [ "$installed" = 1 ]; then
        dpkg --purge vellicor-dbg vellicor >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
for package in "$deb" "$dbg"; do dpkg-deb -c "$package"; done | awk '{ print substr($6, 2) }' | sed 's:/$::' | grep . >"$work/paths"
for file in /usr/lib/vellicor/Vellicor /usr/lib/vellicor/vellicor-convert \
    /usr/lib/vellicor/vellicor-shopgen /usr/lib/vellicor/Res/Orvo.ico \
    /usr/lib/vellicor/vellicor-installed \
    /usr/bin/vellicor /usr/bin/vellicor-convert /usr/bin/vellicor-shopgen \
    /usr/share/vellicor/schema/pos_schema.sql /usr/share/vellicor/styles/golden-graphite.qss \
    /usr/share/applications/vellicor.desktop /usr/share/icons/hicolor/256x256/apps/vellicor.png \
    /usr/share/man/man1/vellicor.1.gz /usr/share/man/man1/vellicor-convert.1.gz \
    /usr/share/man/man1/vellicor-shopgen.1.gz /usr/share/doc/vellicor/copyright \
    /usr/share/doc/vellicor/changelog.Debian.gz /usr/share/doc/vellicor/README.md \
    /usr/share/doc/vellicor/examples/HKEY_LOCAL_MACHINE.reg; do
    grep -qx -- "$file" "$work/paths" || fail "$file is missing from the package"
done
dpkg-deb -x "$deb" "$work/unpacked"
desktop-file-validate "$work/unpacked/usr/share/applications/vellicor.desktop"
# Each manual page has its synopsis, environment and examples, and names its files.
for page in "$work"/unpacked/usr/share/man/man1/*.1.gz; do
    sections=$(zcat "$page" | sed -n 's/^\.SH "*\([A-Z ]*\)"*$/\1/p' | tr '\n' ,)
    for section in SYNOPSIS ENVIRONMENT EXAMPLES; do
        [[ ,$sections, == *,$section,* ]] || fail "$(basename "$page") has no $section: $sections"
    done
done
zcat "$work/unpacked/usr/share/man/man1/vellicor-convert.1.gz" | grep -q VELLICOR_LOCK_TIMEOUT ||
    fail "the converter's manual page does not list its environment"

# ---- installed, run by a user who is not root ------------------------------------------------
# What exists before the installation, so that what is left afterwards can be told from it.
existing() {
    local path
    while read -r path; do
        if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
    done
}
printf '%s\n' /etc/vellicor | cat - "$work/paths" | existing | sort >"$work/before"

dpkg -i "$deb" "$dbg" >/dev/null
installed=1
[ -d /etc/vellicor/registry ] || fail "the installation did not make /etc/vellicor/registry"

user=nobody
home=$work/home
mkdir -p "$home"
chown "$user" "$home"
# A user's session: its own home, nothing of this shell's settings.
as_user() {
    runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$@"
}

for program in vellicor vellicor-convert vellicor-shopgen; do
    version=$(as_user "$program" --version) || fail "$program --version failed"
    [[ $version == "$program "* ]] || fail "$program --version says: $version"
    as_user "$program" --help >"$work/help" || fail "$program --help failed"
    grep -q "^usage: $program " "$work/help" || fail "$program --help says: $(cat "$work/help")"
done
as_user vellicor-shopgen "$home/shop.fdb" >&2 || fail "the installed shopgen failed"
as_user vellicor-convert --location "$home/shop.fdb" --backup-done >"$work/converted" ||
    fail "the installed converter failed: $(cat "$work/converted")"
# The example settings, copied into a settings folder of the user's, as the README tells.
as_user mkdir -p "$home/settings"
as_user cp /usr/share/doc/vellicor/examples/HKEY_LOCAL_MACHINE.reg "$home/settings/"
as_user VELLICOR_REGISTRY_DIR="$home/settings" vellicor-convert --list \
    >"$work/listed" || fail "the example settings cannot be read: $(cat "$work/listed")"
grep -q SHOP2 "$work/listed" || fail "the example settings list: $(cat "$work/listed")"
say "a user converted a sample shop: $(grep -c . "$work/converted") lines of output"

# ---- removed, then purged --------------------------------------------------------------------
# Whatever was not there before the installation is gone after the removal (the settings folder
# stays, as configuration does) and after the purge (the settings folder too).
left_over() {
    printf '%s\n' /etc/vellicor | cat - "$work/paths" | existing | sort |
        comm -13 "$work/before" - | grep -v -x -e "${1:-}" || true
}
dpkg -r vellicor-dbg vellicor >/dev/null
left=$(left_over /etc/vellicor)
[ -z "$left" ] || fail "left after the removal: $left"
dpkg --purge vellicor >/dev/null
installed=0
left=$(left_over)
[ -z "$left" ] || fail "left after the purge: $left"
[ ! -e /var/log/vellicor ] || fail "the purge left /var/log/vellicor"

# Settings an administrator kept before the installation outlive a purge: the package takes
# away only what it made.
if [ ! -e /etc/vellicor ]; then
    mkdir -p /etc/vellicor/registry
    echo kept >/etc/vellicor/registry/HKEY_LOCAL_MACHINE.reg
    dpkg -i "$deb" >/dev/null
    installed=1
    dpkg --purge vellicor >/dev/null
    installed=0
    [ "$(cat /etc/vellicor/registry/HKEY_LOCAL_MACHINE.reg 2>/dev/null)" = kept ] ||
        fail "the purge removed settings that were there before the installation"
    rm -rf /etc/vellicor
fi
say "lintian-clean with the distribution's hardening; installs, runs for a user, removes, and" \
    "purges what it made"
