// The error codes of the library's errors, as Tcl's own commands set them
// (so that try ... trap {ARITH DOMAIN} works). Every code ends with the
// message:
//   ARITH DIVZERO   division by zero
//   ARITH DOMAIN    an argument outside a function's domain, and operands
//                   of the wrong type
//   ARITH OVERFLOW  a size beyond the limits (exponents, factorials, memory)
//   TCL PARSE EXPR  malformed expression text: syntax, parentheses, quotes
//                   and braces, unknown functions and argument counts,
//                   nesting too deep
// Errors of variables and commands inside substitutions keep the code Tcl
// gave them.
#pragma once

#include <tcl.h>

namespace qx {

// Makes message the result of interp, with its error code; a null message
// (a stopped evaluation) leaves the result and error code as they are.
void set_error_result(Tcl_Interp* interp, const char* message) noexcept;

// Installs the stop test of long loops (base/escape.h), which asks Tcl
// what its bytecode loop asks between instructions (stop.cc).
void install_stop_test() noexcept;

// Sets the code of an arithmetic failure (raise_error) whose message has
// just become the interpreter result. A null message (a stopped evaluation)
// keeps the code the interpreter already holds.
void set_raised_error_code(Tcl_Interp* interp, const char* message) noexcept;

// After an evaluation returned TCL_ERROR: gives the error its code unless
// one is already set (by Tcl, or by the code that failed).
void set_returned_error_code(Tcl_Interp* interp) noexcept;

}  // namespace qx
