// Circular functions, their inverses and pi. Cosine, sine and tangent come
// from one cosine routine that follows the sign of the sine through its
// doublings; the inverses stand on a half-angle arcsine series.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "base/escape.h"
#include "numtheory/numtheory.h"
#include "transcendental/fixed.h"
#include "transcendental/transcendental.h"

namespace qx {

namespace {
// Arguments from 2^kHugeAngleShift on are first brought into [-pi, pi]
// with pi to as many places as the argument has bits: n doublings on
// numbers of n places more would cost n squarings.
constexpr int kHugeAngleShift = 64;
// The most halvings the reduced argument gets beyond its own reduction.
constexpr int kMaxExtraHalvings = 128;
// qscale's own limit, whose message such arguments keep.
constexpr int kMaxScaleShift = 1000000;

// The places by which a step with slope 2^l (an amplification of about
// 2^l) needs a finer bound than its written share, which already covers a
// slope of 2^covered.
int slope_guard(double l, int covered) {
  int g = static_cast<int>(std::ceil(l)) - covered;
  if (g <= 0) return 0;
  qnote_guarded();
  return g;
}


// pi's last value per thread: acos, atan2 and the reduction of huge
// arguments ask for the same places again and again.
struct PiCache {
  std::int32_t bits = -1;
  ZOwner value;
};
thread_local PiCache pi_cache;
}  // namespace

void qforget_pi() noexcept {
  pi_cache.bits = -1;
  pi_cache.value.assign(zconst_zero);
}

namespace {

// x - 2 pi k with k the nearest integer to x / 2pi, to within 2^-places,
// as a binary fraction.
Rational* reduce_angle(const Rational* x, std::int32_t places) {
  const std::int32_t lx = qreduction_shift(x);
  const std::int32_t b = lx + places + 8;
  ZOwner pi;
  zfixed_pi(b, pi.out());
  // k = round(x 2^b / (2 pi 2^b)).
  ZOwner xs, twopi_den, k;
  zshift(x->num, b, xs.out());
  ZOwner twopi;
  zshift(pi, 1, twopi.out());
  zmul(twopi, x->den, twopi_den.out());
  zround_div(xs, twopi_den, k.out());
  // (x 2^b - k 2pi_b) / 2^b, rounded to places.
  ZOwner kp, rnum, rden, r;
  zmul(k, twopi, kp.out());
  zmul(kp, x->den, rden.out());
  zsub(xs, rden, rnum.out());
  ZOwner scaled;
  zshift(rnum, places, scaled.out());
  ZOwner full;
  zshift(x->den, b, full.out());
  zround_div(scaled, full, r.out());
  return qbinary_fraction(r, places);
}
}  // namespace

namespace {

// The terms of Ramanujan's series (1914, eq. 29)
//   1/pi = sum_{i >= 0} C(2i, i)^3 (42i + 5) / 2^(12i + 4)
// after the first have the ratios p(j) / q(j) = (2j - 1)^3 / (j^3 2^9):
// term i is (42i + 5) prod_{j <= i} p(j) / q(j), over 16. Binary splitting
// gives the sum over [l, r) as T / (Q 2^(9(r - l))) with P, Q the products
// of p and of j^3: [l, m) + [m, r) has T = T1 Q2 2^(9(r - m)) + P1 T2.
struct Split {
  ZOwner p, q, t;
};

void split(std::int32_t l, std::int32_t r, bool need_p, Split* out) {
  if (r - l == 1) {
    // (2l - 1)^3 and l^3 fit 64 bits for every l a BigInt's pi can need.
    const std::uint64_t a = 2 * static_cast<std::uint64_t>(l) - 1, j = static_cast<std::uint64_t>(l);
    wtoz(a * a * a, out->p.out());
    wtoz(j * j * j, out->q.out());
    zmuli(out->p, 42 * l + 5, out->t.out());
    return;
  }
  const std::int32_t m = l + (r - l) / 2;
  Split left, right;
  split(l, m, true, &left);
  split(m, r, need_p, &right);
  ZOwner tq, tqs, pt;
  zmul(left.t, right.q, tq.out());
  zshift(tq, 9 * (r - m), tqs.out());
  zmul(left.p, right.t, pt.out());
  zadd(tqs, pt, out->t.out());
  zmul(left.q, right.q, out->q.out());
  if (need_p) zmul(left.p, right.p, out->p.out());
  work_poll(zproduct_work(out->q->len));
}

// The index at which the written loop stops: the first i >= 1 with
// 4 + 12i - hb(C(2i, i)^3 (42i + 5)) >= bits, from log2 of the binomial by
// lgamma; 0 when that leaves a term's highest bit in doubt.
std::int32_t pi_terms(std::int32_t bits) {
  constexpr double kDoubt = 1e-6;
  for (std::int32_t i = 1;; ++i) {
    const double lb = (std::lgamma(2.0 * i + 1) - 2 * std::lgamma(i + 1.0)) / std::log(2.0);
    const double l = 3 * lb + std::log2(42.0 * i + 5);
    const double hb = std::floor(l);
    if (l - hb < kDoubt || hb + 1 - l < kDoubt) return 0;
    if (4 + 12.0 * i - hb >= bits) return i;
  }
}

// The written loop: C(2i, i)^3 kept exactly, the sum by Horner's rule.
void pi_by_terms(std::int32_t bits, BigInt* res) {
  ZOwner sum, c3(zconst_one);
  itoz(5, sum.out());
  std::int32_t shift = 4;
  for (std::int32_t i = 1;; ++i) {
    for (int j = 0; j < 3; ++j) {
      ZOwner next;
      zmuli(c3, 2 * (2 * i - 1), next.out());
      c3.swap(next);
    }
    for (int j = 0; j < 3; ++j) {
      ZOwner next;
      zdivi(c3, i, next.out());
      c3.swap(next);
    }
    ZOwner term, shifted, s;
    zmuli(c3, 42 * i + 5, term.out());
    zshift(sum, 12, shifted.out());
    zadd(shifted, term, s.out());
    sum.swap(s);
    shift += 12;
    work_poll(static_cast<std::uint64_t>(sum->len) + 6 * c3->len);
    if (shift - zhighbit(term) >= bits) break;
  }
  ZOwner top;
  zbitvalue(shift + bits, top.out());
  zround_div(top, sum, res);
}

}  // namespace

namespace {

// Chudnovsky's series (1988)
//   1/pi = 12 sum_k (-1)^k (6k)! (13591409 + 545140134 k) / ((3k)! k!^3 640320^(3k + 3/2))
// has the term ratios -p(k) / q(k) with p(k) = (6k - 5)(2k - 1)(6k - 1) and
// q(k) = k^3 640320^3 / 24, and gains 47.11 bits a term. Binary splitting
// gives the sum over [a, b) as T / Q, with P and Q the products of p and q
// and T = T1 Q2 + P1 T2 for [a, m) + [m, b); then
// pi = 426880 sqrt(10005) Q / T over [0, N).
constexpr std::uint64_t kChudnovskyQ = 10939058860032000ULL;  // 640320^3 / 24
constexpr double kChudnovskyBitsPerTerm = 47.11;

void chudnovsky_split(std::int32_t a, std::int32_t b, bool need_p, Split* out) {
  if (b - a == 1) {
    if (a == 0) {
      out->p.assign(zconst_one);
      out->q.assign(zconst_one);
      itoz(13591409, out->t.out());
      return;
    }
    ZOwner p1, p2;
    itoz(6 * a - 5, p1.out());
    zmuli(p1, 2 * a - 1, p2.out());
    zmuli(p2, 6 * a - 1, out->p.out());
    ZOwner q0, q1, q2;
    wtoz(kChudnovskyQ, q0.out());
    zmuli(q0, a, q1.out());
    zmuli(q1, a, q2.out());
    zmuli(q2, a, out->q.out());
    ZOwner c;
    wtoz(13591409 + 545140134ULL * static_cast<std::uint64_t>(a), c.out());
    zmul(c, out->p, out->t.out());
    if (a & 1) {
      BigInt t = out->t.release();
      t.sign = 1;
      out->t.assign(t);
    }
    return;
  }
  const std::int32_t m = a + (b - a) / 2;
  Split left, right;
  chudnovsky_split(a, m, true, &left);
  chudnovsky_split(m, b, need_p, &right);
  ZOwner tq, pt;
  zmul(left.t, right.q, tq.out());
  zmul(left.p, right.t, pt.out());
  zadd(tq, pt, out->t.out());
  zmul(left.q, right.q, out->q.out());
  if (need_p) zmul(left.p, right.p, out->p.out());
  work_poll(zproduct_work(out->q->len));
}

// pi 2^w to within 2 units: the truncation after n terms (either way, the
// series alternates) is below 2 (1 + 40.1 n) 2^(-47.11 n) <= 2^-(w + 2) of
// the sum, under 0.8 units of the result; the root's truncation costs 0.04
// units and the quotient's one.
void chudnovsky_pi(std::int32_t w, BigInt* res) {
  std::int32_t n = 1;
  while (1 + std::log2(1 + 40.1 * n) - kChudnovskyBitsPerTerm * n > -(w + 2.0)) ++n;
  Split whole;
  chudnovsky_split(0, n, false, &whole);
  ZOwner c, big, root, cq, num;
  itoz(10005, c.out());
  zshift(c, 2 * w, big.out());
  zsqrt(big, root.out());
  zmuli(whole.q, 426880, cq.out());
  zmul(root, cq, num.out());
  zquo(num, whole.t, res);
  work_poll(zproduct_work(num->len));
}

// log2 C(2i, i)^3 (42i + 5) - 6i, by Stirling's series
//   ln C(2i, i) = 2i ln 2 - ln(pi i) / 2 - 1/(8i) + 1/(192 i^3) - 1/(640 i^5) + 17/(14336 i^7) - ...
// whose remainder is below the first term left out, 0.0017 / i^9.
double binomial_excess(std::int64_t i) {
  const double x = static_cast<double>(i), x2 = x * x;
  const double sigma = (-1.0 / 8 + (1.0 / 192 + (-1.0 / 640 + 17.0 / 14336 / x2) / x2) / x2) / x;
  return -1.5 * std::log2(std::numbers::pi * x) + 3 * sigma / std::numbers::ln2 + std::log2(42 * x + 5);
}

// Below this many places the written sum is cheap; above, the fast path's
// Stirling estimates hold far beyond the margins below (from i = 20 on).
constexpr std::int32_t kPiFastBits = 128;
// Guard places of the fast path: it fails (and the written sum decides)
// when the value lies within its error bound, a few units of 2^-40, of a
// rounding boundary.
constexpr std::int32_t kPiFastGuard = 40;
// The excess's error (the libm logarithms, the series' remainder) stays far
// below this; a floor decided closer to an integer is left to the written
// sum.
constexpr double kPiExcessDoubt = 1e-9;

}  // namespace

bool zfixed_pi_fast(std::int32_t bits, BigInt* res) {
  if (bits < kPiFastBits || bits > kMaxInt - 2 * kPiFastGuard) return false;
  // The written loop stops at the first i with 4 + 12i - hb(term_i) >= bits,
  // term_i = C(2i, i)^3 (42i + 5), that is 6i + 4 - floor(excess(i)) >= bits
  // (increasing in i).
  auto stops = [bits](std::int64_t i, bool* sure) {
    const double l = binomial_excess(i);
    const double f = std::floor(l);
    if (l - f < kPiExcessDoubt || f + 1 - l < kPiExcessDoubt) *sure = false;
    return 6 * i + 4 - static_cast<std::int64_t>(f) >= bits;
  };
  bool sure = true, walking = true;
  std::int64_t n = std::max<std::int64_t>(1, (bits - 4) / 6);
  while (n > 1 && stops(n - 1, &walking)) --n;
  while (!stops(n, &walking)) ++n;
  // Only the two tests that place n need be sure.
  if (n > 1) stops(n - 1, &sure);
  stops(n, &sure);
  if (!sure) return false;
  // The written value is 2^bits / R with R the sum to term n, 1/pi - tau for
  // the tail tau after it: 2^bits / R = 2^bits (pi + pi^2 tau / (1 - pi tau)),
  // pi tau < 2^(1 - bits). In units of 2^-w, w = bits + G: pi from
  // Chudnovsky's series (error below 2), plus y = pi^2 tau 2^w from the
  // first twelve terms of the tail (each below 1/50 of the one before), by
  // doubles: its relative error stays below 2^-35.
  const std::int32_t w = bits + kPiFastGuard;
  double y = 0, last = 0;
  for (std::int64_t i = n + 1; i <= n + 12; ++i) {
    last = std::exp2(static_cast<double>(bits - 4 - 6 * i + kPiFastGuard) + binomial_excess(i));
    y += last;
  }
  y *= std::numbers::pi * std::numbers::pi;
  const double err = 3 + y * 0x1p-35 + last;
  ZOwner pi, yz, z, half, h;
  chudnovsky_pi(w, pi.out());
  wtoz(static_cast<std::uint64_t>(std::llround(y)), yz.out());
  zadd(pi, yz, z.out());
  // Rounded half up: decided when z + 2^(G-1) lies farther than err from
  // a multiple of 2^G.
  wtoz(std::uint64_t{1} << (kPiFastGuard - 1), half.out());
  zadd(z, half, h.out());
  std::uint64_t low = 0;
  for (std::int32_t i = std::min<std::int32_t>(h->len, 64 / kDigitBits); i-- > 0;)
    low = (low << kDigitBits) | h->digits[i];
  const std::uint64_t u = low & ((std::uint64_t{1} << kPiFastGuard) - 1);
  const auto margin = static_cast<std::uint64_t>(std::ceil(err));
  if (u < margin || u + margin >= (std::uint64_t{1} << kPiFastGuard)) return false;
  zshift(h, -kPiFastGuard, res);
  return true;
}

void zfixed_pi_written(std::int32_t bits, BigInt* res) {
  // The sum to the written loop's last term N: 2^shift / S = 16 / (5 + T/Q)
  // with T / Q the split sum over [1, N]. The error: consecutive terms have
  // the ratio (C(2i+2, i+1) / C(2i, i))^3 (42i + 47) / (42i + 5) / 2^12, at
  // most 0.0184 (at i = 0) and tending to 1/64, so the tail after the last
  // term is below a fiftieth of it. The loop stops once the last term is
  // below 2^(1 - bits); the tail then perturbs 1/pi by less than
  // 2^(1 - bits) / 50 and pi by at most pi^2 times that, below
  // 2^-(bits + 1); the final rounding adds at most 2^-(bits + 1): the total
  // stays below 2^-bits.
  const std::int32_t n = pi_terms(bits);
  if (n == 0) {
    pi_by_terms(bits, res);
    return;
  }
  // 16 / (5 + T / (Q 2^9n)) = 16 Q 2^9n / (5 Q 2^9n + T).
  Split whole;
  split(1, n + 1, false, &whole);
  ZOwner q9, five_q, den, top;
  zshift(whole.q, 9 * n, q9.out());
  zmuli(q9, 5, five_q.out());
  zadd(five_q, whole.t, den.out());
  zshift(q9, bits + 4, top.out());
  zround_div(top, den, res);
}

void zfixed_pi(std::int32_t bits, BigInt* res) {
  if (pi_cache.bits == bits) {
    zcopy(pi_cache.value, res);
    return;
  }
  ZOwner value;
  if (!zfixed_pi_fast(bits, value.out())) zfixed_pi_written(bits, value.out());
  zcopy(value, res);
  pi_cache.value.swap(value);
  pi_cache.bits = bits;
}

Rational* qcossign(const Rational* x, const Rational* eps, int* sinesign) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for cosine");
  if (qis_zero(x)) return qlink(qone);
  int fb = qprecision(eps) + 1;
  QRef e(qscale(eps, -kShare));

