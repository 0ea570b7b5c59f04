# Small expressions from a Tcl loop: quorix beside Tcl's own expr in the
# same run, in microseconds per evaluation, with the ratio.
#   tclsh bench/small_expr.tcl ?BUILD_DIR? ?COUNT?
# BUILD_DIR (default build/) holds the library and pkgIndex.tcl; COUNT
# (default 100000) is the number of evaluations per row. Each loop runs
# inside a procedure, as a script's inner loop would, after one warm-up
# run of 1000 evaluations; the best of five runs is shown.
set here [file dirname [file normalize [info script]]]
set build [file normalize [lindex [list {*}$argv [file join $here .. build]] 0]]
set count [lindex [list {*}[lrange $argv 1 end] 100000] 0]
set auto_path [linsert $auto_path 0 $build]
package require Quorix

# Each row: name, quorix body, expr body (empty when expr cannot do the
# job). The last row calls a procedure as a function. The bodies run with i the loop counter, a and b short strings and x
# a number.
set rows {
    {$i * 2.5 + sqrt(2)}  {quorix {$i * 2.5 + sqrt(2)}}  {expr {$i * 2.5 + sqrt(2)}}
    {$i*2+1}              {quorix {$i*2+1}}              {expr {$i*2+1}}
    {$a == $b}            {quorix {$a == $b}}            {expr {$a == $b}}
    {0.1 + 0.2 == 0.3}    {quorix {0.1 + 0.2 == 0.3}}    {expr {0.1 + 0.2 == 0.3}}
    {[set x] * 3}         {quorix {[set x] * 3}}         {expr {[set x] * 3}}
    {sq($i) + 1}          {quorix {sq($i) + 1}}          {expr {sq($i) + 1}}
}
# A function of the script's own, which both find in tcl::mathfunc.
proc tcl::mathfunc::sq {x} { expr {$x * $x} }

# Microseconds per evaluation of body, run n times in a fresh procedure;
# the best of five runs, since the machine may be busy with other work.
proc measure {body n} {
    proc run {n} [string map [list BODY $body] {
        set a apple; set b apricot; set x 7
        for {set i 0} {$i < $n} {incr i} { BODY }
    }]
    run 1000
    set best Inf
    for {set k 0} {$k < 5} {incr k} {
        set t0 [clock microseconds]
        run $n
        set best [expr {min($best, double([clock microseconds] - $t0) / $n)}]
    }
    return $best
}

puts [format "%-22s %12s %12s %8s" expression "quorix us" "expr us" ratio]
foreach {name q e} $rows {
    set tq [measure $q $count]
    if {$e eq ""} {
        puts [format "%-22s %12.3f %12s %8s" $name $tq - -]
        continue
    }
    set te [measure $e $count]
    puts [format "%-22s %12.3f %12.3f %8.1f" $name $tq $te [expr {$tq / $te}]]
}
# expr reads 0.1 + 0.2 == 0.3 in doubles and answers 0; quorix answers 1.

# The first row under qx_rounding nearest, beside the default's time.
set body {quorix {$i * 2.5 + sqrt(2)}}
set tb [measure $body $count]
set qx_rounding nearest
set tn [measure $body $count]
set qx_rounding bound
puts [format "%-22s %12.3f %12.3f %8.2f" {  nearest / bound} $tn $tb [expr {$tn / $tb}]]
