# Writes the seed corpus of the fuzzing harness into the folder given as
# the first argument: the quorix and qxformat calls of the test suite and
# the examples, taken from their text, in the harness's input format (a
# first byte 0 quorix, 1 qxformat with tab-separated words, 2 precision,
# tab, expression).
set root [file dirname [file dirname [file normalize [info script]]]]
set out [lindex $argv 0]
file mkdir $out

set seeds [dict create]
proc seed {bytes} { dict set ::seeds $bytes 1 }

# A word at the start of text: a braced word, a quoted word or a bare one.
proc firstWord {text} {
    if {[regexp {^\{([^{}]*)\}} $text -> w]} { return $w }
    if {[regexp {^"([^"]*)"} $text -> w]} { return $w }
    if {[regexp {^([^\s\];]+)} $text -> w]} { return $w }
    return ""
}

set files [concat [glob -directory [file join $root tests] *.test] \
               [glob -nocomplain -directory [file join $root examples] *.tcl]]
foreach file $files {
    set f [open $file]
    set text [read $f]
    close $f
    foreach {- rest} [regexp -all -inline {quorix\s+([^\n]*)} $text] {
        set e [firstWord $rest]
        if {$e eq "" || [string match {$*} $e]} continue
        seed "\x00$e"
        seed "\x0250\t$e"
    }
    foreach {- rest} [regexp -all -inline {qxformat\s+([^\n\];]*)} $text] {
        if {[catch {llength $rest}]} continue
        set words {}
        foreach w $rest { if {![string match {$*} $w] && ![string match {\[*} $w]} { lappend words $w } }
        if {[llength $words]} { seed "\x01[join $words \t]" }
    }
}
foreach p {0 1 5 17 100 1000 10000 -1 abc} { seed "\x02$p\t1/3." }

set n 0
foreach s [dict keys $seeds] {
    set f [open [file join $out seed-[incr n]] wb]
    puts -nonewline $f [encoding convertto utf-8 $s]
    close $f
}
puts "$n seeds in $out"
