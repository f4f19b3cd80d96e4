#!/usr/bin/env bash
# The Windows installer under Wine, silently as a technician runs it: it installs into the suite's
# program folder the variant that matches the Firebird client found, the installed converter
# starts, and the uninstaller leaves nothing behind (files, folders it made, Start-menu entry,
# uninstall key in either registry view) while the suite's own files stay. On a PC with a
# Firebird installation (the client library built from source where Firebird's installer puts
# it, with its registry entry), the installed converter finds that library by itself and
# converts a shop through the test run's server; uninstalling leaves the library in place.
#   WINE=<wine64> WINEPREFIX=<prefix> installer-test.sh <vellicor-install.exe> <any 32-bit program>
#       [<folder of x86_64/fbclient.dll> <Linux vellicor-shopgen>]
# The wine server of the prefix is expected to be up (scripts/test-windows.sh starts it); the
# conversion needs VELLICOR_TEST_SERVER, VELLICOR_TEST_SERVER_FOLDER, ISC_USER and ISC_PASSWORD
# as scripts/test-windows.sh sets them.
set -uo pipefail
installer=$1
program32=$2
fbclient_dir=${3:-}
shopgen=${4:-}
wine=${WINE:-wine64}
drive_c=$WINEPREFIX/drive_c
menu_entry="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vellicor.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vellicor'
suite_key='HKLM\SOFTWARE\Korvane\Orvo'
firebird_key='HKLM\SOFTWARE\Firebird Project\Firebird Server\Instances'

failures=0
fail() {
    echo "FAIL ($case_name): $*" >&2
    failures=$((failures + 1))
}
expect_file() { [ -f "$1" ] || fail "missing: $1"; }
expect_gone() { [ ! -e "$1" ] || fail "left behind: $1"; }

# The machine number of a PE file's header, as four hex digits (8664: x86-64, 014c: i386).
pe_machine() {
    local offset
    offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' '
}

reg_query() { "$wine" reg query "$1" "/reg:$2" >/dev/null 2>&1; }
reg_set() { "$wine" reg add "$1" /v "$2" /d "$3" "/reg:$4" /f >/dev/null 2>&1; }
reg_remove_everywhere() {
    local view
    for view in 32 64; do
        "$wine" reg delete 'HKLM\SOFTWARE\Korvane' /f "/reg:$view" >/dev/null 2>&1
        "$wine" reg delete 'HKLM\SOFTWARE\Firebird Project' /f "/reg:$view" >/dev/null 2>&1
        "$wine" reg delete "$uninstall_key" /f "/reg:$view" >/dev/null 2>&1
    done
}

install_silently() {
    "$wine" "$installer" /S || fail "the installer ended with $?"
}


# The uninstaller runs on as a copy of itself in the temporary folder after the first process
# returns: wait for the copy to end.
uninstall_silently() {
    "$wine" "$1\\Uninstall.exe" /S || fail "the uninstaller ended with $?"
    local waited=0
    while pgrep -f '~nsu.*\.tmp' >/dev/null && [ $waited -lt 300 ]; do
        sleep 1
        waited=$((waited + 1))
    done
}

# Installs, checks the installed files and the variant, starts the converter, uninstalls and
# checks that only what was there before is left: <install folder (Windows)> <machine> <view>.
install_start_uninstall() {
    local folder_win=$1 machine=$2 view=$3
    local folder
    install_silently
    folder=$("$wine" winepath -u "$folder_win" 2>/dev/null)
    expect_file "$folder/vellicor-convert.exe"
    expect_file "$folder/Uninstall.exe"
    expect_file "$folder/Res/Orvo.ico"
    expect_file "$folder/Styles/golden-graphite.qss"
    expect_file "$folder/Styles/golden-graphite/check.png"
    expect_file "$menu_entry"
    [ -f "$folder/vellicor-convert.exe" ] && [ "$(pe_machine "$folder/vellicor-convert.exe")" = "$machine" ] ||
        fail "the installed converter is not the variant for machine $machine"
    reg_query "$uninstall_key" "$view" || fail "no uninstall entry in the $view-bit view"

    if [ "$machine" = 8664 ]; then
        local help
        help=$("$wine" "$folder_win\\vellicor-convert.exe" --help 2>&1) ||
            fail "the installed converter's --help ended with $?"
        [[ $help == *"vellicor-convert"*"--list"* ]] || fail "unexpected help text: $help"
    fi

    uninstall_silently "$folder_win"
    expect_gone "$folder"
    expect_gone "$menu_entry"
    reg_query "$uninstall_key" 32 && fail "the uninstall entry is left in the 32-bit view"
    reg_query "$uninstall_key" 64 && fail "the uninstall entry is left in the 64-bit view"
}

