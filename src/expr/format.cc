// The qxformat command body.
#include "binding/binding.h"

extern "C" QX_EXPORT int Qx_FormatString(Tcl_Interp* interp, int, const char*[]) {
  Tcl_SetResult(interp, const_cast<char*>("formatting is not available yet"), TCL_STATIC);
  return TCL_ERROR;
}
