// Stand-ins for the math-function table while it is being written: an
// evaluation finds no functions, and a call fails with the no-such-function
// message. They are weak symbols, so the table's own definitions replace
// them without any change here.
#include <string>

#include "expr/expr.h"

namespace qx {

__attribute__((weak)) extern const FuncRow builtinFunctions[] = {
    {nullptr, 0, {0, 0, 0, 0, 0}, nullptr, nullptr},
};

__attribute__((weak)) void add_math_func(Tcl_HashTable*, const FuncRow&) {}

__attribute__((weak)) int expr_call(Tcl_Interp* interp, ExprCursor* cursor, ExprValue*,
                                    InterpState*) {
  const char* start = cursor->pos;
  const char* p = start;
  while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
         *p == '_') {
    ++p;
  }
  std::string name(start, p);
  Tcl_AppendResult(interp, "unknown math function \"", name.c_str(), "\"", nullptr);
  return TCL_ERROR;
}

}  // namespace qx
