// BigInt and Rational values as GMP's, for the tests that take GMP or MPFR
// as their oracle.
#pragma once

#include <gmp.h>

#include "rational/rational.h"

namespace qx {

inline void to_mpz(const BigInt& z, mpz_t m) {
  mpz_import(m, z.len, -1, sizeof(Digit), 0, 0, z.digits);
  if (z.sign) mpz_neg(m, m);
}

inline void to_mpq(const Rational* q, mpq_t m) {
  to_mpz(q->num, mpq_numref(m));
  to_mpz(q->den, mpq_denref(m));
}

}  // namespace qx
