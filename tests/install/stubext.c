/*
 * stubext.c --
 *
 *	A Tcl extension that calls Quorix through its stubs table: built with
 *	USE_QUORIX_STUBS against an install and linked with libquorixstub and
 *	Tcl's stub library only, never with the Quorix library (install.test).
 *	Its command "third x" evaluates x/3. with quorix's evaluator and
 *	formats it with Qprintf.
 */

#define USE_TCL_STUBS
#define USE_QUORIX_STUBS
#include <quorix.h>

static int
ThirdCmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    Tcl_CmdInfo info;
    Tcl_Obj *text;
    Qx_Output *out;
    const char *words[2];
    char *printed;

    (void) clientData;
    if (objc != 2 || !Tcl_GetCommandInfo(interp, "quorix", &info)) {
	Tcl_WrongNumArgs(interp, 1, objv, "x");
	return TCL_ERROR;
    }
    text = Tcl_ObjPrintf("%s / 3.", Tcl_GetString(objv[1]));
    Tcl_IncrRefCount(text);
    if (Qx_ExprString(interp, Tcl_GetString(text), info.objClientData)
	    != TCL_OK) {
	Tcl_DecrRefCount(text);
	return TCL_ERROR;
    }
    Tcl_DecrRefCount(text);
    out = Qx_OutputOpen();
    words[0] = "%.4f";
    words[1] = Tcl_GetStringResult(interp);
    Qprintf(2, words);
    printed = Qx_OutputClose(out);
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s %s",
	    Tcl_GetStringResult(interp), printed));
    Qx_Free(printed);
    return TCL_OK;
}

int
Stubext_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6-10", 0) == NULL
	    || Quorix_InitStubs(interp, QUORIX_VERSION, 0) == NULL) {
	return TCL_ERROR;
    }
    Tcl_CreateObjCommand(interp, "third", ThirdCmd, NULL, NULL);
    return TCL_OK;
}
