// Fills the stubs table that the library code calls Tcl through, as the
// package's init does: compiled with USE_TCL_STUBS, so Tcl_InitStubs is the
// stub library's check of the running Tcl against the headers' version.
#include "base/tclcompat.h"

const char* qx_init_stubs(Tcl_Interp* interp) { return Tcl_InitStubs(interp, qx::kTclVersions, 0); }
