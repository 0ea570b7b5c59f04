// Square roots, hypotenuse, the other leg, modulus, real powers and roots.
#include <cstdint>

#include "binding/escape.h"
#include "numtheory/numtheory.h"
#include "transcendental/transcendental.h"

namespace qx {

int qreduction_shift(const Rational* x) {
  int n = zhighbit(x->num) - zhighbit(x->den) + 1;
  return n < 0 ? 0 : n;
}

Rational* qfrom_parts(ZOwner& num, ZOwner& den) { return qmake(num, den); }

Rational* qsqrt(const Rational* x, const Rational* eps) {
  if (qis_neg(x)) raise_error("Square root of negative number");
  if (qbad_epsilon(eps)) raise_error("Bad epsilon value for sqrt");
  if (qis_zero(x)) return qlink(qzero);
  if (qis_one(x)) return qlink(qone);

  // 2^-bits < eps; a larger x gets as many more places as it has bits.
  std::int64_t bits = std::int64_t{zhighbit(eps->den)} - zhighbit(eps->num) + 1;
  if (bits < 0) bits = 0;
  bits += qreduction_shift(x);

  // One integer root: sqrt(num * den * 4^bits) / den = sqrt(x) * 2^bits.
  // A shift of 2^31 bits or more cannot be represented.
  if (bits > INT32_MAX / 2) raise_error(kNoMemory);
  ZOwner shifted, n, s;
  zshift(x->num, static_cast<std::int32_t>(2 * bits), shifted.out());
  zmul(shifted, x->den, n.out());
  bool exact = zsqrt(n, s.out()) != 0;

  ZOwner num, den;
  if (exact) {
    // num and den are both squares: the root is s / (den * 2^bits) exactly.
    ZOwner d;
    zshift(x->den, static_cast<std::int32_t>(bits), d.out());
    zreduce(s, d, num.out(), den.out());
  } else {
    ZOwner t, p;
    zquo(s, x->den, t.out());
    zbitvalue(static_cast<std::int32_t>(bits), p.out());
    zreduce(t, p, num.out(), den.out());
  }
  return qfrom_parts(num, den);
}

Rational* qhypot(const Rational* x, const Rational* y, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error("Bad epsilon value for hypot");
  if (qis_zero(x)) return qabs(y);
  if (qis_zero(y)) return qabs(x);
  QRef x2(qsquare(x)), y2(qsquare(y));
  QRef sum(qadd(x2, y2));
  return qsqrt(sum, eps);
}

Rational* qlegtoleg(const Rational* x, const Rational* eps, int negative) {
  if (qbad_epsilon(eps)) raise_error("Bad epsilon value for legtoleg");
  if (qis_unit_mag(x) && qis_int(x)) return qlink(qzero);
  if (qis_zero(x)) return qlink(negative ? qnegone : qone);
  BigInt mag = x->num;
  mag.sign = 0;
  if (zrel(mag, x->den) >= 0) raise_error("Leg too large in legtoleg");
  QRef x2(qsquare(x));
  QRef rest(qsub(qone, x2));
  QRef r(qsqrt(rest, eps));
  return negative ? qneg(r) : r.release();
}

Rational* qmod(const Rational* a, const Rational* b) {
  if (qis_neg(b) || qis_zero(b)) raise_error("Non-positive modulus");
  if (qis_int(a) && qis_int(b)) {
    ZOwner r, one(zconst_one);
    zmod(a->num, b->num, r.out());
    return qfrom_parts(r, one);
  }
  QRef q(qquo(a, b));
  QRef qb(qmul(q, b));
  QRef r(qsub(a, qb));
  return qis_neg(r) ? qadd(r, b) : r.release();
}

Rational* qpower(const Rational* x, const Rational* y, const Rational* eps) {
  if (qis_int(y)) return qpowi(x, y);
  QRef e(qscale(eps, -4));
  QRef t(qln(x, e));
  QRef u(qmul(t, y));
  return qexp(u, eps);
}

Rational* qroot(const Rational* x, const Rational* n, const Rational* eps) {
  if (qis_neg(n) || qis_zero(n) || !qis_int(n)) raise_error("Taking bad root of number");
  if (qis_zero(x) || qis_one(x) || qis_one(n)) return qlink(x);
  if (n->num.len == 1 && n->num.digits[0] == 2) return qsqrt(x, eps);
  bool negative = qis_neg(x);
  if (negative && !zis_odd(n->num)) raise_error("Taking even root of negative number");
  QRef a(qabs(x));
  QRef e(qscale(eps, -4));
  QRef t(qln(a, e));
  QRef u(qdiv(t, n));
  QRef r(qexp(u, eps));
  return negative ? qneg(r) : r.release();
}

}  // namespace qx
