/*
 * quorix.h --
 *
 *	Public interface of the Quorix extension: exact arithmetic for Tcl.
 *	Load the library with "package require Quorix". Other code calls the
 *	functions below either by linking the library (pkg-config quorix) or,
 *	as a Tcl extension that should not link it, through its stubs table:
 *	define USE_QUORIX_STUBS, call Quorix_InitStubs once the package is
 *	loaded and link the static libquorixstub (pkg-config --variable=stublibs
 *	quorix). The library reaches Tcl through Tcl's stubs, which
 *	Quorix_Init (or Quorix_SafeInit) sets up: it must have run, in any
 *	interpreter of the process, before any other function below is
 *	called. Every function that can fail on arithmetic (Atoq, Qprintf)
 *	reports through the interpreter of the innermost Quorix evaluation
 *	active on the calling thread, if any.
 */

#ifndef QUORIX_H_INCLUDED
#define QUORIX_H_INCLUDED

#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* On Windows the library's functions are exported from its DLL, and
 * imported by callers, with Tcl's DLLEXPORT and DLLIMPORT (tcl.h); the
 * library itself is built with BUILD_quorix, as Tcl's extensions are. */
#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(BUILD_quorix)
#    define QX_EXPORT DLLEXPORT
#  else
#    define QX_EXPORT DLLIMPORT
#  endif
#elif defined(__GNUC__)
#  define QX_EXPORT __attribute__((visibility("default")))
#else
#  define QX_EXPORT
#endif

#include "quorix_version.h" /* QUORIX_VERSION */

/* Per-interpreter record shared by the quorix and qxformat commands. */
typedef struct InterpState InterpState;

/* An exact reference-counted fraction (opaque outside the library). */
typedef struct Rational Rational;

/* A growable text buffer used by the substitution routines. The owner
 * provides the first storage (dynamic 0); once dynamic is set, buffer
 * belongs to the library's allocator and the owner frees it with Qx_Free
 * (which is Tcl_Free in a normal build, free in the sanitizer build). */
typedef struct ParseValue ParseValue;
struct ParseValue {
    char *buffer;		/* First byte of the storage. */
    char *next;			/* Where the next character goes. */
    char *end;			/* Last usable byte of the storage. */
    void (*expand)(ParseValue *pvPtr, int needed);
				/* Grows the storage: QxExpandParseValue. */
    ClientData dynamic;		/* Nonzero once buffer was allocated. */
    int skip;			/* Parse-only counter: while nonzero,
				 * variables are not read and commands are
				 * not run. */
};

QX_EXPORT int Quorix_Init(Tcl_Interp *interp);
QX_EXPORT int Quorix_SafeInit(Tcl_Interp *interp);

/* Evaluates one expression and leaves its value (or the error message,
 * with its error code) in the interpreter result. state is the client data
 * of interp's quorix command (objClientData of Tcl_GetCommandInfo). */
QX_EXPORT int Qx_ExprString(Tcl_Interp *interp, const char *text,
			    InterpState *state);

/* The body of qxformat: argv[0] is the command name, argv[1] the format,
 * the rest the values. Sets the interpreter result. */
QX_EXPORT int Qx_FormatString(Tcl_Interp *interp, int argc,
			      const char *argv[]);

/* The formatter of qxformat: words[0] is the format, words[1] to
 * words[count-1] the values. Appends the text to the calling thread's
 * current Quorix output buffer: the one opened last by Qx_OutputOpen. An
 * arithmetic error is reported as the result of the interpreter of the
 * innermost Quorix evaluation active on the thread (if any), ends the
 * formatting and marks the output failed. */
QX_EXPORT void Qprintf(int count, const char **words);

/* An output buffer of the calling thread, for Qprintf. */
typedef struct Qx_Output Qx_Output;

/* Opens a new output buffer on the calling thread, which becomes current
 * until it is closed; NULL when there is no memory for it. */
QX_EXPORT Qx_Output *Qx_OutputOpen(void);

/* Closes out, which must be the thread's last opened buffer still open,
 * and returns its text (NUL-terminated, freed with Qx_Free). NULL when a
 * Qprintf into it failed (the buffer is closed all the same), when out is
 * not the last one open, or when there is no memory. */
