# The Tcl that Quorix is built against, found in one place.
#
# By default the system's Tcl 8.6 (headers, stubs library, library, tclsh as
# Debian's tcl8.6-dev lays them out). -DQX_TCL_CONFIG=DIR takes instead the
# Tcl whose tclConfig.sh is in DIR, 8.6 or 9.x, as TEA's --with-tcl=DIR does.
#
# Sets:
#   QX_TCL_VERSION            major.minor of the headers (8.6, 9.0)
#   QX_TCL_MAJOR              8 or 9
#   QX_TCL_PATCH_LEVEL        the headers' full version (8.6.13, 9.0.1)
#   TCL_INCLUDE_DIR           folder of tcl.h
#   TCL_STUB_LIBRARY          the stubs library the extension links
#   TCL_LIBRARY               Tcl itself, for the programs that embed it
#   TCLSH                     the tclsh that runs the tests
#   QX_TCL_LIBRARY_DIR        TCL_LIBRARY's folder, and its name for -l
#   QX_TCL_LIBRARY_NAME
#   QX_TCL_RUN_PATH           that folder where the linker does not look by
#                             itself (for the run path of what links Tcl), or ""
#   TCL_PRIVATE_INCLUDE_DIR   folders of tclInt.h and tclUnixPort.h, or
#   TCL_PRIVATE_PLATFORM_DIR  -NOTFOUND where the private headers are absent
set(QX_TCL_CONFIG "" CACHE PATH "Folder holding the tclConfig.sh of the Tcl to build against (default: the system's Tcl 8.6)")