  // cos x from cos(x / 2^n) by n doublings; each one doubles the error, so
  // the series gets n more places.
  QRef a(qlink(x));
  int n = qreduction_shift(x);
  if (n > kMaxScaleShift) raise_error(ErrorClass::kOverflow, "Very large scale value");
  if (n > kHugeAngleShift) {
    // cos x = cos r for r = x - 2 pi k, known to eps / 2^10; the sine of r
    // has the sign of r.
    qnote_guarded();
    a.reset(reduce_angle(x, qprecision(eps) + 10));
    *sinesign = qis_neg(a) ? 1 : 0;
    if (qis_zero(a)) return qlink(qone);
    // r has all the places of eps, so every term of its series is a full
    // product: more halvings shorten the series by about two places a term.
    // Each costs a squaring to double back and two places: a value error d
    // at the angle t is an angle error d / sin t, which the doublings
    // double, and sin t halves with each halving.
    const int more = std::min(kMaxExtraHalvings, static_cast<int>(std::sqrt(qprecision(eps) + 64.0)) / 4);
    n = qreduction_shift(a) + more;
    e.reset(qscale(e, -more));
  }
  if (n > 0) {
    a.reset(qscale(a, -n));
    e.reset(qscale(e, -n));
  }
  QRef e2(qscale(e, -kShare));
  int bits = qprecision(e2) + kSeriesGuardBits;
  QRef a2(qsquare(a));

