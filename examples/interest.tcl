# Compound interest to the cent, computed exactly.
#
#   tclsh examples/interest.tcl ?principal? ?annual-rate-percent? ?years?
#
# Quorix is found as any Tcl package is: installed, or in a build folder
# named by TCLLIBPATH (in a checkout: TCLLIBPATH=build tclsh examples/...).
#
# Interest is added monthly. pow() with an integer exponent is exact, so the
# balance is the true fraction and round() turns it into the true number of
# cents: no error of binary floating point accumulates month by month.
package require Quorix

lassign [list {*}$argv 1000 5 10] principal rate years
set months [expr {12 * $years}]
set cents [quorix {round($principal * pow(1 + $rate / 1200., $months) * 100)}]
puts "[qxformat %.2f $principal] at $rate% for $years years: [qxformat %.2f [quorix {$cents / 100.}]]"
