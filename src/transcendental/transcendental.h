// Real functions computed to an error bound: every operation takes borrowed
// Rational arguments and an epsilon > 0 and returns a new reference within
// epsilon of the true value (exact where the function is). Results that equal
// an argument or one of the constants 0, 1, -1 are that record with one more
// reference. Errors leave through raise_error; messages are each function's
// own (an epsilon that is zero or negative is always refused).
//
// Every series is summed on binary fractions rounded (qbround) to a fixed
// number of guard places after each step, after the argument has been
// brought below 1; the result is rounded once more to the places the caller's
// epsilon asks for (qprecision).
#pragma once

#include "integer/integer.h"
#include "rational/rational.h"

namespace qx {

// ---------------------------------------------------------- roots, powers, modulus
// qsqrt: sqrt x, exact when x is the square of a rational, otherwise rounded
//   down to a multiple of 2^-b finer than eps; "Square root of negative
//   number" (checked first), "Bad epsilon value for sqrt".
Rational* qsqrt(const Rational* x, const Rational* eps);
// qhypot: sqrt(x^2 + y^2) to eps; "Bad epsilon value for hypot".
Rational* qhypot(const Rational* x, const Rational* y, const Rational* eps);
// qlegtoleg: sqrt(1 - x^2) to eps, negated when negative != 0; 0 for x = +-1;
//   "Bad epsilon value for legtoleg", "Leg too large in legtoleg" (|x| > 1).
Rational* qlegtoleg(const Rational* x, const Rational* eps, int negative);
// qmod: a mod b in [0, b), exact; "Non-positive modulus" unless b > 0.
Rational* qmod(const Rational* a, const Rational* b);
// qpower: x^y; exact (qpowi) for an integer y, else exp(y ln x) to eps, so a
//   fractional power of x <= 0 fails with the logarithm's message.
Rational* qpower(const Rational* x, const Rational* y, const Rational* eps);
// qroot: n-th root of x to eps (n = 2 through qsqrt); "Taking bad root of
//   number" unless n is a positive integer, "Taking even root of negative
//   number".
Rational* qroot(const Rational* x, const Rational* n, const Rational* eps);

// ---------------------------------------------------------- exponential and logarithm
// qexp: e^x, a binary fraction for x > 0 and its exact reciprocal for x < 0;
//   "Illegal epsilon value for exp", "Very large argument for exp" (|x| of
//   2^100000 and more).
Rational* qexp(const Rational* x, const Rational* eps);
// qln: ln x, a binary fraction, ln(1/x) == -ln x; "log of non-positive
//   number" (checked first), "Illegal epsilon for ln".
Rational* qln(const Rational* x, const Rational* eps);

// ---------------------------------------------------------- circular functions and pi
// qcossign: cos x to eps; *sinesign, started at the sign of x (1 negative),
//   ends as the sign of sin x; "Illegal epsilon value for cosine".
Rational* qcossign(const Rational* x, const Rational* eps, int* sinesign);
// qcos, qsin, qtan: "Illegal epsilon value for cosine / sine / tangent";
//   qtan also "Division by zero" when the cosine rounds to 0.
Rational* qcos(const Rational* x, const Rational* eps);
Rational* qsin(const Rational* x, const Rational* eps);
Rational* qtan(const Rational* x, const Rational* eps);
// qasin: arcsin x in [-pi/2, pi/2]; "Illegal epsilon value for arcsine",
//   "Argument too large for asin" (|x| > 1).
Rational* qasin(const Rational* x, const Rational* eps);
// qacos: arccos x in [0, pi]; "Illegal epsilon value for arccosine",
//   "Argument too large for acos".
Rational* qacos(const Rational* x, const Rational* eps);
// qatan: arctan x; "Illegal epsilon value for arctangent".
Rational* qatan(const Rational* x, const Rational* eps);
// qatan2: the angle of the point (x, y) in (-pi, pi], 0 for the origin;
//   "Illegal epsilon value for atan2".
Rational* qatan2(const Rational* y, const Rational* x, const Rational* eps);
// qpi: pi to eps, recomputed on every call; "Bad epsilon value for pi".
Rational* qpi(const Rational* eps);

// ---------------------------------------------------------- hyperbolic functions
// qcosh: cosh x; the exponential's messages ("Illegal epsilon value for exp",
//   "Very large argument for exp").
Rational* qcosh(const Rational* x, const Rational* eps);
// qsinh, qtanh: "Illegal epsilon value for sinh / tanh", then qcosh's.
Rational* qsinh(const Rational* x, const Rational* eps);
Rational* qtanh(const Rational* x, const Rational* eps);

// ---------------------------------------------------------- helpers of this folder
// An error bound must be a positive rational.
inline bool qbad_epsilon(const Rational* eps) { return qis_neg(eps) || qis_zero(eps); }
// The power of two above |x|: hb(num) - hb(den) + 1, or 0 when that is
// negative, so |x| / 2^n < 1.
int qreduction_shift(const Rational* x);
// The reduction of exp and cosh: *a = |x| / 2^n < 1 and *e = eps / 2^(n + 4),
//   room for the n squarings or doublings that undo it; returns n.
//   "Very large argument for exp" from |x| >= 2^100000 on.
int qexp_reduce(const Rational* x, const Rational* eps, QRef* a, QRef* e);
// 2c^2 - 1 rounded to bits binary places: the double-angle step of cos and
//   cosh.
Rational* qdouble_angle(const Rational* c, int bits);
// num / den (both taken over, den > 0, already coprime) as a new reference;
//   a zero numerator, 1 and -1 come back as the shared constants.
Rational* qfrom_parts(ZOwner& num, ZOwner& den);

}  // namespace qx