  // cos a = sum (-1)^i a^(2i) / (2i)!; cos 2t = 2 cos^2 t - 1, and
  // sin 2t = 2 sin t cos t turns its sign exactly when cos t < 0.
  ZOwner s;
  zfixed_cos(a2, e2, bits, true, n, sinesign, s.out());
  return qfixed_round(s, bits, fb);
}

Rational* qcos(const Rational* x, const Rational* eps) {
  int sinesign = qis_neg(x) ? 1 : 0;
  return qcossign(x, eps, &sinesign);
}

Rational* qsin(const Rational* x, const Rational* eps) {
  int sinesign = qis_neg(x) ? 1 : 0;
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for sine");
  if (qis_zero(x)) return qlink(x);
  // The leg sqrt(1 - c^2) loses half the places of c near c = +-1: take the
  // cosine to eps^2.
  QRef e2(qsquare(eps));
  QRef c(qcossign(x, e2, &sinesign));
  return qlegtoleg(c, eps, sinesign);
}

Rational* qtan(const Rational* x, const Rational* eps) {
  int sinesign = qis_neg(x) ? 1 : 0;
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for tangent");
  if (qis_zero(x)) return qlink(x);
  const int start = sinesign;
  QRef ek(qsquare(eps));
  QRef c(qcossign(x, ek, &sinesign));
  // s / c with s and c within ek errs by at most 2 ek / c^2: the written
  // ek = eps^2 serves while 4 ek <= eps c^2 for the least |cos x| that c
  // allows; nearer a pole the cosine is taken again, finer, until it does.
  // A cosine that rounds to 0 at the written ek is the division by zero of
  // the written algorithm, except at eps >= 1 (precision 0), where ek gives
  // the cosine no place below the half and is refined like the others.
  if (!qis_zero(c) || qreli(eps, 1) >= 0) {
    const double leps = qlog2_mag(eps);
    for (bool first = true;; first = false) {
      if (!qis_zero(c)) {
        // The test below on a lower bound of |c| - ek, by margins far above
        // qlog2_mag's error: where it holds so, the exact difference (whose
        // sum of fractions takes a gcd) would pass it too.
        const double lc = qlog2_mag(c), le = qlog2_mag(ek);
        if (le < lc - 2) {
          const double low = lc + std::log2(1 - std::exp2(le - lc)) - 1e-9;
          if (2 + le <= leps + 2 * low - 1e-6) break;
        }
      }
      QRef mag(qabs(c));
      QRef lo(qsub(mag, ek));
      double llo = qis_zero(c) || qis_neg(lo) || qis_zero(lo) ? -1e300 : qlog2_mag(lo);
      if (llo > -1e299 && 2 + qlog2_mag(ek) <= leps + 2 * llo) break;
      if (first) qnote_guarded();
      std::int64_t g = qprecision(ek) + 2;
      if (llo > -1e299) g = std::max<std::int64_t>(g, qprecision(eps) + 4 + 2 * static_cast<std::int64_t>(std::ceil(-llo)));
      ek.reset(qshare(qone, g));
      sinesign = start;
      do {
        c.reset(qcossign(x, ek, &sinesign));
        if (!qis_zero(c)) break;
        ek.reset(qsquare(ek));
        sinesign = start;
      } while (true);
    }
  }
  QRef s(qlegtoleg(c, ek, sinesign));
  if (qis_zero(c)) return qdiv(s, c);  // its "Division by zero"
  // qbround(s / c, p) without the quotient's gcd: the rounded integer
  // quotient of s 2^p by c, as qbround rounds it whatever s / c is written as.
  const std::int32_t p = qprecision(eps) + 1;
  ZOwner sn, top, below, r;
  zshift(zmag(s->num), p, sn.out());
  zmul(sn, c->den, top.out());
  zmul(s->den, zmag(c->num), below.out());
  zround_div(top, below, r.out());
  if (!zis_zero(r) && qis_neg(s) != qis_neg(c)) {
    BigInt neg = r.release();
    neg.sign = 1;
    r.assign(neg);
  }
  return qbinary_fraction(r, p);
}

