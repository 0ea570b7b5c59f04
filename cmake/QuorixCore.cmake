# The library's sources, compiled the one way every build of them shares:
# qx_add_core(NAME) makes them an object library NAME. The library, the
# fault-injection driver and the fuzzing harness each make theirs with it
# and add only their own switches (QX_FAULT_INJECTION, the fuzzer's
# instrumentation). Needs FindQuorixTcl.cmake's variables, QX_SANITIZE and
# the build's include/ folder (quorix_version.h) on the include path.
set(QX_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
file(GLOB_RECURSE QX_SOURCES CONFIGURE_DEPENDS ${QX_ROOT}/src/*.cc)
set(QX_WARNINGS -Wall -Wextra)

include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-mtls-dialect=gnu2 QX_HAS_TLS_DESCRIPTORS)

function(qx_add_core name)
  add_library(${name} OBJECT ${QX_SOURCES})
  target_include_directories(${name} PUBLIC ${QX_ROOT}/src ${QX_ROOT}/include ${TCL_INCLUDE_DIR})
  target_compile_definitions(${name} PUBLIC USE_TCL_STUBS BUILD_quorix)
  # Under the sanitizers memory comes from malloc, which they watch.
  if(QX_SANITIZE)
    target_compile_definitions(${name} PUBLIC QX_SYSTEM_ALLOC)
  endif()
  target_compile_options(${name} PRIVATE ${QX_WARNINGS})
  # The integer kernels start on 64-byte lines, so that the speed of their
  # inner loops does not follow the size of unrelated code before them
  # (an edit to the square root moved the Montgomery loop by 16 bytes and
  # made modular powers of 2000 bits 10% slower).
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    file(GLOB QX_INTEGER_SOURCES ${QX_ROOT}/src/integer/*.cc)
    set_source_files_properties(${QX_INTEGER_SOURCES} TARGET_DIRECTORY ${name}
      PROPERTIES COMPILE_OPTIONS -falign-functions=64)
  endif()
  # Thread-local data through TLS descriptors: once the loader has placed
  # the library's block, an access is a load instead of a call of
  # __tls_get_addr. Measured with callgrind on bench/small_expr.tcl's rows:
  # 3 to 4% fewer instructions per evaluation. Not in the sanitizer build,
  # whose leak checker learns of a loaded library's thread-local blocks by
  # watching __tls_get_addr.
  if(NOT QX_SANITIZE AND NOT WIN32 AND NOT APPLE AND QX_HAS_TLS_DESCRIPTORS
     AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    target_compile_options(${name} PRIVATE -mtls-dialect=gnu2)
  endif()
  # Tcl's private header (Debian's tcl8.6-dev has it; scripts/tcl9.sh puts
  # Tcl 9's beside its install) lets compiled words run bracketed commands
  # exactly as Tcl_EvalEx does; without it they are left to the one-pass
  # evaluator. Only bracket.cc sees it.
  if(TCL_PRIVATE_INCLUDE_DIR AND TCL_PRIVATE_PLATFORM_DIR)
    set_source_files_properties(${QX_ROOT}/src/expr/bracket.cc TARGET_DIRECTORY ${name}
      PROPERTIES INCLUDE_DIRECTORIES "${TCL_PRIVATE_INCLUDE_DIR};${TCL_PRIVATE_PLATFORM_DIR}")
  endif()
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
