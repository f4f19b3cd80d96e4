# Cross build for 64-bit Windows with MinGW-w64, running the test programs under Wine. Used by
# scripts/test-windows.sh:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DVELLICOR_BUILD_GUI=OFF

set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_triple x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Debian's wine64 package installs its loader outside PATH.
find_program(VELLICOR_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VELLICOR_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VELLICOR_WINE})
endif()