reg_remove_everywhere

case_name="no suite settings, no Firebird client"
install_start_uninstall 'C:\Program Files (x86)\Korvane\Orvo\Vellicor' 8664 64
# The installer made Korvane\Orvo for its folder; the uninstaller takes them away again.
expect_gone "$drive_c/Program Files (x86)/Korvane"

case_name="suite folder in the settings, 32-bit Firebird client"
mkdir -p "$drive_c/Orvo" "$drive_c/Firebird32"
echo "the suite" >"$drive_c/Orvo/OrvoMain.exe"
cp "$program32" "$drive_c/Firebird32/fbclient.dll"
reg_set "$suite_key" ProgramFolder 'C:\Orvo\' 32
reg_set "$firebird_key" DefaultInstance 'C:\Firebird32\' 32
install_start_uninstall 'C:\Orvo\Vellicor' 014c 32
expect_file "$drive_c/Orvo/OrvoMain.exe"

case_name="64-bit Firebird client beside a 32-bit one"
mkdir -p "$drive_c/Firebird64"
cp "$(dirname "$installer")/x64/vellicor-convert.exe" "$drive_c/Firebird64/fbclient.dll"
reg_set "$firebird_key" DefaultInstance 'C:\Firebird64' 64
install_start_uninstall 'C:\Orvo\Vellicor' 8664 64

if [ -n "$fbclient_dir" ] && [ -n "$shopgen" ]; then
    case_name="a Firebird installation, a shop converted by the installed converter"
    echo "installer test: $case_name" >&2
    firebird_folder="$drive_c/Program Files/Firebird/Firebird_3_0"
    mkdir -p "$firebird_folder"
    cp "$fbclient_dir/x86_64/fbclient.dll" "$firebird_folder/"
    reg_set "$firebird_key" DefaultInstance 'C:\Program Files\Firebird\Firebird_3_0\' 64
    shop=$VELLICOR_TEST_SERVER_FOLDER/installed-shop-$$.fdb
    env -u VELLICOR_FBCLIENT "$shopgen" --sample "$shop" >/dev/null || fail "no shop made"
    install_silently
    installed='C:\Orvo\Vellicor\vellicor-convert.exe'
    [ "$(pe_machine "$drive_c/Orvo/Vellicor/vellicor-convert.exe")" = 8664 ] ||
        fail "the installed converter is not the 64-bit variant"
    # No VELLICOR_FBCLIENT: the converter looks where a shop's PC has the library.
    out=$(env -u VELLICOR_FBCLIENT "$wine" "$installed" --location "$VELLICOR_TEST_SERVER:$shop" \
        --backup-done --quiet 2>&1) || fail "the installed converter ended with $?: $out"
    [[ $out == *"Converted $VELLICOR_TEST_SERVER:$shop: committed."* ]] ||
        fail "no conversion: $out"
    again=$(env -u VELLICOR_FBCLIENT "$wine" "$installed" --location "$VELLICOR_TEST_SERVER:$shop" \
        --dry-run --quiet 2>&1)
    [[ $again == *"Left alone: $VELLICOR_TEST_SERVER:$shop"* ]] ||
        fail "the shop does not read as converted: $again"
    uninstall_silently 'C:\Orvo\Vellicor'
    expect_gone "$drive_c/Orvo/Vellicor"
    expect_file "$drive_c/Orvo/OrvoMain.exe"
    expect_file "$firebird_folder/fbclient.dll"
    reg_query "$firebird_key" 64 || fail "the Firebird instance's registry entry is gone"
    rm -f "$shop"
    rm -rf "$drive_c/Program Files/Firebird"
fi

rm -rf "$drive_c/Orvo" "$drive_c/Firebird32" "$drive_c/Firebird64"
reg_remove_everywhere

if [ $failures -gt 0 ]; then
    echo "installer test: $failures failure(s)" >&2
    exit 1
fi
echo "installer test: passed" >&2
