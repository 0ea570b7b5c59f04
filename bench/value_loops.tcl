# Loops that keep a growing number in a Tcl variable and call quorix on it
# again and again, beside their peers in the same run: Tcl's own expr (which
# keeps its big integers inside the Tcl object) and Python's int and
# fractions (python3, when it is on the path). Seconds per whole loop, the
# best of five runs, and the ratio to the peer.
#   tclsh bench/value_loops.tcl ?BUILD_DIR? ?STEPS? ?TERMS?
# BUILD_DIR (default build/) holds the library and pkgIndex.tcl; STEPS
# (default 20000) is the length of the growing loop, TERMS (default 2000)
# the number of terms of the harmonic sum.
set here [file dirname [file normalize [info script]]]
set build [file normalize [lindex [list {*}$argv [file join $here .. build]] 0]]
set steps [lindex [list {*}[lrange $argv 1 end] 20000] 0]
set terms [lindex [list {*}[lrange $argv 2 end] 2000] 0]
set auto_path [linsert $auto_path 0 $build]
package require Quorix

proc grow_quorix {n} {
    set x 1
    for {set k 0} {$k < $n} {incr k} {set x [quorix {$x * 3}]}
    return $x
}
proc grow_expr {n} {
    set x 1
    for {set k 0} {$k < $n} {incr k} {set x [expr {$x * 3}]}
    return $x
}
# Tcl's own big integers, made by expr, read by quorix.
proc mixed_quorix {n} {
    set x 1
    for {set k 0} {$k < $n} {incr k} {set x [expr {$x * 3}]; set r [quorix {$x % 7}]}
    return $r
}
proc mixed_expr {n} {
    set x 1
    for {set k 0} {$k < $n} {incr k} {set x [expr {$x * 3}]; set r [expr {$x % 7}]}
    return $r
}
proc harmonic_quorix {n} {
    set h 0
    for {set k 1} {$k <= $n} {incr k} {set h [quorix -exact {$h + 1.0/$k}]}
    return $h
}
# The same sum as one expression text.
proc harmonic_text {n} {
    set terms {}
    for {set k 1} {$k <= $n} {incr k} {lappend terms 1.0/$k}
    return [join $terms +]
}

# Seconds for one run of script, the best of five.
proc best {script} {
    set best Inf
    for {set r 0} {$r < 5} {incr r} {
        set t0 [clock microseconds]
        uplevel 1 $script
        set best [expr {min($best, ([clock microseconds] - $t0) / 1e6)}]
    }
    return $best
}

# A Python loop timed by Python itself, the best of five; empty when there
# is no python3.
proc python {setup loop} {
    set py [auto_execok python3]
    if {$py eq ""} {return ""}
    set code [string map [list SETUP $setup LOOP $loop] {
import time
SETUP
best = float("inf")
for r in range(5):
    t0 = time.perf_counter()
    LOOP
    best = min(best, time.perf_counter() - t0)
print(best)
}]
    return [exec {*}$py -c $code]
}

# The two loops must agree with their peers before they are timed.
if {[grow_quorix 200] ne [grow_expr 200]} {error "the growing loops disagree"}
if {[mixed_quorix 200] ne [mixed_expr 200]} {error "the mixed loops disagree"}
if {[harmonic_quorix 50] ne [quorix -exact [harmonic_text 50]]} {
    error "the harmonic sums disagree"
}

proc row {name t peer tpeer} {
    if {$tpeer eq ""} {
        puts [format "%-44s %10.4f %-18s %10s %8s" $name $t $peer - -]
    } else {
        puts [format "%-44s %10.4f %-18s %10.4f %8.2f" $name $t $peer $tpeer [expr {$t / $tpeer}]]
    }
}

puts [format "%-44s %10s %-18s %10s %8s" loop "quorix s" peer "peer s" ratio]
set tq [best {grow_quorix $steps}]
row "x = x * 3, $steps times" $tq "expr" [best {grow_expr $steps}]
row "x = x * 3, $steps times" $tq "python int" [python {} [format {
    x = 1
    for k in range(%d): x = x * 3} $steps]]
row "x = expr(x * 3), quorix {\$x % 7}, [expr {$steps / 4}] times" [best {mixed_quorix [expr {$steps / 4}]}] \
    "expr {\$x % 7}" [best {mixed_expr [expr {$steps / 4}]}]
set th [best {harmonic_quorix $terms}]
row "H($terms), h = h + 1.0/k, -exact" $th "python fractions" [python {from fractions import Fraction} [format {
    h = Fraction(0)
    for k in range(1, %d + 1): h = h + Fraction(1, k)} $terms]]
set sum [harmonic_text $terms]
row "H($terms) as one quorix -exact expression" [best {quorix -exact $sum}] "" ""
