/*
 * quorix.h --
 *
 *	Public interface of the Quorix extension: exact arithmetic for Tcl.
 *	Load the library with "package require Quorix"; other extensions may
 *	call the functions below directly. Every function that can fail on
 *	arithmetic (Atoq, Qprintf) reports through the interpreter of the
 *	innermost Quorix evaluation active on the calling thread, if any.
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
 * provides the first storage (dynamic 0) and frees buffer with Tcl_Free
 * once dynamic is set. */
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

/* Evaluates one expression and leaves its value (or the error message) in
 * the interpreter result. state is the client data of the quorix command. */
QX_EXPORT int Qx_ExprString(Tcl_Interp *interp, const char *text,
			    InterpState *state);

/* The body of qxformat: argv[0] is the command name, argv[1] the format,
 * the rest the values. Sets the interpreter result. */
QX_EXPORT int Qx_FormatString(Tcl_Interp *interp, int argc,
			      const char *argv[]);

/* The formatter of qxformat: words[0] is the format, words[1] to
 * words[count-1] the values. Appends the text to the calling thread's
 * current Quorix output buffer. An arithmetic error is reported as the
 * result of the interpreter of the innermost Quorix evaluation active on
 * the thread (if any) and ends the formatting. */
QX_EXPORT void Qprintf(int count, const char **words);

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

/*
 * Tcl-style substitution into a ParseValue. None of them raises: failures
 * are Tcl errors with the message in the interpreter result. Every end
 * position (termPtr) receives the source position just after what was
 * consumed.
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

#ifdef __cplusplus
}
#endif

#endif /* QUORIX_H_INCLUDED */
