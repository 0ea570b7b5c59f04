// The interpreter binding: per-interpreter record, package entry, the two
// commands and the precision variable.
#pragma once

#include <tcl.h>

#include "binding/escape.h"
#include "quorix.h"

// One per interpreter that loaded the package; shared by both commands and
// the precision trace. Freed (through Tcl_EventuallyFree) once both commands
// are gone and no evaluation that uses it is still running.
struct InterpState {
  Tcl_Interp* interp;
  const char* varName;      // always "qx_precision"
  int precision;            // 0 .. 10000; 17 after loading
  Rational* epsilon;        // 1/10^precision, one reference owned here
  Tcl_Command exprToken;    // null once quorix is deleted
  Tcl_HashTable* mathFuncTable;  // built at the first evaluation
  Tcl_Command formatToken;  // null once qxformat is deleted
};

namespace qx {

// The jump target of one active evaluation; the calling thread's escape
// slot points at the innermost one (null when none is active).
struct EscapeContext {
  Tcl_Interp* interp;
  EscapeContext* enclosing;
};

// Installs a context for the lifetime of the object and restores the
// enclosing one on every exit.
class EscapeScope {
 public:
  explicit EscapeScope(Tcl_Interp* interp) noexcept;
  ~EscapeScope();
  EscapeScope(const EscapeScope&) = delete;
  EscapeScope& operator=(const EscapeScope&) = delete;

 private:
  EscapeContext ctx_;
};

// The innermost context active on the calling thread, or null.
EscapeContext* current_escape() noexcept;

// Makes message the result of interp, with its error code (used by the
// catchers of ArithError); a null message (a stopped evaluation) leaves the
// result as it is.
void set_error_result(Tcl_Interp* interp, const char* message) noexcept;

// Precision variable trace (installed by Quorix_Init).
char* PrecisionTrace(ClientData clientData, Tcl_Interp* interp, const char* name1,
                     const char* name2, int flags);
void set_epsilon(InterpState* state);
// Drops the record's epsilon reference (FreeInterpState).
void release_epsilon(InterpState* state) noexcept;

// Frees the interpreter's math-function table, if it was built.
void free_math_table(InterpState* state) noexcept;

}  // namespace qx