namespace {

// One half-angle step of the arcsine: arcsin a = 2 arcsin s with
// s = sqrt((1 - sqrt(1 - a^2)) / 2), both roots to e2.
Rational* half_angle_sine(const Rational* a, const Rational* e2) {
  QRef c(qlegtoleg(a, e2, 0));
  QRef d(qsub(qone, c));
  QRef t(qscale(d, -1));
  return qsqrt(t, e2);
}

}  // namespace

Rational* qasin_written(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for arcsine");
  if (qis_zero(x)) return qlink(qzero);
  if (qrel(x, qone) > 0 || qrel(x, qnegone) < 0) raise_error(ErrorClass::kDomain, "Argument too large for asin");
  bool negative = qis_neg(x);
  QRef a(qabs(x));
  QRef e1(qscale(eps, -kShare));
  QRef e2(qscale(e1, -kShare));

  if (qrel(a, qonehalf) > 0) {
    QRef s(half_angle_sine(a, e2));
    QRef r(qasin_written(s, e1));
    QRef twice(qscale(r, 1));
    return negative ? qneg(twice) : twice.release();
  }

  // arcsin a = sum (2i)! / (4^i (i!)^2 (2i + 1)) a^(2i+1); with k = 2i + 1
  // consecutive terms have the ratio a^2 k^2 / ((k + 1)(k + 2)) <= 1/4, so
  // the rounding errors of the terms stay within a place.
  e1.reset(qscale(eps, -kFineShare));
  QRef e3(qscale(e1, -kShare));
  int fb = qprecision(e1) + 1;
  int bits = fb + kSeriesGuardBits;
  QRef r;
  if (qrel(a, e3) <= 0) {
    r.reset(qbround(a, fb));
  } else {
    QRef a2(qsquare(a));
    // The first term a is not on the grid: sum = round(a 2^bits) + T1.
    ZOwner t, s, top, first, lim, ad;
    zshift(a->num, bits, top.out());
    zmul(a->den, a2->den, ad.out());
    zfixed_step(top, a2->num, ad, 2, 3, t.out());
    zround_div(top, a->den, first.out());
    zadd(first, t, s.out());
    zfloor_fixed(e3, bits, lim.out());
    SeriesRatio ratio(a2, bits);
    FixedSum sum(s, bits);
    BigInt term = t;
    for (std::int32_t k = 3; zrel(term, lim) > 0; k += 2) {
      term = ratio.next(term, k, k, k + 1, k + 2);
      sum.add(term);
      work_poll(static_cast<std::uint64_t>(term.len) * (a2->num.len + 2));
    }
    r.reset(qfixed_round(sum.value(), bits, fb));
  }
  return negative ? qneg(r) : r.release();
}

