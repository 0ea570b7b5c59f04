// Hyperbolic functions: the cosine by its own series with the exponential's
// reduction, the sine and tangent from it through sinh = sqrt(cosh^2 - 1);
// for large arguments the sine and tangent come from e^|x| instead.
#include <cmath>

#include "base/escape.h"
#include "transcendental/fixed.h"
#include "transcendental/transcendental.h"

namespace qx {

namespace {
// From |x| = 64 on, sinh and tanh come from e^|x|: sqrt(cosh^2 - 1) would
// take an integer root of a number of 4 |x| log2 e bits more than the
// precision, for a result that e^|x| / 2 already gives.
constexpr int kHyperbolicViaExpBits = 6;

bool large_argument(const Rational* x) { return qreduction_shift(x) > kHyperbolicViaExpBits; }

// The places by which cosh(x) must be finer for sqrt(cosh^2 - 1), whose
// slope coth x is about 1/|x| for small x: the written share eps/16 covers
// |x| >= 1/8.
int small_argument_guard(const Rational* x) {
  if (qreduction_shift(x) > 0) return 0;
  int g = static_cast<int>(std::ceil(-qlog2_mag(x))) - 3;
  return g > 0 ? g : 0;
}

// sqrt(c^2 - 1) to e, negated for a negative x: |sinh x| from cosh x.
Rational* sinh_from_cosh(const Rational* c, const Rational* x, const Rational* e) {
  QRef c2(qsquare(c));
  QRef d(qdec(c2));
  QRef s(qsqrt(d, e));
  return qis_neg(x) ? qneg(s) : s.release();
}

// cosh of x to eps / 2^g.
Rational* cosh_guarded(const Rational* x, const Rational* eps, int g) {
  if (g == 0) return qcosh(x, eps);
  qnote_guarded();
  QRef e(qshare(eps, g));
  return qcosh(x, e);
}

// E = e^|x| as En / 2^d; 2^places / (E + add) rounded, add 0 or 1.
void inverse_fixed(const Rational* en, int places, int add, BigInt* res) {
  const int d = zhighbit(en->den);
  ZOwner top, below;
  zbitvalue(places + d, top.out());
  if (add) {
    ZOwner one;
    zbitvalue(d, one.out());
    zadd(en->num, one, below.out());
  } else {
    zcopy(en->num, below.out());
  }
  zround_div(top, below, res);
}
}  // namespace

Rational* qcosh(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for exp");
  if (qis_zero(x)) return qlink(qone);

  // cosh a from cosh(a / 2^n) by n doublings, as for the exponential, with
  // its guard places for a large result (cosh x < e^|x|).
  QRef a, e;
  int n = qexp_reduce(x, eps, &a, &e);
  int fb = qprecision(e) + 1;
  int bits = fb + kSeriesGuardBits;
  QRef ax(qabs(x));
  int g = qexp_guard(ax, bits, 0);
  if (g > 0) qnote_guarded();
  QRef e2(qshare(e, kShare + g));
  QRef a2(qsquare(a));
  ZOwner s;
  zfixed_cos(a2, e2, bits + g, false, n, nullptr, s.out());
  return qfixed_round(s, bits + g, fb);
}

Rational* qsinh(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for sinh");
  if (qis_zero(x)) return qlink(x);
  if (large_argument(x)) {
    // (E - 1/E) / 2 with E = e^|x| to eps/4, on fb + 1 places.
    qnote_guarded();
    QRef ax(qabs(x)), e4(qshare(eps, 2));
    QRef big(qexp(ax, e4));
    const int fb = qprecision(eps) + 2;
    const int d = zhighbit(big->den);
    ZOwner up, down, diff;
    zround_shift(big->num, d - (fb + 1), up.out());
    inverse_fixed(big, fb + 1, 0, down.out());
    zsub(up, down, diff.out());
    QRef r(qbinary_fraction(diff, fb + 2));
    return qis_neg(x) ? qneg(r) : r.release();
  }
  QRef e(qscale(eps, -kShare));
  QRef c(cosh_guarded(x, e, small_argument_guard(x)));
  return sinh_from_cosh(c, x, e);
}

Rational* qtanh(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for tanh");
  if (qis_zero(x)) return qlink(x);
  if (large_argument(x)) {
    // 1 - tanh |x| = 2 / (e^(2|x|) + 1) < 2^(1 - 2 |x| log2 e): +-1 once
    // that is below eps / 8, else 1 - 2 / (E + 1) with E = e^(2|x|).
    qnote_guarded();
    QRef one(qlink(qis_neg(x) ? qnegone : qone));
    const int fb = qprecision(eps) + 3;
    QRef ax(qabs(x));
    if (qreduction_shift(ax) > kMaxExpShift) raise_error(ErrorClass::kOverflow, "Very large argument for exp");
    if (2 * std::exp2(qlog2_mag(ax)) * 1.4426950408889634 >= fb + 1) return one.release();
    // The error d of E moves 2 / (E + 1) by 2d / E^2: E to eps E^2 / 8.
    const double le = 2 * std::exp2(qlog2_mag(ax)) * 1.4426950408889634;
    const std::int64_t g = qprecision(eps) + 3 - 2 * static_cast<std::int64_t>(le);
    QRef twice(qscale(ax, 1)), ee(qshare(qone, g > 0 ? g : 0));
    QRef big(qexp(twice, ee));
    ZOwner q, top, diff;
    inverse_fixed(big, fb + 1, 1, q.out());
    zbitvalue(fb, top.out());
    zsub(top, q, diff.out());
    QRef r(qbinary_fraction(diff, fb));
    return qis_neg(x) ? qneg(r) : r.release();
  }
  QRef e(qscale(eps, -kShare));
  QRef c(cosh_guarded(x, e, small_argument_guard(x)));
  QRef s(sinh_from_cosh(c, x, e));
  return qdiv(s, c);
}

}  // namespace qx
