// Where Tcl 8.6 and Tcl 9 differ in what this library uses, named once;
// everything else is written to the API the two share.
#pragma once

#include <tcl.h>

#include <climits>

// Lengths and counts: int in Tcl 8.6 (whose later patch levels define
// Tcl_Size themselves), a pointer-sized signed integer in Tcl 9.
#ifndef TCL_SIZE_MAX
typedef int Tcl_Size;
#define TCL_SIZE_MAX INT_MAX
#endif

// The fields Tcl 9 adds to Tcl_ObjType after setFromAnyProc, left unused:
// a type's definition ends with it under both.
#ifndef TCL_OBJTYPE_V0
#define TCL_OBJTYPE_V0
#endif

namespace qx {

// The Tcl versions whose stubs table a build accepts: 8.6 from Tcl 8's
// headers and 9.x from Tcl 9's (a library serves the major version it was
// compiled for; Tcl_InitStubs refuses the other).
inline constexpr char kTclVersions[] = "8.6-10";

}  // namespace qx
