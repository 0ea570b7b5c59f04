/*
 * capi.c --
 *
 *	A program outside the library that uses every function quorix.h
 *	exports, built against an install through pkg-config (install.test).
 *	It prints one line per call; the test compares them.
 */

#include <stdio.h>
#include <quorix.h>

/* A ParseValue on a small inline array, so that the routines grow it. */
static char space[4];
static ParseValue pv;

static void
Fresh(void)
{
    if (pv.dynamic) {
	Qx_Free(pv.buffer);
    }
    pv.buffer = pv.next = space;
    pv.end = space + sizeof space - 1;
    pv.expand = QxExpandParseValue;
    pv.dynamic = NULL;
    pv.skip = 0;
}

static void
Show(const char *what, int code, Tcl_Interp *interp, const char *term)
{
    printf("%s: %d {%s} {%s} {%s}\n", what, code,
	    code == TCL_OK ? pv.buffer : "", Tcl_GetStringResult(interp),
	    code == TCL_OK ? term : "");
    Tcl_ResetResult(interp);
}

static void
Print(const char *format, const char *value)
{
    const char *words[2];

    words[0] = format;
    words[1] = value;
    Qprintf(2, words);
}

int
main(void)
{
    Tcl_Interp *interp = Tcl_CreateInterp();
    Tcl_Interp *safe;
    Tcl_CmdInfo info;
    InterpState *state;
    Qx_Output *outer, *inner, *failing;
    const char *format[] = {"qxformat", "%d and %.3f", "0x1f", "0.25"};
    const char *end, *term = NULL, *bad = "abc", *v;
    char *text;
    int code;

    if (Quorix_Init(interp) != TCL_OK) {
	return 1;
    }
    /* A safe child: Tcl 9 has no Tcl_MakeSafe, both Tcls have this. */
    safe = Tcl_CreateChild(interp, "safe", 1);
    printf("safe: %d\n", Quorix_SafeInit(safe));
    Tcl_DeleteInterp(safe);

    /* The state of the evaluator is the quorix command's client data. */
    Tcl_GetCommandInfo(interp, "quorix", &info);
    state = info.isNativeObjectProc ? info.objClientData : info.clientData;
    code = Qx_ExprString(interp, "fact(25) / 3.", state);
    printf("expr: %d %s\n", code, Tcl_GetStringResult(interp));
    code = Qx_ExprString(interp, "1/0", state);
    printf("expr: %d %s\n", code, Tcl_GetStringResult(interp));
    code = Qx_FormatString(interp, 4, format);
    printf("format: %d %s\n", code, Tcl_GetStringResult(interp));
    Tcl_ResetResult(interp);

    /* The rounding of the real functions, and a mode there is not. */
    code = Qx_SetRounding(state, QX_ROUND_NEAREST);
    printf("rounding: %d %d", code, Qx_GetRounding(state));
    Qx_ExprString(interp, "cos(1)", state);
    printf(" %s", Tcl_GetStringResult(interp));
    code = Qx_SetRounding(state, 5);
    printf(" %d %d {%s}\n", code, Qx_GetRounding(state), Tcl_GetStringResult(interp));
    Qx_SetRounding(state, QX_ROUND_BOUND);
    Tcl_ResetResult(interp);

    /* Qprintf into buffers the caller reads, one inside another. */
    outer = Qx_OutputOpen();
    Print("%d+", "12345678901234567890123");
    inner = Qx_OutputOpen();
    Print("%.2f", "2.5");
    printf("out of order: %s\n", Qx_OutputClose(outer) ? "closed" : "NULL");
    text = Qx_OutputClose(inner);
    printf("inner: %s\n", text);
    Qx_Free(text);
    Print("%s", "tail");
    text = Qx_OutputClose(outer);
    printf("outer: %s\n", text);
    Qx_Free(text);
    /* Evaluations in between print through buffers of their own. */
    outer = Qx_OutputOpen();
    Print("%s", "kept");
    Qx_ExprString(interp, "2**100 / 3.", state);
    Qx_FormatString(interp, 4, format);
    Print("%s", " and more");
    text = Qx_OutputClose(outer);
    printf("around evaluations: %s\n", text);
    Qx_Free(text);
    Tcl_ResetResult(interp);
    failing = Qx_OutputOpen();
    Print("%d", "1e2000000");
    printf("failed: %s\n", Qx_OutputClose(failing) ? "text" : "NULL");

    Qx_FreeRational(Atoq("1.5e-3 rest", &end));
    printf("atoq: {%s}\n", end);
    Qx_FreeRational(Atoq(bad, &end));
    printf("atoq: %d\n", end == bad);

    Fresh();
    code = QxParseBraces(interp, "a {nested} word} after", &term, &pv);
    Show("braces", code, interp, term);
    Fresh();
    code = QxParseBraces(interp, "unclosed", &term, &pv);
    Show("braces", code, interp, term);
    Tcl_SetVar(interp, "x", "forty-two", 0);
    Fresh();
    code = QxParseQuotes(interp, "x is $x, [string length $x]\" rest", '"', 1,
	    &term, &pv);
    Show("quotes", code, interp, term);
    Fresh();
    code = QxParseNestedCmd(interp, "expr {6 * 7}] rest", 1, &term, &pv);
    Show("command", code, interp, term);
    Fresh();
    QxExpandParseValue(&pv, 100);
    printf("expand: %d %d\n", pv.dynamic != NULL, pv.end - pv.buffer + 1 >= 100);
    Fresh();
    v = Qx_ParseVar(interp, "$x+1", &term, 0);
    printf("var: %s {%s}\n", v, term);
    v = Qx_ParseVar(interp, "$nosuch", &term, 0);
    printf("var: %s {%s}\n", v ? v : "NULL", Tcl_GetStringResult(interp));
    Qx_Free(NULL);

    Tcl_DeleteInterp(interp);
    return 0;
}