namespace {

// sqrt(1 - x^2) as the written arccosine takes it. The arcsine's slope at
// s = sqrt(1 - x^2) is 1/|x|: the leg gets the places of 1/|x| that the
// share eps/256 does not cover.
Rational* acos_leg(const Rational* x, const Rational* eps) {
  int g = qis_zero(x) ? 0 : slope_guard(-qlog2_mag(x), kFineShare - 3);
  QRef e(qshare(eps, kFineShare + g));
  return qlegtoleg(x, e, 0);
}

}  // namespace

Rational* qacos_written(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for arccosine");
  if (qis_one(x)) return qlink(qzero);
  if (qrel(x, qone) > 0 || qrel(x, qnegone) < 0) raise_error(ErrorClass::kDomain, "Argument too large for acos");
  // arccos x = arcsin sqrt(1 - x^2) for x >= 0, pi minus that below.
  QRef s(acos_leg(x, eps));
  QRef r(qasin_written(s, eps));
  if (!qis_neg(x)) return r.release();
  QRef pi(qpi(eps));
  QRef d(qsub(pi, r));
  return qbround(d, qprecision(eps) + 1);
}

namespace {

// The guard places of the written arctangent's step through the arcsine
// (arcsin(|x| / sqrt(1 + x^2)), whose slope there is sqrt(1 + x^2), about
// |x|); where there are any, it takes the series of arctan(1/|x|) instead.
int atan_guard(const Rational* x) { return slope_guard(qlog2_mag(x) + 0.5, kFineShare - 3); }

// |x| / sqrt(1 + x^2), the written arctangent's arcsine argument (g = 0).
Rational* atan_sine(const Rational* x, const Rational* eps) {
  QRef x2(qsquare(x));
  QRef x21(qinc(x2));
  QRef q(qdiv(x2, x21));
  QRef e(qshare(eps, kFineShare));
  return qsqrt(q, e);
}

}  // namespace

