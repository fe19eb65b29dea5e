# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads variant, so
# std::thread and std::mutex are there). Programs are linked statically, so they run under
# Wine or on Windows without the compiler's runtime DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNVELLE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNVELLE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNVELLE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNVELLE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARNVELLE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
