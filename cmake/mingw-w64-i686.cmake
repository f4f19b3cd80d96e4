# Cross build for 32-bit Windows with MinGW-w64: the variant for a PC whose Firebird client is
# 32-bit. Its programs cannot run on these machines (the 64-bit Wine here has no 32-bit side), so
# it has no emulator for tests:
#   cmake -S . -B build-windows32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
#         -DVELLICOR_BUILD_GUI=OFF -DVELLICOR_BUILD_TESTS=OFF

set(CMAKE_SYSTEM_PROCESSOR i686)
set(_triple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
