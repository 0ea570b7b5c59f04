# Mersenne primes: for which exponents p up to a limit is 2^p - 1 prime?
# prime(n, rounds) screens by trial division and then runs strong
# probable-prime (Miller-Rabin) rounds.
#
#   tclsh examples/primes.tcl ?limit?
#
# Quorix is found as any Tcl package is: installed, or in a build folder
# named by TCLLIBPATH (in a checkout: TCLLIBPATH=build tclsh examples/...).
package require Quorix

set limit [expr {[llength $argv] ? [lindex $argv 0] : 130}]
set found {}
for {set p 2} {$p <= $limit} {incr p} {
    if {[quorix {prime((1 << $p) - 1, 20)}]} { lappend found $p }
}
puts "2^p - 1 is prime for p in: $found"
