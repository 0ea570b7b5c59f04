// Today's rational-series functions, kept as the reference the fixed-point
// kernels are checked against: each value a Rational rounded with qbround
// after every step. Only the tests use it.
#pragma once

#include "base/escape.h"
#include "transcendental/transcendental.h"

namespace qx::reference {

using qx::qreduction_shift;
using qx::qfrom_parts;

inline Rational* qpi(const Rational* eps);

// Exponential and natural logarithm: argument reduction, a power series on
// binary fractions with guard places, the reduction undone, one last rounding.


// Guard places of the exponential series and squarings: the rounding errors
// of the terms and of each squaring stay below the last place kept.
inline constexpr int kExpGuardBits = 10;
// The logarithm takes square roots until its argument is below 1 + 2^-16, so
// y = (x - 1) / (x + 1) < 2^-17 and each term gains at least 34 places.
inline constexpr std::int32_t kLnLimitNum = 65537;
inline constexpr std::int32_t kLnLimitDen = 65536;
inline constexpr int kLnBaseGuard = 16;
inline constexpr int kLnGuardBits = 5;
// Arguments from 2^kMaxExpShift on would need that many squarings and a
// result of astronomical size.
inline constexpr int kMaxExpShift = 100000;

inline int qexp_reduce(const Rational* x, const Rational* eps, QRef* a, QRef* e) {
  e->reset(qscale(eps, -4));
  a->reset(qabs(x));
  // Each squaring or doubling that undoes the reduction doubles the error,
  // so the series gets n more places.
  int n = qreduction_shift(x);
  if (n > 0) {
    if (n > kMaxExpShift) raise_error(ErrorClass::kOverflow, "Very large argument for exp");
    a->reset(qscale(*a, -n));
    e->reset(qscale(*e, -n));
  }
  return n;
}

inline Rational* qexp(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for exp");
  if (qis_zero(x)) return qlink(qone);

  // exp(a) = exp(a / 2^n)^(2^n) with a / 2^n < 1.
  QRef a, e;
  int n = reference::qexp_reduce(x, eps, &a, &e);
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

inline Rational* qln(const Rational* x, const Rational* eps) {
  if (qis_neg(x) || qis_zero(x)) raise_error(ErrorClass::kDomain, "log of non-positive number");
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon for ln");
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

// Hyperbolic functions: the cosine by its own series with the exponential's
// reduction, the sine and tangent from it through sinh = sqrt(cosh^2 - 1).


inline constexpr int kCoshGuardBits = 10;

// sqrt(c^2 - 1) to e, negated for a negative x: |sinh x| from cosh x.
inline Rational* sinh_from_cosh(const Rational* c, const Rational* x, const Rational* e) {
  QRef c2(qsquare(c));
  QRef d(qdec(c2));
  QRef s(qsqrt(d, e));
  return qis_neg(x) ? qneg(s) : s.release();
}

inline Rational* qdouble_angle(const Rational* c, int bits) {
  QRef sq(qsquare(c));
  QRef twice(qscale(sq, 1));
  QRef d(qdec(twice));
  return qbround(d, bits);
}

inline Rational* qcosh(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for exp");
  if (qis_zero(x)) return qlink(qone);

  // cosh a from cosh(a / 2^n) by n doublings, as for the exponential.
  QRef a, e;
  int n = reference::qexp_reduce(x, eps, &a, &e);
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
  for (int i = 0; i < n; ++i) sum.reset(reference::qdouble_angle(sum, bits));
  return qbround(sum, fb);
}

inline Rational* qsinh(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for sinh");
  if (qis_zero(x)) return qlink(x);
  QRef e(qscale(eps, -4));
  QRef c(reference::qcosh(x, e));
  return reference::sinh_from_cosh(c, x, e);
}

inline Rational* qtanh(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for tanh");
  if (qis_zero(x)) return qlink(x);
  QRef e(qscale(eps, -4));
  QRef c(reference::qcosh(x, e));
  QRef s(reference::sinh_from_cosh(c, x, e));
  return qdiv(s, c);
}

// Circular functions, their inverses and pi. Cosine, sine and tangent come
// from one cosine routine that follows the sign of the sine through its
// doublings; the inverses stand on a half-angle arcsine series.


inline constexpr int kTrigGuardBits = 10;
// Products of two series indices below this bound fit an int32_t; past it
// the arcsine's factor is formed from BigInts (same exact value).
inline constexpr std::int32_t kSmallIndexLimit = 46340;

// k^2 / ((k + 1)(k + 2)), the ratio of consecutive arcsine terms over a^2.
inline Rational* asin_ratio(std::int32_t k) {
  if (k < kSmallIndexLimit) return iitoq(k * k, (k + 1) * (k + 2));
  QRef kq(itoq(k)), k1(itoq(k + 1)), k2(itoq(k + 2));
  QRef num(qsquare(kq)), den(qmul(k1, k2));
  return qdiv(num, den);
}

inline Rational* qcossign(const Rational* x, const Rational* eps, int* sinesign) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for cosine");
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
    sum.reset(reference::qdouble_angle(sum, bits));
  }
  return qbround(sum, fb);
}

inline Rational* qcos(const Rational* x, const Rational* eps) {
  int sinesign = qis_neg(x) ? 1 : 0;
  return reference::qcossign(x, eps, &sinesign);
}

inline Rational* qsin(const Rational* x, const Rational* eps) {
  int sinesign = qis_neg(x) ? 1 : 0;
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for sine");
  if (qis_zero(x)) return qlink(x);
  // The leg sqrt(1 - c^2) loses half the places of c near c = +-1: take the
  // cosine to eps^2.
  QRef e2(qsquare(eps));
  QRef c(reference::qcossign(x, e2, &sinesign));
  return qlegtoleg(c, eps, sinesign);
}

inline Rational* qtan(const Rational* x, const Rational* eps) {
  int sinesign = qis_neg(x) ? 1 : 0;
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for tangent");
  if (qis_zero(x)) return qlink(x);
  QRef e2(qsquare(eps));
  QRef c(reference::qcossign(x, e2, &sinesign));
  QRef s(qlegtoleg(c, e2, sinesign));
  QRef t(qdiv(s, c));
  return qbround(t, qprecision(eps) + 1);
}

inline Rational* qasin(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for arcsine");
  if (qis_zero(x)) return qlink(qzero);
  if (qrel(x, qone) > 0 || qrel(x, qnegone) < 0) raise_error(ErrorClass::kDomain, "Argument too large for asin");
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
    QRef r(reference::qasin(s, e1));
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
    QRef f(reference::asin_ratio(k));
    QRef ta(qmul(term, a2));
    QRef tf(qmul(ta, f));
    term.reset(qbround(tf, bits));
    QRef s(qadd(sum, term));
    sum.reset(qbround(s, bits));
  }
  QRef r(qbround(sum, fb));
  return negative ? qneg(r) : r.release();
}

