// Real functions computed to an error bound: every operation takes borrowed
// Rational arguments and an epsilon > 0 and returns a new reference within
// epsilon of the true value (exact where the function is). Errors leave
// through raise_error.
#pragma once

#include "rational/rational.h"

namespace qx {

// ---------------------------------------------------------- roots, powers, modulus
Rational* qsqrt(const Rational* x, const Rational* eps);
Rational* qhypot(const Rational* x, const Rational* y, const Rational* eps);
Rational* qlegtoleg(const Rational* x, const Rational* eps, int negative);
Rational* qmod(const Rational* a, const Rational* b);
Rational* qpower(const Rational* x, const Rational* y, const Rational* eps);
Rational* qroot(const Rational* x, const Rational* n, const Rational* eps);

// ---------------------------------------------------------- exponential and logarithm
Rational* qexp(const Rational* x, const Rational* eps);
Rational* qln(const Rational* x, const Rational* eps);

// ---------------------------------------------------------- circular functions and pi
Rational* qcossign(const Rational* x, const Rational* eps, int* sinesign);
Rational* qcos(const Rational* x, const Rational* eps);
Rational* qsin(const Rational* x, const Rational* eps);
Rational* qtan(const Rational* x, const Rational* eps);
Rational* qasin(const Rational* x, const Rational* eps);
Rational* qacos(const Rational* x, const Rational* eps);
Rational* qatan(const Rational* x, const Rational* eps);
Rational* qatan2(const Rational* y, const Rational* x, const Rational* eps);
Rational* qpi(const Rational* eps);

// ---------------------------------------------------------- hyperbolic functions
Rational* qcosh(const Rational* x, const Rational* eps);
Rational* qsinh(const Rational* x, const Rational* eps);
Rational* qtanh(const Rational* x, const Rational* eps);

}  // namespace qx