Rational* qatan_written(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for arctangent");
  if (qis_zero(x)) return qlink(qzero);
  int g = atan_guard(x);
  if (g > 0) {
    // Where the written steps lack places, arctan |x| = pi/2 - arctan(1/|x|)
    // instead, by the series y - y^3/3 + y^5/5 - ... for y = 1/|x| < 1/16:
    // each term gains 8 places, and its two roundings (of y^k and of the
    // quotient) stay below a place; the places of log2 of the term count
    // cover them all, and pi/2 is within half a place.
    const int fb = qprecision(eps) + 1;
    int bits = fb + 4;
    for (int n = bits / 8 + 2; n > 0; n >>= 1) ++bits;
    QRef ax(qabs(x));
    QRef y(qinv(ax));
    QRef y2(qsquare(y));
    SeriesRatio ratio(y2, bits);
    ZOwner t, top, s;
    zshift(y->num, bits, top.out());
    zround_div(top, y->den, t.out());
    FixedSum sum(t, bits);
    BigInt term = t;
    for (std::int32_t k = 1; !zis_zero(term); ) {
      k += 2;
      ZOwner tk;
      term = ratio.next(term, 1, 1, 1, 1);
      const BigInt one{digits_one, 1, 0};
      zfixed_step(term, one, one, k, 1, tk.out());
      if (k & 2)
        sum.sub(tk);
      else
        sum.add(tk);
      work_poll(static_cast<std::uint64_t>(term.len) * (y2->num.len + y2->den.len + 2));
    }
    ZOwner pi, half, d;
    zfixed_pi(bits + 1, pi.out());
    zround_shift(pi, 2, half.out());
    zsub(half, sum.value(), d.out());
    QRef r(qfixed_round(d, bits, fb));
    return qis_neg(x) ? qneg(r) : r.release();
  }
  QRef s(atan_sine(x, eps));
  QRef r(qasin_written(s, eps));
  return qis_neg(x) ? qneg(r) : r.release();
}

