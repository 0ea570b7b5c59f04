# Runs every *.test file in this folder, each in its own tclsh, against the
# freshly built library (QUORIX_BUILD_DIR, default ../build), and exits
# nonzero when any test fails or any file dies, so ctest and CI see it.
package require tcltest 2.5
namespace import ::tcltest::*

if {![info exists ::env(QUORIX_BUILD_DIR)]} {
    set ::env(QUORIX_BUILD_DIR) [file join \
        [file dirname [file dirname [file normalize [info script]]]] build]
}
configure -testdir [file dirname [file normalize [info script]]] \
    -tmpdir [file join $::env(QUORIX_BUILD_DIR) tcltest-tmp] \
    -file {*.test}
configure {*}$argv
# Under a cross build's emulator each file runs in this tclsh (ctest gives
# each its own): tcltest would start a new one as a host program, and
# under Wine a second emulated process is one more chance to fail.
if {[info exists ::env(QUORIX_CROSS)]} {
    configure -singleproc 1
}
file mkdir [configure -tmpdir]
exit [runAllTests]
