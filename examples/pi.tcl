# Digits of pi to a chosen number of decimals.
#
#   tclsh examples/pi.tcl ?decimals?
lappend auto_path [file join [file dirname [file dirname [file normalize [info script]]]] build]
package require Quorix

set qx_precision [expr {[llength $argv] ? [lindex $argv 0] : 50}]
puts [quorix {pi()}]
