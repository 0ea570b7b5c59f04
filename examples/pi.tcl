# Digits of pi to a chosen number of decimals.
#
#   tclsh examples/pi.tcl ?decimals?
#
# Quorix is found as any Tcl package is: installed, or in a build folder
# named by TCLLIBPATH (in a checkout: TCLLIBPATH=build tclsh examples/...).
package require Quorix

set qx_precision [expr {[llength $argv] ? [lindex $argv 0] : 50}]
puts [quorix {pi()}]
