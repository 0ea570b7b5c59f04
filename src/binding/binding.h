// The interpreter binding: per-interpreter record, package entry, the two
// commands, the precision variable and the one boundary where exceptions
// become Tcl errors.
#pragma once


#include <cstddef>
#include <cstdint>

#include "base/escape.h"
#include "base/tclcompat.h"
#include "expr/expr.h"
#include "quorix.h"

// One per interpreter that loaded the package; shared by both commands and
// the precision trace. Freed once both commands are gone and no command
// that uses it is still running.
struct InterpState {
  Tcl_Interp* interp;
  const char* varName;      // always "qx_precision"
  qx::ExprContext expr;     // precision (17 after loading), bound, function table
  Tcl_Command exprToken;    // null once quorix is deleted
  Tcl_Command formatToken;  // null once qxformat is deleted
  std::uint64_t resultEpoch;  // names this record and its precision (wordcache.cc)
  int running = 0;          // commands of this record running (nested ones too)
  QxExactValue exactValue;  // the interpreter's associated data QX_EXACT_VALUE_KEY
};

namespace qx {

// Installs the stop test of long loops (base/escape.h), which asks Tcl
// what its bytecode loop asks between instructions (stop.cc).
void install_stop_test() noexcept;

// The traced variables: the precision and the rounding of real results.
inline constexpr const char* kPrecisionVar = "qx_precision";
inline constexpr const char* kRoundingVar = "qx_rounding";
// The trace flags of the precision variable: global, reads, writes, unsets.
inline constexpr int kTraceFlags =
    TCL_GLOBAL_ONLY | TCL_TRACE_READS | TCL_TRACE_WRITES | TCL_TRACE_UNSETS;

// The one exception boundary. guarded_call runs body (which returns a Tcl
// code) with an escape context for interp installed; an exception from it
// becomes TCL_ERROR with its message as the result of interp (a stopped
// evaluation keeps the result and error code it already has). Nothing
// escapes it. Every error leaving it has the error code of its class
// (base/escape.h), set where it was raised or returned.
template <class Body>
int guarded_call(Tcl_Interp* interp, Body&& body) noexcept {
  EscapeScope escape(interp);
  try {
    return body();
  } catch (...) {
    set_error_result(interp, caught_error());
    return TCL_ERROR;
  }
}

// For exported functions a foreign caller may call with no context of its
// own: an exception from body is reported as the result of the innermost
// evaluation active on this thread (if any) and false is returned.
template <class Body>
bool guarded_for_caller(Body&& body) noexcept {
  try {
    body();
    return true;
  } catch (...) {
    if (EscapeContext* ctx = current_escape()) set_error_result(ctx->interp, caught_error());
    return false;
  }
}

// Results kept in a quorix word's Tcl_Obj (wordcache.cc). A word whose text
// needs no substitution always evaluates to the same value at the same
// precision, so its result is kept in the word after a successful
// evaluation. new_result_epoch gives the record a number never used before
// (at every change of precision), which makes every kept result invalid.
// cached_result: the kept result of word for this record and precision, or
// null. remember_result: keeps result in word, if word qualifies and the
// record's epoch is still the one the evaluation started with.
void new_result_epoch(InterpState* state) noexcept;
// word_program: the compiled form of word (made at its first use and kept
// in the word), or null when its text has no variable or command or lies
// outside the compiled subset; or null with *noMemory set when memory ran
// out while compiling (the word is left as it was).
ExprProgram* word_program(Tcl_Interp* interp, Tcl_Obj* word, InterpState* state,
                          bool* noMemory) noexcept;
// run_program: Qx_ExprString for a compiled word: the same result, message
// and side effects. Wants kProgramStackRoom bytes of stack: with that much
// left, no evaluator level of a compiled text can come near the reserve
// that ends a too deep evaluation (the subset is at most 24 levels deep,
// a few kilobytes each even under AddressSanitizer).
inline constexpr std::size_t kProgramStackRoom = std::size_t{256} << 10;
int run_program(Tcl_Interp* interp, const ExprProgram* prog, InterpState* state);
Tcl_Obj* cached_result(Tcl_Obj* word, const InterpState* state) noexcept;
void remember_result(Tcl_Obj* word, const InterpState* state, std::uint64_t epoch,
                     Tcl_Obj* result) noexcept;

// evaluate_expression: Qx_ExprString, in exact mode when exact is set (the
//   result as an integer or num/den, operand texts of that form read as
//   fractions).
int evaluate_expression(Tcl_Interp* interp, const char* text, InterpState* state, bool exact);

// The variables' traces (installed by Quorix_Init; the rounding's is
// "bound" or "nearest", as QX_ROUND_BOUND and QX_ROUND_NEAREST).
char* PrecisionTrace(ClientData clientData, Tcl_Interp* interp, const char* name1,
                     const char* name2, int flags);
char* RoundingTrace(ClientData clientData, Tcl_Interp* interp, const char* name1,
                    const char* name2, int flags);
void set_epsilon(InterpState* state);
// Drops the record's epsilon reference (FreeInterpState).
void release_epsilon(InterpState* state) noexcept;

}  // namespace qx
