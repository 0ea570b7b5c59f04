// Where the Tcl 8.6 and Tcl 9 interfaces differ, the one place that bridges
// them.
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

// Lengths and counts: int in Tcl 8.6, a wider Tcl_Size from Tcl 8.7 on.
#ifndef TCL_SIZE_MAX
typedef int Tcl_Size;
#define TCL_SIZE_MAX INT_MAX
#endif
