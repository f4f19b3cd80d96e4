#!/usr/bin/env bash
# Our changes to Firebird's source for a MinGW-w64 build of its Windows client, as edits of the
# unpacked source folder (the first argument). Each fails loudly when its text is not found, so a
# new source version that moved things is noticed instead of half-patched.
set -euo pipefail
src=$1

# Replaces text in a file with sed, and fails when the file did not change.
edit() {
    local file=$src/$1
    shift
    local before
    before=$(sha256sum "$file")
    sed -i "$@" "$file"
    if [ "$(sha256sum "$file")" = "$before" ]; then
        echo "patch-source.sh: nothing to change in $file for: $*" >&2
        exit 1
    fi
}

# The Windows configuration header: the repack leaves out the template CMake fills, and the
# MSVC one tells the target only by MSVC's own macros; GCC's name the same targets. <cmath> is
# there, which gives isinf (the header's own Windows isinf clashes with MinGW's).
config=src/include/gen/autoconfig.h.in
cp "$src/src/include/gen/autoconfig_msvc.h" "$src/$config"
edit "$config" -e 's/^#if defined(_M_IX86)$/#if defined(_M_IX86) || defined(__i386__)/' \
    -e 's/^#elif defined(_M_AMD64)$/#elif defined(_M_AMD64) || defined(__x86_64__)/'
edit "$config" -e 's/^#define HAVE_FLOAT_H$/#define HAVE_FLOAT_H\n#define HAVE_CMATH/'
# No wire compression: it needs zlib's Windows headers, and Vellicor does not ask for it.
edit "$config" -e 's/^#define HAVE_ZLIB_H$/#undef HAVE_ZLIB_H/'
edit src/common/classes/FpeControl.h \
    -e '/^\/\/ getting a portable isinf/{n;s/^#ifdef WIN_NT$/#if defined(WIN_NT) \&\& !defined(__MINGW32__)/}'

# MinGW's 32-bit runtime has no __control87_2: its _controlfp does the same there.
edit src/common/classes/FpeControl.h -e 's/^#ifdef AMD64$/#if defined(AMD64) || defined(__MINGW32__)/'

# Only the client library is built: the Windows tools' folder names files the repack leaves out.
edit src/CMakeLists.txt -e '/^add_subdirectory("utilities")$/d'
