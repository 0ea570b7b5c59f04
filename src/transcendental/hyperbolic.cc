// Hyperbolic functions: the cosine by its own series with the exponential's
// reduction, the sine and tangent from it through sinh = sqrt(cosh^2 - 1).
#include "binding/escape.h"
#include "transcendental/transcendental.h"

namespace qx {

namespace {
constexpr int kCoshGuardBits = 10;

// sqrt(c^2 - 1) to e, negated for a negative x: |sinh x| from cosh x.
Rational* sinh_from_cosh(const Rational* c, const Rational* x, const Rational* e) {
  QRef c2(qsquare(c));
  QRef d(qdec(c2));
  QRef s(qsqrt(d, e));
  return qis_neg(x) ? qneg(s) : s.release();
}
}  // namespace

Rational* qdouble_angle(const Rational* c, int bits) {
  QRef sq(qsquare(c));
  QRef twice(qscale(sq, 1));
  QRef d(qdec(twice));
  return qbround(d, bits);
}

Rational* qcosh(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error("Illegal epsilon value for exp");
  if (qis_zero(x)) return qlink(qone);

  // cosh a from cosh(a / 2^n) by n doublings, as for the exponential.
  QRef a, e;
  int n = qexp_reduce(x, eps, &a, &e);
  QRef e2(qscale(e, -4));
  int fb = qprecision(e) + 1;
  int bits = fb + kCoshGuardBits;
  QRef a2(qsquare(a));

  // cosh a = sum a^(2i) / (2i)!.
  QRef sum(qlink(qone)), term(qlink(qone));
  for (std::int32_t k = 0; qrel(term, e2) > 0; k += 2) {
    QRef ta(qmul(term, a2));
    QRef tk(qdivi(ta, (k + 1) * (k + 2)));
    term.reset(qbround(tk, bits));
    QRef s(qadd(sum, term));
    sum.reset(qbround(s, bits));
  }
  // cosh 2y = 2 cosh^2 y - 1.
  for (int i = 0; i < n; ++i) sum.reset(qdouble_angle(sum, bits));
  return qbround(sum, fb);
}

Rational* qsinh(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error("Illegal epsilon value for sinh");
  if (qis_zero(x)) return qlink(x);
  QRef e(qscale(eps, -4));
  QRef c(qcosh(x, e));
  return sinh_from_cosh(c, x, e);
}

Rational* qtanh(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error("Illegal epsilon value for tanh");
  if (qis_zero(x)) return qlink(x);
  QRef e(qscale(eps, -4));
  QRef c(qcosh(x, e));
  QRef s(sinh_from_cosh(c, x, e));
  return qdiv(s, c);
}

}  // namespace qx