inline Rational* qacos(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for arccosine");
  if (qis_one(x)) return qlink(qzero);
  if (qrel(x, qone) > 0 || qrel(x, qnegone) < 0) raise_error(ErrorClass::kDomain, "Argument too large for acos");
  // arccos x = arcsin sqrt(1 - x^2) for x >= 0, pi minus that below.
  QRef e(qscale(eps, -8));
  QRef s(qlegtoleg(x, e, 0));
  QRef r(reference::qasin(s, eps));
  if (!qis_neg(x)) return r.release();
  QRef pi(reference::qpi(eps));
  QRef d(qsub(pi, r));
  return qbround(d, qprecision(eps) + 1);
}

inline Rational* qatan(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for arctangent");
  if (qis_zero(x)) return qlink(qzero);
  // arctan x = arcsin(|x| / sqrt(1 + x^2)), with the sign of x.
  QRef x2(qsquare(x));
  QRef x21(qinc(x2));
  QRef q(qdiv(x2, x21));
  QRef e(qscale(eps, -8));
  QRef s(qsqrt(q, e));
  QRef r(reference::qasin(s, eps));
  return qis_neg(x) ? qneg(r) : r.release();
}

inline Rational* qatan2(const Rational* y, const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for atan2");
  if (qis_zero(y)) {
    if (qis_neg(x)) return reference::qpi(eps);
    return qlink(qzero);
  }
  if (!qis_neg(x) && !qis_zero(x)) {
    QRef q(qdiv(y, x));
    return reference::qatan(q, eps);
  }
  // Half angle: tan(theta / 2) = (sqrt(x^2 + y^2) - x) / y, which stays
  // finite on the whole left half-plane.
  QRef e(qscale(eps, -4));
  QRef h(qhypot(x, y, e));
  QRef d(qsub(h, x));
  QRef u(qdiv(d, y));
  QRef t(reference::qatan(u, e));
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
inline Rational* qpi(const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Bad epsilon value for pi");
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

inline Rational* qpower(const Rational* x, const Rational* y, const Rational* eps) {
  if (qis_int(y)) return qpowi(x, y);
  QRef e(qscale(eps, -4));
  QRef t(reference::qln(x, e));
  QRef u(qmul(t, y));
  return reference::qexp(u, eps);
}

inline Rational* qroot(const Rational* x, const Rational* n, const Rational* eps) {
  if (qis_neg(n) || qis_zero(n) || !qis_int(n)) raise_error(ErrorClass::kDomain, "Taking bad root of number");
  if (qis_zero(x) || qis_one(x) || qis_one(n)) return qlink(x);
  if (n->num.len == 1 && n->num.digits[0] == 2) return qsqrt(x, eps);
  bool negative = qis_neg(x);
  if (negative && !zis_odd(n->num)) raise_error(ErrorClass::kDomain, "Taking even root of negative number");
  QRef a(qabs(x));
  QRef e(qscale(eps, -4));
  QRef t(reference::qln(a, e));
  QRef u(qdiv(t, n));
  QRef r(reference::qexp(u, eps));
  return negative ? qneg(r) : r.release();
}

}  // namespace qx::reference