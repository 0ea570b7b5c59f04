# Cross build for another Linux machine, its programs run under qemu-user.
# The including toolchain file names QX_CROSS_TRIPLE, QX_CROSS_PROCESSOR
# and QX_CROSS_QEMU; QX_CROSS_SYSROOT (given on the command line) is a
# folder with that architecture's Debian packages unpacked into it: Tcl,
# GMP, MPFR, GoogleTest, and the C and C++ runtimes that qemu's loader
# takes from there (scripts/cross.sh makes it).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QX_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${QX_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QX_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QX_CROSS_TRIPLE})
if(NOT QX_CROSS_SYSROOT)
  message(FATAL_ERROR "QX_CROSS_SYSROOT must name the target's unpacked packages (scripts/cross.sh)")
endif()
# The toolchain file is read again for each configuration check.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QX_CROSS_SYSROOT)

set(CMAKE_FIND_ROOT_PATH ${QX_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The libraries the sysroot's libraries need in turn (Tcl's zlib) are
# found there at link time.
set(QX_CROSS_LIBDIRS "${QX_CROSS_SYSROOT}/lib/${QX_CROSS_TRIPLE}:${QX_CROSS_SYSROOT}/usr/lib/${QX_CROSS_TRIPLE}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${QX_CROSS_LIBDIRS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${QX_CROSS_LIBDIRS}")

# Programs built here run under qemu, whose loader and libraries come from
# the sysroot; so does the target's tclsh, which runs the Tcl tests.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QX_CROSS_QEMU} -L ${QX_CROSS_SYSROOT})
set(TCLSH ${QX_CROSS_QEMU} -L ${QX_CROSS_SYSROOT} ${QX_CROSS_SYSROOT}/usr/bin/tclsh8.6 CACHE STRING
    "The target's tclsh, under its emulator")