QX_EXPORT char *Qx_OutputClose(Qx_Output *out);

/* Frees a text from Qx_OutputClose or a ParseValue buffer the library
 * grew; NULL is ignored. */
QX_EXPORT void Qx_Free(void *block);

/* How the real functions (sqrt, exp, sin, pow, ...) of an interpreter
 * round their results, the setting of its variable qx_rounding:
 * QX_ROUND_BOUND ("bound", the default) gives a value within
 * 10^-qx_precision of the true one; QX_ROUND_NEAREST ("nearest") the
 * multiple of 10^-qx_precision nearest to it, ties to even. state is the
 * client data of the quorix command. Qx_SetRounding changes the setting
 * (and the variable) and returns TCL_OK, or TCL_ERROR for another mode
 * (with the message in the interpreter result; the setting stays). */
#define QX_ROUND_BOUND 0
#define QX_ROUND_NEAREST 1
QX_EXPORT int Qx_GetRounding(InterpState *state);
QX_EXPORT int Qx_SetRounding(InterpState *state, int mode);

/* Reads the number at the start of text exactly (0.1 is 1/10, 1.5e-3 is
 * 3/2000) and returns a new reference to it, in lowest terms. *end receives
 * the position just after the number, or text itself when no number starts
 * there (the result is then zero). On an arithmetic failure ("Exponent too
 * large") the message becomes the result of the interpreter of the
 * innermost Quorix evaluation active on the calling thread, if any, and the
 * result is zero with *end = text. */
QX_EXPORT Rational *Atoq(const char *text, const char **end);

/* Drops one reference obtained from Atoq; null is ignored. */
QX_EXPORT void Qx_FreeRational(Rational *q);

/* The exact value of a real result, for a program that embeds Tcl, shows
 * results as quorix prints them (rounded) and keeps the exact ones (the
 * quorix calculator's $_). Loading the package into an interpreter
 * registers a QxExactValue of the package as the interpreter's associated
 * data under QX_EXACT_VALUE_KEY; it goes when the package's commands go,
 * so look it up again before each use. While keep is nonzero, each
 * successful quorix evaluation that is not nested in another leaves in
 * value an object holding its real result before rounding, whose text
 * reads back in quorix as that value: the decimal that writes it (with at
 * least one place), or else num/den. For any other result value is NULL. The
 * record holds one reference to value and releases it when value is
 * replaced; the program may release it and set NULL itself (a result
 * handed out again without an evaluation leaves value alone). */
#define QX_EXACT_VALUE_KEY "Quorix exact value"
typedef struct QxExactValue {
    int keep;			/* Nonzero: keep the values, set by the
				 * program. */
    Tcl_Obj *value;		/* The last value kept, or NULL. */
} QxExactValue;

/*
 * Tcl-style substitution into a ParseValue. None of them raises: failures
 * are Tcl errors with the message in the interpreter result and its error
 * code set (TCL PARSE EXPR for malformed text, ARITH OVERFLOW for memory;
 * what Tcl set for a failed variable or command). Every end position
 * (termPtr) receives the source position just after what was consumed.
 */

/* Grows pvPtr so that at least needed more bytes fit, keeping the text
 * stored so far. When no memory is to be had the buffer stays as it was
 * (callers check the room afterwards). */
QX_EXPORT void QxExpandParseValue(ParseValue *pvPtr, int needed);

/* src is just after an opening brace: copies up to the matching close brace
 * without substitution (a backslash-newline becomes one space). */
QX_EXPORT int QxParseBraces(Tcl_Interp *interp, const char *src,
			    const char **termPtr, ParseValue *pvPtr);

/* src is just after the opening character: copies up to term, substituting
 * variables, bracketed commands and backslash sequences. */
QX_EXPORT int QxParseQuotes(Tcl_Interp *interp, const char *src, int term,
			    int flags, const char **termPtr,
			    ParseValue *pvPtr);

/* src is just after a [: runs the command up to its matching ] (flags
 * nonzero) or to the end of the text (flags 0), unless pvPtr->skip is set,
 * and appends its result. Codes such as break are passed on. */
