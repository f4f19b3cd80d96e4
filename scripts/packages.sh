# Sourced by the set-up scripts: installs the Debian packages the project needs when missing.
# Non-interactive, and it waits for another package manager's lock instead of failing.

VELLICOR_PACKAGES=(
    cmake ninja-build g++ pkg-config
    clang-format-14 git dpkg-dev desktop-file-utils file help2man lintian
    qt6-base-dev libgtest-dev libicu-dev libcli11-dev
    firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
    xvfb xdotool imagemagick fonts-liberation2 openbox x11-utils wmctrl tmux ccache
)

# Only for the Windows build (scripts/test-windows.sh): the MinGW-w64 cross compilers with POSIX
# threads (std::thread and std::mutex need them) for the 64-bit build and the 32-bit variant, the
# 64-bit Wine that runs the tests, the X server its window tests draw on, and NSIS for the
# installer. For Firebird's Windows client built from Debian's source packages (firebird3.0 and
# libtommath, fetched by scripts/build-fbclient-windows.sh): the source tools, the native
# compilers of its helpers, gpre and isql-fb, and ICU's headers; the Linux server the tests
# reach (tools/testserver).
VELLICOR_WINDOWS_PACKAGES=(
    cmake ninja-build libgtest-dev firebird-dev libcli11-dev
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 xvfb nsis
    dpkg-dev patch xz-utils g++ libicu-dev firebird3.0-utils firebird3.0-server-core
    firebird3.0-server
)

# Installs the missing ones of the named list (default: VELLICOR_PACKAGES).
vellicor_install_packages() {
    local -n wanted=${1:-VELLICOR_PACKAGES}
    local missing=()
    local pkg
    for pkg in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    local lock=(-o DPkg::Lock::Timeout=900)
    "${sudo[@]}" apt-get "${lock[@]}" update -q >&2
    "${sudo[@]}" apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}" >&2
}
