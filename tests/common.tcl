# Shared set-up for the .test files: loads the freshly built package.
package require tcltest 2.5
namespace import -force ::tcltest::*
if {![info exists ::env(QUORIX_BUILD_DIR)]} {
    set ::env(QUORIX_BUILD_DIR) [file join \
        [file dirname [file dirname [file normalize [info script]]]] build]
}
set ::quorixBuildDir $::env(QUORIX_BUILD_DIR)
# The library's name carries the version (libquorix12.so for 1.2).
set ::quorixLibrary [lindex [glob -nocomplain -directory $::quorixBuildDir \
    libquorix*[info sharedlibextension]] 0]
if {$::quorixBuildDir ni $::auto_path} {
    set ::auto_path [linsert $::auto_path 0 $::quorixBuildDir]
}
package require Quorix 1.2