namespace {

// The written two-argument arctangent's half angle on the left half-plane:
// tan(theta / 2) = (sqrt(x^2 + y^2) - x) / y, which stays finite there, and
// the bound *e its arctangent gets. An error d of h moves the angle by at
// most d / h, so h gets the places of 1/h below 1 that the share eps/16
// does not cover.
Rational* atan2_half(const Rational* y, const Rational* x, const Rational* eps, QRef* e) {
  QRef ax(qabs(x)), ay(qabs(y));
  QRef m(qmax(ax, ay));
  e->reset(qscale(eps, -kShare));
  int g = slope_guard(-qlog2_mag(m), kShare - 3);
  QRef eh(qshare(*e, g));
  QRef h(qhypot(x, y, eh));
  QRef d(qsub(h, x));
  return qdiv(d, y);
}

}  // namespace

Rational* qatan2_written(const Rational* y, const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for atan2");
  if (qis_zero(y)) {
    if (qis_neg(x)) return qpi(eps);
    return qlink(qzero);
  }
  if (!qis_neg(x) && !qis_zero(x)) {
    QRef q(qdiv(y, x));
    return qatan_written(q, eps);
  }
  QRef e;
  QRef u(atan2_half(y, x, eps, &e));
  QRef t(qatan_written(u, e));
  return qscale(t, 1);
}

