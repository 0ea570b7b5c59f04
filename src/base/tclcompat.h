// Where the Tcl 8.6 and Tcl 9 interfaces differ, the one place that bridges
// them; everything else is written to the API the two share.
#pragma once

#include <tcl.h>

// Tcl's big-integer interface. Tcl 9's header includes libtommath's own
// unless told that the declarations it carries itself are enough.
#define TCL_NO_TOMMATH_H
#include <tclTomMath.h>

#include <climits>

// Tcl 9's Tcl_ObjType has a version field and optional procedures after the
// four of Tcl 8.6; TCL_OBJTYPE_V0 fills them for a type that has none. A
// type is written { name, free, dup, update, setFromAny QX_OBJTYPE_V0 }.
#ifdef TCL_OBJTYPE_V0
#define QX_OBJTYPE_V0 , TCL_OBJTYPE_V0
#else
#define QX_OBJTYPE_V0
#endif

// Lengths and counts: int in Tcl 8.6 (whose later patch levels define
// Tcl_Size themselves), a pointer-sized signed integer in Tcl 9.
#ifndef TCL_SIZE_MAX
typedef int Tcl_Size;
#define TCL_SIZE_MAX INT_MAX
#endif

namespace qx {

// The Tcl versions whose stubs table a build accepts: 8.6 from Tcl 8's
// headers and 9.x from Tcl 9's (a library serves the major version it was
// compiled for; Tcl_InitStubs refuses the other).
inline constexpr char kTclVersions[] = "8.6-10";

}  // namespace qx
