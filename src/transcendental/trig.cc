// Circular functions, their inverses and pi. Cosine, sine and tangent come
// from one cosine routine that follows the sign of the sine through its
// doublings; the inverses stand on a half-angle arcsine series.
#include "binding/escape.h"
#include "transcendental/transcendental.h"

namespace qx {

namespace {
constexpr int kTrigGuardBits = 10;
// Products of two series indices below this bound fit an int32_t; past it
// the arcsine's factor is formed from BigInts (same exact value).
constexpr std::int32_t kSmallIndexLimit = 46340;

// k^2 / ((k + 1)(k + 2)), the ratio of consecutive arcsine terms over a^2.
Rational* asin_ratio(std::int32_t k) {
  if (k < kSmallIndexLimit) return iitoq(k * k, (k + 1) * (k + 2));
  QRef kq(itoq(k)), k1(itoq(k + 1)), k2(itoq(k + 2));
  QRef num(qsquare(kq)), den(qmul(k1, k2));
  return qdiv(num, den);
}
}  // namespace

Rational* qcossign(const Rational* x, const Rational* eps, int* sinesign) {
  if (qbad_epsilon(eps)) raise_error("Illegal epsilon value for cosine");
  if (qis_zero(x)) return qlink(qone);
  int fb = qprecision(eps) + 1;
  QRef e(qscale(eps, -4));

  // cos x from cos(x / 2^n) by n doublings; each one doubles the error, so
  // the series gets n more places.
  QRef a(qlink(x));
  int n = qreduction_shift(x);
  if (n > 0) {
    a.reset(qscale(x, -n));
    e.reset(qscale(e, -n));
  }
  QRef e2(qscale(e, -4));
  int bits = qprecision(e2) + kTrigGuardBits;
  QRef a2(qsquare(a));

  // cos a = sum (-1)^i a^(2i) / (2i)!.
  QRef sum(qlink(qone)), term(qlink(qone));
  for (std::int32_t k = 0; qrel(term, e2) > 0;) {
    k += 2;
    QRef ta(qmul(term, a2));
    // (k - 1) k fits an int only while k is small; beyond, divide twice.
    QRef tk(k < kSmallIndexLimit ? qdivi(ta, (k - 1) * k) : qdivi(QRef(qdivi(ta, k - 1)), k));
    term.reset(qbround(tk, bits));
    QRef s((k & 2) ? qsub(sum, term) : qadd(sum, term));
    sum.reset(qbround(s, bits));
  }
  // cos 2t = 2 cos^2 t - 1; sin 2t = 2 sin t cos t turns its sign exactly
  // when cos t < 0.
  for (int i = 0; i < n; ++i) {
    if (qis_neg(sum)) *sinesign = *sinesign ? 0 : 1;
    sum.reset(qdouble_angle(sum, bits));
  }
  return qbround(sum, fb);
}

Rational* qcos(const Rational* x, const Rational* eps) {
  int sinesign = qis_neg(x) ? 1 : 0;
  return qcossign(x, eps, &sinesign);
}

Rational* qsin(const Rational* x, const Rational* eps) {
  int sinesign = qis_neg(x) ? 1 : 0;
  if (qbad_epsilon(eps)) raise_error("Illegal epsilon value for sine");
  if (qis_zero(x)) return qlink(x);
  // The leg sqrt(1 - c^2) loses half the places of c near c = +-1: take the
  // cosine to eps^2.
  QRef e2(qsquare(eps));
  QRef c(qcossign(x, e2, &sinesign));
  return qlegtoleg(c, eps, sinesign);
}

Rational* qtan(const Rational* x, const Rational* eps) {
  int sinesign = qis_neg(x) ? 1 : 0;
  if (qbad_epsilon(eps)) raise_error("Illegal epsilon value for tangent");
  if (qis_zero(x)) return qlink(x);
  QRef e2(qsquare(eps));
  QRef c(qcossign(x, e2, &sinesign));
  QRef s(qlegtoleg(c, e2, sinesign));
  QRef t(qdiv(s, c));
  return qbround(t, qprecision(eps) + 1);
}

Rational* qasin(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error("Illegal epsilon value for arcsine");
  if (qis_zero(x)) return qlink(qzero);
  if (qrel(x, qone) > 0 || qrel(x, qnegone) < 0) raise_error("Argument too large for asin");
  bool negative = qis_neg(x);
  QRef a(qabs(x));
  QRef e1(qscale(eps, -4));
  QRef e2(qscale(e1, -4));

  if (qrel(a, qonehalf) > 0) {
    // Half angle: arcsin a = 2 arcsin sqrt((1 - sqrt(1 - a^2)) / 2).
    QRef c(qlegtoleg(a, e2, 0));
    QRef d(qsub(qone, c));
    QRef t(qscale(d, -1));
    QRef s(qsqrt(t, e2));
    QRef r(qasin(s, e1));
    QRef twice(qscale(r, 1));
    return negative ? qneg(twice) : twice.release();
  }

  // arcsin a = sum (2i)! / (4^i (i!)^2 (2i + 1)) a^(2i+1); with k = 2i + 1
  // consecutive terms have the ratio a^2 k^2 / ((k + 1)(k + 2)) <= 1/4.
  e1.reset(qscale(eps, -8));
  QRef e3(qscale(e1, -4));
  int fb = qprecision(e1) + 1;
  int bits = fb + kTrigGuardBits;
  QRef sum(qlink(a)), term(qlink(a));
  QRef a2(qsquare(a));
  for (std::int32_t k = 1; qrel(term, e3) > 0; k += 2) {
    QRef f(asin_ratio(k));
    QRef ta(qmul(term, a2));
    QRef tf(qmul(ta, f));
    term.reset(qbround(tf, bits));
    QRef s(qadd(sum, term));
    sum.reset(qbround(s, bits));
  }
  QRef r(qbround(sum, fb));
  return negative ? qneg(r) : r.release();
}

Rational* qacos(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error("Illegal epsilon value for arccosine");
  if (qis_one(x)) return qlink(qzero);
  if (qrel(x, qone) > 0 || qrel(x, qnegone) < 0) raise_error("Argument too large for acos");
  // arccos x = arcsin sqrt(1 - x^2) for x >= 0, pi minus that below.
  QRef e(qscale(eps, -8));
  QRef s(qlegtoleg(x, e, 0));
  QRef r(qasin(s, eps));
  if (!qis_neg(x)) return r.release();
  QRef pi(qpi(eps));
  QRef d(qsub(pi, r));
  return qbround(d, qprecision(eps) + 1);
}

Rational* qatan(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error("Illegal epsilon value for arctangent");
  if (qis_zero(x)) return qlink(qzero);
  // arctan x = arcsin(|x| / sqrt(1 + x^2)), with the sign of x.
  QRef x2(qsquare(x));
  QRef x21(qinc(x2));
  QRef q(qdiv(x2, x21));
  QRef e(qscale(eps, -8));
  QRef s(qsqrt(q, e));
  QRef r(qasin(s, eps));
  return qis_neg(x) ? qneg(r) : r.release();
}

Rational* qatan2(const Rational* y, const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error("Illegal epsilon value for atan2");
  if (qis_zero(y)) {
    if (qis_neg(x)) return qpi(eps);
    return qlink(qzero);
  }
  if (!qis_neg(x) && !qis_zero(x)) {
    QRef q(qdiv(y, x));
    return qatan(q, eps);
  }
  // Half angle: tan(theta / 2) = (sqrt(x^2 + y^2) - x) / y, which stays
  // finite on the whole left half-plane.
  QRef e(qscale(eps, -4));
  QRef h(qhypot(x, y, e));
  QRef d(qsub(h, x));
  QRef u(qdiv(d, y));
  QRef t(qatan(u, e));
  return qscale(t, 1);
}

// Ramanujan's series (1914, eq. 29)
//   1/pi = sum_{i >= 0} C(2i, i)^3 (42i + 5) / 2^(12i + 4),
// summed exactly on integers: S / 2^shift is the partial sum. Consecutive
// terms have the ratio (C(2i+2, i+1) / C(2i, i))^3 (42i + 47) / (42i + 5) / 2^12,
// at most 0.0184 (at i = 0) and tending to 1/64, so the tail after the last
// term is below a fiftieth of it. We stop once the last term is below
// 2^(1 - bits); the tail then perturbs 1/pi by less than 2^(1 - bits) / 50 and
// pi by at most pi^2 times that, below 2^-(bits + 1); the final rounding adds
// at most 2^-(bits + 1). The total stays below 2^-bits, sixteen times finer
// than the caller's epsilon.
Rational* qpi(const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error("Bad epsilon value for pi");
  int bits = qprecision(eps) + 4;

  ZOwner sum, c(zconst_one);
  itoz(5, sum.out());
  std::int32_t shift = 4;
  for (std::int32_t i = 1;; ++i) {
    // C(2i, i) = C(2i - 2, i - 1) * 2(2i - 1) / i; both divisions below are
    // exact since i (odd) or i / 2 is prime to 2i - 1.
    ZOwner q, next;
    if (i & 1) {
      zdivi(c, i, q.out());
      zmuli(q, 2 * (2 * i - 1), next.out());
    } else {
      zdivi(c, i / 2, q.out());
      zmuli(q, 2 * i - 1, next.out());
    }
    c.swap(next);
    ZOwner c2, c3, term;
    zsquare(c, c2.out());
    zmul(c2, c, c3.out());
    zmuli(c3, 42 * i + 5, term.out());
    ZOwner shifted, s;
    zshift(sum, 12, shifted.out());
    zadd(shifted, term, s.out());
    sum.swap(s);
    shift += 12;
    if (shift - zhighbit(term) >= bits) break;
  }

  ZOwner one(zconst_one);
  QRef inv(qfrom_parts(one, sum));
  QRef pi(qscale(inv, shift));
  return qbround(pi, bits);
}

}  // namespace qx