namespace {

// Whether x lies in [-1, 1].
bool within_one(const Rational* x) { return qrel(x, qone) <= 0 && qrel(x, qnegone) >= 0; }

}  // namespace

int qasin_places(const Rational* x, const Rational* eps) {
  // The written half-angle steps, each to its own share, then the places
  // of the series' rounding; each step doubles the result.
  QRef a(qabs(x)), el(qlink(eps));
  int levels = 0;
  while (qrel(a, qonehalf) > 0) {
    QRef e1(qscale(el, -kShare));
    QRef e2(qscale(e1, -kShare));
    a.reset(half_angle_sine(a, e2));
    el.reset(e1.release());
    ++levels;
  }
  QRef e1(qscale(el, -kFineShare));
  return qprecision(e1) + 1 - levels;
}

int qacos_places(const Rational* x, const Rational* eps) {
  if (qis_neg(x)) return qprecision(eps) + 1;
  QRef s(acos_leg(x, eps));
  return qasin_places(s, eps);
}

int qatan_places(const Rational* x, const Rational* eps) {
  if (atan_guard(x) > 0) return qprecision(eps) + 1;
  QRef s(atan_sine(x, eps));
  return qasin_places(s, eps);
}

int qatan2_places(const Rational* y, const Rational* x, const Rational* eps) {
  if (qis_zero(y)) return qprecision(eps) + 4;  // pi's places
  if (!qis_neg(x) && !qis_zero(x)) {
    QRef q(qdiv(y, x));
    return qatan_places(q, eps);
  }
  QRef e;
  QRef u(atan2_half(y, x, eps, &e));
  return qatan_places(u, e) - 1;
}

Rational* qasin(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps) || !qnearest_wanted(eps) || qis_zero(x) || !within_one(x)) return qasin_written(x, eps);
  return qnearest_grid(qasin_places(x, eps), [x](const Rational* e) { return qasin_burst(x, e); });
}

Rational* qacos(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps) || !qnearest_wanted(eps) || qis_one(x) || !within_one(x)) return qacos_written(x, eps);
  return qnearest_grid(qacos_places(x, eps), [x](const Rational* e) { return qacos_burst(x, e); });
}

Rational* qatan(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps) || !qnearest_wanted(eps) || qis_zero(x)) return qatan_written(x, eps);
  return qnearest_grid(qatan_places(x, eps), [x](const Rational* e) { return qatan_burst(x, e); });
}

Rational* qatan2(const Rational* y, const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps) || !qnearest_wanted(eps) || (qis_zero(y) && !qis_neg(x))) return qatan2_written(y, x, eps);
  return qnearest_grid(qatan2_places(y, x, eps), [x, y](const Rational* e) { return qatan2_burst(y, x, e); });
}

Rational* qpi(const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Bad epsilon value for pi");
  int bits = qprecision(eps) + 4;
  ZOwner pi;
  zfixed_pi(bits, pi.out());
  return qbinary_fraction(pi, bits);
}

}  // namespace qx
