# Shared set-up for the .test files: loads the freshly built package.
package require tcltest 2.5
namespace import -force ::tcltest::*
if {![info exists ::env(QUORIX_BUILD_DIR)]} {
    set ::env(QUORIX_BUILD_DIR) [file join \
        [file dirname [file dirname [file normalize [info script]]]] build]
}
set ::quorixBuildDir $::env(QUORIX_BUILD_DIR)
# The library's name carries the version (libquorix12.so for 1.2,
# libquorix12.dll on Windows), and the tcl9 prefix in a build for Tcl 9.
set ::quorixLibrary [lindex [glob -nocomplain -directory $::quorixBuildDir \
    lib*quorix*[info sharedlibextension]] 0]
if {$::quorixBuildDir ni $::auto_path} {
    set ::auto_path [linsert $::auto_path 0 $::quorixBuildDir]
}
package require Quorix 1.2

# A cross build (QUORIX_CROSS) runs under the target's emulator: qemu-user,
# whose command prefix (with the target's libraries) QUORIX_EMULATOR gives
# for the calculator, this tclsh and the ones it starts, or Wine, whose
# tclsh starts Windows programs itself. Tests of what only the host can do
# (building the checkout with the host's tools, a terminal, measuring
# memory) are constrained to native.
set ::emulator [expr {[info exists ::env(QUORIX_EMULATOR)] ? $::env(QUORIX_EMULATOR) : {}}]
testConstraint native [expr {![info exists ::env(QUORIX_CROSS)]}]
# The host's tools (cmake, its compiler, pkg-config) and the Unix install
# layout: a Windows tclsh under Wine can start no host program.
testConstraint unixTools [expr {$::tcl_platform(platform) eq "unix"}]
# The command that runs a program of the build.
proc program {path} { list {*}$::emulator $path }
set ::tclsh [program [info nameofexecutable]]

# Runs script in the caller with the sanitizer runtimes not preloaded, for
# the tools that are not ours (cmake, man, pkg-config) and programs built
# without them.
proc withoutPreload {script} {
    set saved [expr {[info exists ::env(LD_PRELOAD)] ? [list $::env(LD_PRELOAD)] : {}}]
    unset -nocomplain ::env(LD_PRELOAD)
    try {
        uplevel 1 $script
    } finally {
        if {[llength $saved]} { set ::env(LD_PRELOAD) [lindex $saved 0] }
    }
}

# The manual pages are checked by man-db's man (--warnings); another man
# (the BSDs', macOS's) knows neither that option nor --version.
testConstraint man [withoutPreload {
    expr {[auto_execok man] ne "" && ![catch {exec man --version}]}
}]

# Fewer and smaller random cases under the sanitizer build, where
# everything runs much slower.
set ::sanitized [info exists ::env(LD_PRELOAD)]
proc scaled {n} { expr {$::sanitized ? max(1, $n / 5) : $n} }

# A 64-bit linear congruential generator (Knuth's MMIX constants); the high
# bits are used. Seeded, so every run sees the same cases.
proc seed {s} { set ::rngState $s }
proc rnd {n} {
    set ::rngState [expr {($::rngState * 6364136223846793005 + 1442695040888963407)
                          % 18446744073709551616}]
    expr {($::rngState >> 33) % $n}
}
proc pick {list} { lindex $list [rnd [llength $list]] }

# A fresh child interpreter with the package loaded.
proc child {} {
    set c [interp create]
    load $::quorixLibrary Quorix $c
    return $c
}

# The Tcl the build under test was made for, as cmake options, for the
# builds that tests make of their own.
set ::tclChoice [expr {[info exists ::env(QUORIX_TCL_CONFIG)] && $::env(QUORIX_TCL_CONFIG) ne ""
    ? [list -DQX_TCL_CONFIG=$::env(QUORIX_TCL_CONFIG)] : {}}]

# The cmake that built the tree, and an install of that build into a new
# staging folder under prefix; returns the folder.
set ::cmake [expr {[info exists ::env(QUORIX_CMAKE)] ? $::env(QUORIX_CMAKE) : "cmake"}]
proc installTo {prefix} {
    set dest [makeDirectory destdir-[pid]-[clock clicks]]
    set ::env(DESTDIR) $dest
    try {
        withoutPreload { exec $::cmake --install $::quorixBuildDir --prefix $prefix }
    } finally {
        unset ::env(DESTDIR)
    }
    return $dest
}
