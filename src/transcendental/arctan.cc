// The arctangent to any bound by the bit-burst method (Brent 1976; Brent
// and Zimmermann, Modern Computer Arithmetic, 4.9.1), and the arcsine,
// arccosine and two-argument arctangent through it: the approximations
// that the correctly rounded results are decided from.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/escape.h"
#include "transcendental/transcendental.h"

namespace qx {

namespace {

// Halvings y -> y / (1 + sqrt(1 + y^2)) bring y <= 1 below 2^-kBurstStartZeros
// before the first chunk: then its series gains 2 kBurstStartZeros places a
// term. At most kMaxHalvings are needed (from y = 1). The first chunk keeps
// kFirstChunkPlaces places below the point; each next one twice as many,
// up to the whole grid. Measured on atan(1) at 10000 places (ms, a loaded
// machine), start zeros against first chunk places 16 / 32 / 64: 2: 12.2
// 19.1 36.6; 4: 7.5 9.3 15.4; 6: 6.9 7.5 10.2; 8: 7.0 7.2 9.3; 10: 7.5 7.2
// 8.4; 12: 8.6 8.0 8.8.
constexpr int kBurstStartZeros = 8;
constexpr int kMaxHalvings = 12;
constexpr std::int32_t kFirstChunkPlaces = 16;
// More stages than any grid below 2^31 places can take (the chunks double).
constexpr int kMaxStages = 40;

// The Taylor series of arctan c, c = a / 2^m, over the terms [l, r), k >= 1:
// term k / term (k - 1) = p(k) / q(k) with p(k) = -a^2 (2k - 1) and
// q(k) = 2^2m (2k + 1). The sum over [l, r) of prod_{i = l..k} p(i)/q(i)
// is T / (B 2^(2m (r - l))) with B = prod (2k + 1) and P = prod p(k):
// [l, mid) + [mid, r) has T = T1 B2 2^(2m (r - mid)) + P1 T2.
struct AtanSplit {
  ZOwner p, b, t;
};

void atan_split(BigInt a2, std::int32_t m, std::int64_t l, std::int64_t r, bool need_p, AtanSplit* out) {
  if (r - l == 1) {
    ZOwner p;
    zmuli(a2, static_cast<std::int32_t>(2 * l - 1), p.out());
    BigInt neg = p.release();
    neg.sign = 1;
    out->p.assign(neg);
    itoz(static_cast<std::int32_t>(2 * l + 1), out->b.out());
    zcopy(out->p, out->t.out());
    return;
  }
  const std::int64_t mid = l + (r - l) / 2;
  AtanSplit left, right;
  atan_split(a2, m, l, mid, true, &left);
  atan_split(a2, m, mid, r, need_p, &right);
  ZOwner tb, tbs, pt;
  zmul(left.t, right.b, tb.out());
  zshift(tb, static_cast<std::int32_t>(2 * m * (r - mid)), tbs.out());
  zmul(left.p, right.t, pt.out());
  zadd(tbs, pt, out->t.out());
  zmul(left.b, right.b, out->b.out());
  if (need_p) zmul(left.p, right.p, out->p.out());
  work_poll(zproduct_work(out->t->len));
}

// arctan(a / 2^m) 2^w, for |a / 2^m| < 2^-k (k >= 1), within 2 units: the
// series is cut after n terms, where the first left out, alternating and
// decreasing, is below 2^-k(2n + 1) <= 2^-(w + 2); the quotient's
// truncation adds less than a unit.
void atan_of_chunk(BigInt a, std::int32_t m, std::int32_t k, std::int32_t w, BigInt* res) {
  const std::int64_t n = std::max<std::int64_t>(1, (std::int64_t{w} + 2 - k + 2 * k - 1) / (2 * k));
  ZOwner num;
  if (n == 1) {
    zcopy(a, num.out());
  } else {
    ZOwner a2;
    zsquare(a, a2.out());
    AtanSplit s;
    atan_split(a2, m, 1, n, false, &s);
    // a / 2^m (1 + T / (B 2^(2m (n - 1))))
    ZOwner bs, sum;
    zshift(s.b, static_cast<std::int32_t>(2 * m * (n - 1)), bs.out());
    zadd(bs, s.t, sum.out());
    zmul(a, sum, num.out());
    // Over B 2^(m (2n - 1)), times 2^w.
    const std::int64_t down = m * (2 * n - 1) - w;
    ZOwner scaled, den;
    if (down <= 0) {
      zshift(num, static_cast<std::int32_t>(-down), scaled.out());
      zquo(scaled, s.b, res);
    } else {
      zshift(s.b, static_cast<std::int32_t>(down), den.out());
      zquo(num, den, res);
    }
    return;
  }
  zshift(num, w - m, res);
}

// Units below 2^-w of |v| (v != 0), as the index of the leading one.
std::int32_t leading_zeros(BigInt v, std::int32_t w) { return w - zhighbit(v) - 1; }

}  // namespace

Rational* qatan_burst(const Rational* x, const Rational* e) {
  if (qis_zero(x)) return qlink(qzero);
  // 2^-p <= e.
  const std::int64_t p = std::max<std::int64_t>(1, std::int64_t{zhighbit(e->den)} - zhighbit(e->num) + 1);
  QRef a(qabs(x));
  const bool invert = qrel(a, qone) > 0;
  if (invert) a.reset(qinv(a));
  // The error, in units of 2^-w, stays below 2^h (8 + 4 S) + 4 for h
  // halvings and S stages: the halvings' roundings (1.5 units each, halved
  // by every later halving: 3.5 in all), each stage's chunk (2 units) and
  // remainder (1 unit, carried on with a factor below 1.01), all doubled by
  // the halvings undone; pi / 2 adds 1.5.
  const double bound = std::exp2(kMaxHalvings) * (8 + 4.0 * kMaxStages) + 4;
  const std::int64_t wide = p + static_cast<std::int64_t>(std::ceil(std::log2(bound))) + 1;
  if (wide > kMaxInt / 4) raise_error(kNoMemory);
  const auto w = static_cast<std::int32_t>(wide);

  ZOwner y, top;
  zshift(a->num, w, top.out());
  zround_div(top, a->den, y.out());
  // tan(t / 2) = y / (1 + sqrt(1 + y^2)) on the grid: y has w places.
  int halvings = 0;
  ZOwner one, one2;
  zbitvalue(w, one.out());
  zbitvalue(2 * w, one2.out());
  while (!zis_zero(y) && leading_zeros(y, w) < kBurstStartZeros) {
    ZOwner y2, r2, root, den, ys, next;
    zsquare(y, y2.out());
    zadd(one2, y2, r2.out());
    zisqrt(r2, root.out());
    zadd(one, root, den.out());
    zshift(y, w, ys.out());
    zquo(ys, den, next.out());
    y.swap(next);
    ++halvings;
  }
  if (halvings > kMaxHalvings) raise_error(kNoMemory);  // not for y <= 1

  // arctan y = sum arctan c_j + arctan of the last remainder, c_j the
  // remainder cut to m_j places, the next remainder (x - c) / (1 + c x).
  ZOwner acc, x_j;
  x_j.swap(y);
  std::int32_t m = kFirstChunkPlaces;
  for (int stage = 0; !zis_zero(x_j); ++stage) {
    if (stage >= kMaxStages) raise_error(kNoMemory);  // not for w < 2^31
    const std::int32_t k = leading_zeros(x_j, w);
    const std::int32_t mj = std::min(m, w);
    ZOwner c;
    zshift(x_j, mj - w, c.out());  // toward zero, the sign kept
    if (zis_zero(c)) {
      m *= 2;
      continue;
    }
    ZOwner chunk, sum;
    atan_of_chunk(c, mj, std::max(k, 1), w, chunk.out());
    zadd(acc, chunk, sum.out());
    acc.swap(sum);
    if (mj == w) break;
    // x' 2^w = (X - a 2^(w - m)) 2^(w + m) / (2^(w + m) + a X).
    ZOwner cs, d, ds, ax, base, den, next;
    zshift(c, w - mj, cs.out());
    zsub(x_j, cs, d.out());
    zshift(d, w + mj, ds.out());
    zmul(c, x_j, ax.out());
    zbitvalue(w + mj, base.out());
    zadd(base, ax, den.out());
    zquo(ds, den, next.out());
    x_j.swap(next);
    m = mj * 2;
  }
  ZOwner total;
  zshift(acc, halvings, total.out());
  if (invert) {
    // arctan(1/a) = pi/2 - arctan a.
    ZOwner pi, half, d;
    zfixed_pi(w, pi.out());
    zshift(pi, -1, half.out());
    zsub(half, total, d.out());
    total.swap(d);
  }
  if (qis_neg(x) && !zis_zero(total)) {
    BigInt neg = total.release();
    neg.sign = 1;
    total.assign(neg);
  }
  return qbinary_fraction(total, w);
}

Rational* qasin_burst(const Rational* x, const Rational* e) {
  // arcsin x = arctan(x / sqrt(1 - x^2)); with s to e/4 (rounded down, so
  // x^2 + s'^2 >= 1 - 2 e/4 between s and its value) the angle moves by at
  // most |x| (e/4) / (x^2 + s'^2) < e/2.
  QRef e4(qscale(e, -2)), e2(qscale(e, -1));
  QRef s(qlegtoleg(x, e4, 0));
  if (qis_zero(s)) {
    QRef pi(qpi(e));
    QRef r(qscale(pi, -1));
    return qis_neg(x) ? qneg(r) : r.release();
  }
  QRef t(qdiv(x, s));
  return qatan_burst(t, e2);
}

Rational* qacos_burst(const Rational* x, const Rational* e) {
  // pi/2 - arcsin x, each to e/2.
  QRef e2(qscale(e, -1));
  QRef pi(qpi(e));
  QRef half_pi(qscale(pi, -1));
  QRef s(qasin_burst(x, e2));
  return qsub(half_pi, s);
}

Rational* qatan2_burst(const Rational* y, const Rational* x, const Rational* e) {
  if (qis_zero(x)) {
    if (qis_zero(y)) return qlink(qzero);
    QRef pi(qpi(e));
    QRef half_pi(qscale(pi, -1));
    return qis_neg(y) ? qneg(half_pi) : half_pi.release();
  }
  QRef e2(qscale(e, -1));
  QRef q(qdiv(y, x));
  QRef t(qatan_burst(q, e2));
  if (!qis_neg(x)) return t.release();
  // The left half-plane: arctan(y / x) +- pi, pi to e/2.
  QRef pi(qpi(e2));
  return qis_neg(y) ? qsub(t, pi) : qadd(t, pi);
}

}  // namespace qx