# A variable of tclConfig.sh, its ${prefix}-style references expanded.
function(qx_tcl_config_get out name)
  set(value "")
  foreach(line IN LISTS QX_TCL_CONFIG_LINES)
    if(line MATCHES "^${name}=(.*)$")
      set(value "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  string(REPLACE "\${prefix}" "${QX_TCL_CONFIG_PREFIX}" value "${value}")
  string(REPLACE "\${exec_prefix}" "${QX_TCL_CONFIG_EXEC_PREFIX}" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

if(QX_TCL_CONFIG)
  set(config "${QX_TCL_CONFIG}/tclConfig.sh")
  if(NOT EXISTS "${config}")
    message(FATAL_ERROR "QX_TCL_CONFIG: no tclConfig.sh in ${QX_TCL_CONFIG}")
  endif()
  # The file is a shell script (Debian's /usr/lib/tcl8.6/tclConfig.sh only
  # sources the real one), so the shell reads it.
  set(print "")
  foreach(name IN ITEMS TCL_PREFIX TCL_EXEC_PREFIX TCL_VERSION TCL_INCLUDE_SPEC
                        TCL_STUB_LIB_PATH TCL_LIB_SPEC TCL_LIB_FILE TCL_SRC_DIR)
    string(APPEND print "printf '%s\\n' \"${name}=\$${name}\"; ")
  endforeach()
  execute_process(COMMAND sh -c ". \"\$1\" >/dev/null 2>&1; ${print}" sh "${config}"
                  OUTPUT_VARIABLE output RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "QX_TCL_CONFIG: ${config} could not be read")
  endif()
  string(REPLACE "\n" ";" QX_TCL_CONFIG_LINES "${output}")
  set(QX_TCL_CONFIG_PREFIX "")
  set(QX_TCL_CONFIG_EXEC_PREFIX "")
  qx_tcl_config_get(QX_TCL_CONFIG_PREFIX TCL_PREFIX)
  qx_tcl_config_get(QX_TCL_CONFIG_EXEC_PREFIX TCL_EXEC_PREFIX)
  qx_tcl_config_get(config_version TCL_VERSION)
  qx_tcl_config_get(include_spec TCL_INCLUDE_SPEC)
  qx_tcl_config_get(stub_path TCL_STUB_LIB_PATH)
  qx_tcl_config_get(lib_spec TCL_LIB_SPEC)
  qx_tcl_config_get(lib_file TCL_LIB_FILE)
  qx_tcl_config_get(src_dir TCL_SRC_DIR)
  string(REGEX MATCH "-I([^ ]+)" _ "${include_spec}")
  set(TCL_INCLUDE_DIR "${CMAKE_MATCH_1}" CACHE PATH "Folder of tcl.h" FORCE)
  set(TCL_STUB_LIBRARY "${stub_path}" CACHE FILEPATH "Tcl's stubs library" FORCE)
  string(REGEX MATCH "-L([^ ]+)" _ "${lib_spec}")
  set(TCL_LIBRARY "${CMAKE_MATCH_1}/${lib_file}" CACHE FILEPATH "Tcl's library" FORCE)
  set(TCLSH "${QX_TCL_CONFIG_EXEC_PREFIX}/bin/tclsh${config_version}" CACHE FILEPATH "tclsh" FORCE)
  set(private_hints "${src_dir}/generic")
  set(platform_hints "${src_dir}/unix" "${src_dir}/win")
  foreach(file IN ITEMS "${TCL_INCLUDE_DIR}/tcl.h" "${TCL_STUB_LIBRARY}" "${TCL_LIBRARY}" "${TCLSH}")
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "QX_TCL_CONFIG: ${file}, named by ${config}, is missing")
    endif()
  endforeach()
else()
  find_path(TCL_INCLUDE_DIR tcl.h PATH_SUFFIXES tcl8.6 REQUIRED)
  find_library(TCL_STUB_LIBRARY NAMES tclstub8.6 tclstub86 tclstub REQUIRED)
  find_library(TCL_LIBRARY NAMES tcl8.6 tcl86t tcl86 tcl REQUIRED)
  find_program(TCLSH NAMES tclsh8.6 tclsh REQUIRED)
  # Debian lays the private headers out as Tcl's source tree does
  # (generic/ and unix/, or win/ for the Windows Tcl built for the cross
  # tests); macOS's Tcl.framework keeps them all in PrivateHeaders/ beside
  # Headers/.
  set(private_hints "${TCL_INCLUDE_DIR}/tcl-private/generic" "${TCL_INCLUDE_DIR}/../PrivateHeaders")
  set(platform_hints "${TCL_INCLUDE_DIR}/tcl-private/unix" "${TCL_INCLUDE_DIR}/tcl-private/win"
                     "${TCL_INCLUDE_DIR}/../PrivateHeaders")
endif()

# The version is the headers' own, not what a file beside them claims.
file(STRINGS "${TCL_INCLUDE_DIR}/tcl.h" patch_line REGEX "define[ \t]+TCL_PATCH_LEVEL[ \t]")
string(REGEX MATCH "\"([0-9]+)\\.([0-9]+)([.ab][0-9]+)?\"" _ "${patch_line}")
set(QX_TCL_MAJOR "${CMAKE_MATCH_1}")
set(QX_TCL_VERSION "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
set(QX_TCL_PATCH_LEVEL "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
if(NOT QX_TCL_VERSION VERSION_GREATER_EQUAL 8.6 OR QX_TCL_MAJOR GREATER 9)
  message(FATAL_ERROR "Tcl ${QX_TCL_PATCH_LEVEL} in ${TCL_INCLUDE_DIR}: Quorix needs Tcl 8.6 or 9")
endif()

get_filename_component(QX_TCL_LIBRARY_DIR "${TCL_LIBRARY}" DIRECTORY)
get_filename_component(library_file "${TCL_LIBRARY}" NAME)
string(REGEX REPLACE "^lib(.*)\\${CMAKE_SHARED_LIBRARY_SUFFIX}$" "\\1" QX_TCL_LIBRARY_NAME "${library_file}")
set(QX_TCL_RUN_PATH "")
if(NOT QX_TCL_LIBRARY_DIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  set(QX_TCL_RUN_PATH "${QX_TCL_LIBRARY_DIR}")
endif()

find_path(TCL_PRIVATE_INCLUDE_DIR tclInt.h PATHS ${private_hints} NO_DEFAULT_PATH)
find_path(TCL_PRIVATE_PLATFORM_DIR NAMES tclUnixPort.h tclWinPort.h PATHS ${platform_hints} NO_DEFAULT_PATH)
message(STATUS "Tcl ${QX_TCL_PATCH_LEVEL}: ${TCL_INCLUDE_DIR}, ${TCLSH}")
