// Exponential and natural logarithm: argument reduction, a power series on
// binary fractions with guard places, the reduction undone, one last rounding.
#include "binding/escape.h"
#include "transcendental/transcendental.h"

namespace qx {

namespace {
// Guard places of the exponential series and squarings: the rounding errors
// of the terms and of each squaring stay below the last place kept.
constexpr int kExpGuardBits = 10;
// The logarithm takes square roots until its argument is below 1 + 2^-16, so
// y = (x - 1) / (x + 1) < 2^-17 and each term gains at least 34 places.
constexpr std::int32_t kLnLimitNum = 65537;
constexpr std::int32_t kLnLimitDen = 65536;
constexpr int kLnBaseGuard = 16;
constexpr int kLnGuardBits = 5;
// Arguments from 2^kMaxExpShift on would need that many squarings and a
// result of astronomical size.
constexpr int kMaxExpShift = 100000;
}  // namespace

int qexp_reduce(const Rational* x, const Rational* eps, QRef* a, QRef* e) {
  e->reset(qscale(eps, -4));
  a->reset(qabs(x));
  // Each squaring or doubling that undoes the reduction doubles the error,
  // so the series gets n more places.
  int n = qreduction_shift(x);
  if (n > 0) {
    if (n > kMaxExpShift) raise_error("Very large argument for exp");
    a->reset(qscale(*a, -n));
    e->reset(qscale(*e, -n));
  }
  return n;
}

Rational* qexp(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error("Illegal epsilon value for exp");
  if (qis_zero(x)) return qlink(qone);

  // exp(a) = exp(a / 2^n)^(2^n) with a / 2^n < 1.
  QRef a, e;
  int n = qexp_reduce(x, eps, &a, &e);
  QRef e2(qscale(e, -4));
  int fb = qprecision(e) + 1;
  int bits = fb + kExpGuardBits;

  // Taylor series sum a^k / k!.
  QRef sum(qlink(qone)), term(qlink(qone));
  for (std::int32_t k = 1; qrel(term, e2) > 0; ++k) {
    QRef ta(qmul(term, a));
    QRef tk(qdivi(ta, k));
    term.reset(qbround(tk, bits));
    QRef s(qadd(sum, term));
    sum.reset(qbround(s, bits));
  }
  for (int i = 0; i < n; ++i) {
    QRef sq(qsquare(sum));
    sum.reset(qbround(sq, bits));
  }
  QRef r(qbround(sum, fb));
  return qis_neg(x) ? qinv(r) : r.release();
}

Rational* qln(const Rational* x, const Rational* eps) {
  if (qis_neg(x) || qis_zero(x)) raise_error("log of non-positive number");
  if (qbad_epsilon(eps)) raise_error("Illegal epsilon for ln");
  if (qis_one(x)) return qlink(qzero);

  // ln(1/x) = -ln(x): work on an argument above 1.
  QRef a(qlink(x));
  bool inverted = zrel(x->num, x->den) < 0;
  if (inverted) a.reset(qinv(x));

  // The roots multiply the series' error by 2^(m - 1), about log2 of the
  // argument's bit count: e carries that many places more.
  int k = kLnBaseGuard;
  for (int n = qreduction_shift(a) >> 1; n != 0; n >>= 1) ++k;
  QRef e(qscale(eps, -k));
  int fb = qprecision(eps) + 1;
  int bits = qprecision(e) + kLnGuardBits;

  // Each square root halves the logarithm.
  QRef lim(iitoq(kLnLimitNum, kLnLimitDen));
  int m = 1;
  while (qrel(a, lim) > 0) {
    a.reset(qsqrt(a, e));
    ++m;
  }

  // ln a = 2 (y + y^3/3 + y^5/5 + ...) with y = (a - 1) / (a + 1).
  QRef below(qdec(a)), above(qinc(a));
  QRef y(qdiv(below, above));
  QRef y2(qsquare(y));
  QRef sum(qlink(y)), term(qlink(y));
  for (std::int32_t j = 1; qrel(term, e) > 0;) {
    j += 2;
    QRef ty(qmul(term, y2));
    term.reset(qbround(ty, bits));
    QRef tj(qdivi(term, j));
    QRef s(qadd(sum, tj));
    sum.reset(qbround(s, bits));
  }
  QRef scaled(qscale(sum, m));
  QRef r(qbround(scaled, fb));
  return inverted ? qneg(r) : r.release();
}

}  // namespace qx
