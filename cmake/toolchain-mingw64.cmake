# Windows x86-64 with Debian's MinGW-w64 cross compilers (the POSIX-thread
# variant, whose C++ library has std::thread), run under Wine
# (scripts/test.sh --target mingw64). QX_CROSS_SYSROOT holds the Windows
# Tcl, GMP, MPFR and GoogleTest that scripts/cross.sh builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
if(NOT QX_CROSS_SYSROOT)
  message(FATAL_ERROR "QX_CROSS_SYSROOT must name the Windows libraries' folder (scripts/cross.sh)")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QX_CROSS_SYSROOT QX_WINE)
set(CMAKE_FIND_ROOT_PATH ${QX_CROSS_SYSROOT} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The C and C++ runtimes linked in, so that the DLL loads into any Windows
# tclsh (an MSVC-built one too: it reaches Tcl only through the stubs).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic")

# Programs run under Wine (QX_WINE: a command that runs wine with its
# prefix and DLL path set); so does the Windows tclsh that runs the Tcl
# tests, and the programs it starts are Windows programs too.
if(NOT QX_WINE)
  set(QX_WINE wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${QX_WINE})
set(TCLSH ${QX_WINE} ${QX_CROSS_SYSROOT}/bin/tclsh86.exe CACHE STRING "The Windows tclsh, under Wine")
