// Qx_ExprString: one evaluation with its own escape context.
#include "binding/binding.h"

extern "C" QX_EXPORT int Qx_ExprString(Tcl_Interp* interp, const char*, InterpState*) {
  Tcl_SetResult(interp, const_cast<char*>("expression evaluation is not available yet"), TCL_STATIC);
  return TCL_ERROR;
}
