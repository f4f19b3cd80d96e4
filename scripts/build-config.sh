# Sourced by demo.sh, test.sh and check-package.sh: the one configuration of a build folder, so
# that the demo, the tests and the package share one build and none of them rebuilds another's
# work with other flags. VELLICOR_BUILD_DIR (build) and VELLICOR_BUILD_TYPE (RelWithDebInfo)
# choose the folder and the build type.

vellicor_build_dir=${VELLICOR_BUILD_DIR:-build}

# The compiler cache keys a compilation by paths relative to the checkout and not by the build
# folder's own path, so that a fresh clone anywhere finds what an earlier one compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

# vellicor_configure DIR [cmake arguments ...]: configures DIR as CI builds (warnings are errors;
# ccache when installed).
vellicor_configure() {
    local dir=$1
    shift
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${VELLICOR_BUILD_TYPE:-RelWithDebInfo}" \
        -DVELLICOR_WERROR=ON "${launcher[@]}" "$@"
}
