# Cross-building for 64-bit Windows with Debian's mingw-w64, in its POSIX
# threading flavour (std::thread and std::mutex need it). The programs are
# linked statically, C and C++ runtimes and the threads library included,
# so that an .exe runs on its own, with no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MAP2DMF_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MAP2DMF_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MAP2DMF_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${MAP2DMF_MINGW}-windres)
set(CMAKE_STRIP ${MAP2DMF_MINGW}-strip CACHE FILEPATH "The strip of the Windows tools")

set(CMAKE_FIND_ROOT_PATH /usr/${MAP2DMF_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
