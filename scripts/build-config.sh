# Sourced by demo.sh, test.sh and check-package.sh: the one configuration of a build folder, so
# that the demo, the tests and the package share one build and none of them rebuilds another's
# work with other flags. VELLICOR_BUILD_DIR (build) and VELLICOR_BUILD_TYPE (RelWithDebInfo)
# choose the folder and the build type.

vellicor_build_dir=${VELLICOR_BUILD_DIR:-build}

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