QX_EXPORT int QxParseNestedCmd(Tcl_Interp *interp, const char *src,
			       int flags, const char **termPtr,
			       ParseValue *pvPtr);

/* src is at a $: parses $name, ${name} or $name(index) and returns the
 * variable's value (Tcl's storage: copy it at once), "$" for a lone $, ""
 * while skip is nonzero, or NULL with the message in the result. termPtr
 * may be NULL. */
QX_EXPORT const char *Qx_ParseVar(Tcl_Interp *interp, const char *src,
				  const char **termPtr, int skip);

/*
 * The stubs table: every function above but the two entry points Tcl calls
 * (Quorix_Init, Quorix_SafeInit). The package hands it to Tcl as its
 * clientData when it is provided, so an extension reaches the functions
 * through Quorix_InitStubs without linking the library. Entries are only
 * ever added at the end, so a table of a later version serves an
 * extension built against an earlier one.
 */
#define QUORIX_STUBS_MAGIC 0x51584331 /* "QXC1" */

typedef struct QuorixStubs {
    int magic;			/* QUORIX_STUBS_MAGIC */
    int (*qx_ExprString)(Tcl_Interp *interp, const char *text,
	    InterpState *state);
    int (*qx_FormatString)(Tcl_Interp *interp, int argc, const char *argv[]);
    void (*qprintf)(int count, const char **words);
    Rational *(*atoq)(const char *text, const char **end);
    void (*qx_FreeRational)(Rational *q);
    void (*qxExpandParseValue)(ParseValue *pvPtr, int needed);
    int (*qxParseBraces)(Tcl_Interp *interp, const char *src,
	    const char **termPtr, ParseValue *pvPtr);
    int (*qxParseQuotes)(Tcl_Interp *interp, const char *src, int term,
	    int flags, const char **termPtr, ParseValue *pvPtr);
    int (*qxParseNestedCmd)(Tcl_Interp *interp, const char *src, int flags,
	    const char **termPtr, ParseValue *pvPtr);
    const char *(*qx_ParseVar)(Tcl_Interp *interp, const char *src,
	    const char **termPtr, int skip);
    Qx_Output *(*qx_OutputOpen)(void);
    char *(*qx_OutputClose)(Qx_Output *out);
    void (*qx_Free)(void *block);
    int (*qx_GetRounding)(InterpState *state);
    int (*qx_SetRounding)(InterpState *state, int mode);
} QuorixStubs;

/* In the static libquorixstub, linked into the calling extension. Call
 * after Tcl_InitStubs: requires the package (version and exact as for
 * Tcl_PkgRequireEx) and sets quorixStubsPtr. Returns the version
 * provided, or NULL with the message in the interpreter result. */
const char *Quorix_InitStubs(Tcl_Interp *interp, const char *version,
	int exact);
extern const QuorixStubs *quorixStubsPtr;

#ifdef USE_QUORIX_STUBS
#define Qx_ExprString (quorixStubsPtr->qx_ExprString)
#define Qx_FormatString (quorixStubsPtr->qx_FormatString)
#define Qprintf (quorixStubsPtr->qprintf)
#define Atoq (quorixStubsPtr->atoq)
#define Qx_FreeRational (quorixStubsPtr->qx_FreeRational)
#define QxExpandParseValue (quorixStubsPtr->qxExpandParseValue)
#define QxParseBraces (quorixStubsPtr->qxParseBraces)
#define QxParseQuotes (quorixStubsPtr->qxParseQuotes)
#define QxParseNestedCmd (quorixStubsPtr->qxParseNestedCmd)
#define Qx_ParseVar (quorixStubsPtr->qx_ParseVar)
#define Qx_OutputOpen (quorixStubsPtr->qx_OutputOpen)
#define Qx_OutputClose (quorixStubsPtr->qx_OutputClose)
#define Qx_Free (quorixStubsPtr->qx_Free)
#define Qx_GetRounding (quorixStubsPtr->qx_GetRounding)
#define Qx_SetRounding (quorixStubsPtr->qx_SetRounding)
#endif

#ifdef __cplusplus
}
#endif

#endif /* QUORIX_H_INCLUDED */
