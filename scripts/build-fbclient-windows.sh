#!/usr/bin/env bash
# Builds Firebird's Windows client library (fbclient.dll) with MinGW-w64 from Debian's source
# package of the Firebird version this machine's Linux client is, for 64-bit Windows (the tests
# under Wine) and 32-bit Windows (the 32-bit variant): the native helpers the cross build needs
# (cloop, btyacc, gpre on the two embedded-SQL files of the client), then Firebird's own CMake
# files in their cross-compile mode with the few changes MinGW needs (scripts/fbclient-windows/).
# The library is linked -static against Firebird's .def, so it needs no MinGW runtime DLLs and
# exports only the client API.
#
# Usage: build-fbclient-windows.sh [work folder]   (default: build-windows/fbclient)
# Prints the folder that holds x86_64/fbclient.dll and i686/fbclient.dll. That folder is a cache
# outside the work folder, named by the source version and a hash of this script and its patches
# (${XDG_CACHE_HOME:-~/.cache}/vellicor/fbclient-<version>-<hash>/): a second run finds it and
# builds nothing. VELLICOR_JOBS: parallel jobs (default: the machine's cores).
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD/scripts
patches=$here/fbclient-windows

work=$(realpath -m "${1:-build-windows/fbclient}")
jobs=${VELLICOR_JOBS:-$(nproc)}
arches=(x86_64 i686)

version=$(dpkg-query -W -f='${source:Version}' libfbclient2)
hash=$(cat "$0" "$patches"/* | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vellicor/fbclient-$version-$hash
done_all=1
for arch in "${arches[@]}"; do [ -f "$cache/$arch/fbclient.dll" ] || done_all=0; done
if [ "$done_all" = 1 ]; then
    echo "$cache"
    exit 0
fi

step_start=$SECONDS
step() { # to standard error: standard output carries only the result's folder
    echo "== Windows client library: $1 ($((SECONDS - step_start)) s)" >&2
    step_start=$SECONDS
}

# ---- The source: Debian's package of the installed version, and libtommath's (the repack
# leaves out the bundled copy) -------------------------------------------------------------------
# Source packages need a deb-src entry: the system's own package sources again as source entries,
# in a file of our own beside the system's, which stay as they are.
ensure_source_entry() {
    apt-get source --print-uris -q "firebird3.0=$version" >/dev/null 2>&1 && return 0
    local sudo=() file
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    {
        echo "# Source entries for Vellicor's scripts/build-fbclient-windows.sh, made from the"
        echo "# system's own package sources."
        echo
        for file in /etc/apt/sources.list.d/*.sources; do
            if [ -f "$file" ] && [ "$file" != /etc/apt/sources.list.d/vellicor-deb-src.sources ]; then
                awk 'BEGIN { RS = ""; ORS = "\n\n" }
                     /(^|\n)Types: *deb *(\n|$)/ { sub(/Types: *deb */, "Types: deb-src"); print }' "$file"
            fi
        done
    } | "${sudo[@]}" tee /etc/apt/sources.list.d/vellicor-deb-src.sources >/dev/null
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        if [ -f "$file" ] && [ "$file" != /etc/apt/sources.list.d/vellicor-deb-src.list ]; then
            sed -n 's/^deb /deb-src /p' "$file"
        fi
    done | "${sudo[@]}" tee /etc/apt/sources.list.d/vellicor-deb-src.list >/dev/null
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -q >&2
}

