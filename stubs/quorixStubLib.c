/*
 * quorixStubLib.c --
 *
 *	Quorix_InitStubs, for extensions that call Quorix through its stubs
 *	table instead of linking the library. Built as the static
 *	libquorixstub and linked into such an extension, which is itself
 *	built with Tcl's stubs (USE_TCL_STUBS) and calls Tcl_InitStubs first.
 */

#ifndef USE_TCL_STUBS
#define USE_TCL_STUBS
#endif
#undef USE_QUORIX_STUBS

#include "quorix.h"

const QuorixStubs *quorixStubsPtr = NULL;

const char *
Quorix_InitStubs(
    Tcl_Interp *interp,
    const char *version,
    int exact)
{
    const QuorixStubs *stubs = NULL;
    const char *actual = Tcl_PkgRequireEx(interp, "Quorix", version, exact,
	    (void *) &stubs);

    if (actual == NULL) {
	return NULL;
    }
    if (stubs == NULL || stubs->magic != QUORIX_STUBS_MAGIC) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"this Quorix package provides no stubs table", -1));
	return NULL;
    }
    quorixStubsPtr = stubs;
    return actual;
}
