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

#if defined(__GNUC__)
#define QX_EXPORT __attribute__((visibility("default")))
#else
#define QX_EXPORT
#endif

#define QUORIX_VERSION "1.2"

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

#ifdef __cplusplus
}
#endif

#endif /* QUORIX_H_INCLUDED */