fetch_source() {
    rm -rf "$work" && mkdir -p "$work/download"
    (cd "$work/download" &&
        apt-get source -q --download-only "firebird3.0=$version" libtommath >&2)
    # Debian's patches apply, except the one that has the server signal its guard process: it
    # puts POSIX-only code into the network layer the client shares.
    dpkg-source -x --skip-patches "$work"/download/firebird3.0_*.dsc "$work/src" >&2
    local patch
    while read -r patch; do
        case $patch in '' | '#'* | out/fbserver-startup.patch) continue ;; esac
        patch -d "$work/src" -p1 -s <"$work/src/debian/patches/$patch"
    done <"$work/src/debian/patches/series"
    dpkg-source -x "$work"/download/libtommath_*.dsc "$work/libtommath" >&2
    mkdir -p "$work/src/extern/libtommath"
    cp "$work"/libtommath/*.c "$work"/libtommath/*.h "$work/src/extern/libtommath/"
    "$patches/patch-source.sh" "$work/src"
}

# ---- Native helpers and what they generate into the native folder, where Firebird's cross mode
# looks for them -----------------------------------------------------------------------------------
build_native() {
    local src=$work/src native=$work/native
    mkdir -p "$native/src/include/gen" "$native/src/dsql" "$native/src/yvalve"
    g++ -O1 -w -o "$native/cloop" "$src"/extern/cloop/src/cloop/*.cpp
    gcc -O1 -w -o "$native/btyacc" "$src"/extern/btyacc/{closure,error,lalr,lr0,main,mkpar,mstring,output,reader,readskel,skeleton,symtab,verbose,warshall}.c
    "$native/cloop" "$src/src/include/firebird/FirebirdInterface.idl" c++ \
        "$src/src/include/firebird/IdlFbInterfaces.h" IDL_FB_INTERFACES_H Firebird I
    (cd "$native/src" &&
        sed -n '/%type .*/p' "$src/src/dsql/parse.y" >types.y &&
        sed 's/%type .*//' "$src/src/dsql/parse.y" >y.y &&
        "$native/btyacc" -l -d -S "$src/src/dsql/btyacc_fb.ske" y.y >&2 &&
        cp y_tab.h include/gen/parse.h && cp y_tab.c dsql/parse.cpp)
    # gpre reads the system tables' metadata from a database: an empty one made by the embedded
    # engine, with a lock folder of its own.
    local gen=$native/src/yvalve
    export FIREBIRD_LOCK=$native/lock
    mkdir -p "$FIREBIRD_LOCK"
    echo "create database '$gen/yachts.lnk';" | isql-fb -q
    local f
    for f in array blob; do
        gpre -n -m -b "$gen/" "$src/src/yvalve/$f.epp" "$gen/$f.epp.master.cpp" >&2
    done
    unset FIREBIRD_LOCK
}

# ---- The cross build --------------------------------------------------------------------------
build_arch() {
    local arch=$1 triple=$1-w64-mingw32 out=$work/$1
    local compat=$out/compat toolchain=$PWD/cmake/mingw-w64.cmake
    [ "$arch" = x86_64 ] || toolchain=$PWD/cmake/mingw-w64-$arch.cmake
    mkdir -p "$compat/include" "$compat/lib"
    # The sources name a few headers and libraries in mixed case, as on Windows' own file system.
    local name
    for name in $(grep -rhoE '^#include <[A-Z][A-Za-z0-9_]*\.h>' "$work/src/src" | sed 's/.*<\(.*\)\.h>/\1/' | sort -u); do
        [ -f "/usr/$triple/include/${name,,}.h" ] && echo "#include <${name,,}.h>" >"$compat/include/$name.h"
    done
    ln -sf "/usr/$triple/lib/libws2_32.a" "$compat/lib/libWs2_32.a"
    # ICU's headers (the library loads ICU at run time; Windows builds take them from a bundled
    # archive that the repack leaves out): the system's, which are the same for every target.
    rm -rf "$compat/include/unicode" && cp -r /usr/include/unicode "$compat/include/"
    cmake -S "$work/src" -B "$out/build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DNATIVE_BUILD_DIR="$work/native" \
        -DCMAKE_C_FLAGS="-I$compat/include -w" -DCMAKE_CXX_FLAGS="-I$compat/include -w" \
        -DCMAKE_SHARED_LINKER_FLAGS="-static -L$compat/lib $work/src/builds/win32/defs/firebird.def" \
        >&2
    cmake --build "$out/build" -j "$jobs" --target yvalve >&2
    mkdir -p "$cache.part/$arch"
    cp "$out/build/firebird/fbclient.dll" "$cache.part/$arch/"
    "$triple-strip" "$cache.part/$arch/fbclient.dll"
}

ensure_source_entry
fetch_source
step "source $version"
build_native
step "native helpers"
rm -rf "$cache.part"
for arch in "${arches[@]}"; do
    build_arch "$arch"
    step "$arch"
done
rm -rf "$cache" && mv "$cache.part" "$cache"
echo "$cache"
