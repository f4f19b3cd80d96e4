# What the two Windows cross builds share; included by mingw-w64.cmake (64-bit) and
# mingw-w64-i686.cmake (32-bit) after they set _triple and CMAKE_SYSTEM_PROCESSOR. MinGW-w64 with
# the POSIX thread model, which std::thread and std::mutex need.
# Extra prefixes to search for packages (the cross-built GoogleTest): VELLICOR_WINDOWS_PREFIX.

set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER ${_triple}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${_triple}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${VELLICOR_WINDOWS_PREFIX})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELLICOR_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained programs: no MinGW runtime DLLs to put beside them, for Wine or an installer.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
