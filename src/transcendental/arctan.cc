// The arctangent to any bound by the bit-burst method (Brent 1976; Brent
// and Zimmermann, Modern Computer Arithmetic, 4.9.1), and the arcsine,
// arccosine and two-argument arctangent through it: the approximations
// that the correctly rounded results are decided from.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/escape.h"
#include "numtheory/numtheory.h"
#include "transcendental/fixed.h"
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
// 8.4; 12: 8.6 8.0 8.8. (That with a remainder divided out at each stage;
// the pair below, which divides only at the end, took 7.8 -> 7.1 ms.)
constexpr int kBurstStartZeros = 8;
constexpr int kMaxHalvings = 12;
constexpr std::int32_t kFirstChunkPlaces = 16;
// More stages than any grid below 2^31 places can take (the chunks double).
constexpr int kMaxStages = 40;

// The Taylor series of arctan c, c = a / 2^m: term k / term (k - 1) =
// p(k) / (b(k) 2^2m) with p(k) = -a^2 (2k - 1) and b(k) = 2k + 1.
void atan_leaf(BigInt a2, std::int64_t k, BigInt* p, BigInt* b) {
  ZOwner pk;
  zmuli(a2, static_cast<std::int32_t>(2 * k - 1), pk.out());
  BigInt neg = pk.release();
  neg.sign = 1;
  *p = neg;
  itoz(static_cast<std::int32_t>(2 * k + 1), b);
}

}  // namespace

void zsplit_sum(SplitLeaf leaf, BigInt base, std::int32_t shift, std::int64_t l, std::int64_t r, bool need_p,
                SplitSum* out) {
  if (r - l == 1) {
    leaf(base, l, out->p.out(), out->b.out());
    zcopy(out->p, out->t.out());
    return;
  }
  // [l, mid) + [mid, r): T = T1 B2 2^(shift (r - mid)) + P1 T2.
  const std::int64_t mid = l + (r - l) / 2;
  SplitSum left, right;
  zsplit_sum(leaf, base, shift, l, mid, true, &left);
  zsplit_sum(leaf, base, shift, mid, r, need_p, &right);
  ZOwner tb, tbs, pt;
  zmul(left.t, right.b, tb.out());
  zshift(tb, static_cast<std::int32_t>(shift * (r - mid)), tbs.out());
  zmul(left.p, right.t, pt.out());
  zadd(tbs, pt, out->t.out());
  zmul(left.b, right.b, out->b.out());
  if (need_p) zmul(left.p, right.p, out->p.out());
  work_poll(zproduct_work(out->t->len));
}

namespace {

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
    SplitSum s;
    zsplit_sum(atan_leaf, a2, 2 * m, 1, n, false, &s);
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

// v / u < 2^-k for this k (u, v > 0).
std::int32_t ratio_zeros(BigInt u, BigInt v) { return zhighbit(u) - zhighbit(v) - 1; }

// (u, v) shifted right by s >= 0, each truncated.
void shift_pair(ZOwner* u, ZOwner* v, std::int32_t s) {
  if (s <= 0) return;
  ZOwner nu, nv;
  zshift(*u, -s, nu.out());
  zshift(*v, -s, nv.out());
  u->swap(nu);
  v->swap(nv);
}

}  // namespace

Rational* qatan_burst(const Rational* x, const Rational* e) {
  if (qis_zero(x)) return qlink(qzero);
  if (qis_unit_mag(x) && qis_int(x)) {
    // arctan(+-1) = +-pi/4, from pi's fast series (to 4e).
    QRef e4(qscale(e, 2));
    QRef pi(qpi(e4));
    QRef quarter(qscale(pi, -2));
    return qis_neg(x) ? qneg(quarter) : quarter.release();
  }
  // 2^-p <= e.
  const std::int64_t p = std::max<std::int64_t>(1, std::int64_t{zhighbit(e->den)} - zhighbit(e->num) + 1);
  // The angle of the point (u, v), arctan(v / u) with 0 < v <= u, is
  // worked on as a pair of integers: a halving adds sqrt(u^2 + v^2) to u,
  // taking away a chunk c = a / 2^m multiplies by 1 - i c, so that neither
  // divides; u stays at least 2^(w + 2), so moving u or v by 1 moves the
  // angle by at most half a unit of 2^-w.
  // The error, in units of 2^-w, stays below 2^h (3 + h + 2.5 S) + 2 for h
  // halvings and S stages: the start and each halving's root and shift
  // (half a unit each), each stage's chunk (2 units) and shift (half a
  // unit), the last quotient (1.25), all doubled by the halvings undone;
  // pi / 2 adds one.
  const double bound = std::exp2(kMaxHalvings) * (3 + kMaxHalvings + 2.5 * kMaxStages) + 2;
  const std::int64_t wide = p + static_cast<std::int64_t>(std::ceil(std::log2(bound))) + 1;
  if (wide > kMaxInt / 4) raise_error(kNoMemory);
  const auto w = static_cast<std::int32_t>(wide);

  // arctan |x| = pi/2 - arctan(1/|x|) above 1.
  const bool invert = zrel(zmag(x->num), x->den) > 0;
  ZOwner u, v;
  {
    const BigInt big = invert ? zmag(x->num) : x->den, small = invert ? x->den : zmag(x->num);
    const std::int32_t up = w + 2 - zhighbit(big);
    zshift(big, std::max(up, 0), u.out());
    zshift(small, std::max(up, 0), v.out());
    shift_pair(&u, &v, -up);
  }
  int halvings = 0;
  while (!zis_zero(v) && ratio_zeros(u, v) < kBurstStartZeros) {
    ZOwner u2, v2, r2, root, next;
    zsquare(u, u2.out());
    zsquare(v, v2.out());
    zadd(u2, v2, r2.out());
    zsqrt(r2, root.out());
    zadd(u, root, next.out());
    u.swap(next);
    shift_pair(&u, &v, zhighbit(u) - (w + 3));
    ++halvings;
    work_poll(zproduct_work(u->len));
  }
  if (halvings > kMaxHalvings) raise_error(kNoMemory);  // not for v <= u

  ZOwner acc;
  std::int32_t m = kFirstChunkPlaces;
  for (int stage = 0; !zis_zero(v);) {
    const std::int32_t k = ratio_zeros(u, v);
    if (3 * std::int64_t{k} >= std::int64_t{w} + 2) {
      // arctan t = t - t^3/3 + ..., t < 2^-k: t itself is within a quarter
      // unit, its truncation within one.
      ZOwner vs, q, sum;
      zshift(v, w, vs.out());
      zquo(vs, u, q.out());
      zadd(acc, q, sum.out());
      acc.swap(sum);
      break;
    }
    // a = floor(v 2^m / u) from the top of u and v: a short division.
    const std::int32_t cut = std::max(0, zhighbit(u) - m - 40);
    ZOwner ut, vt, vts, c;
    zshift(u, -cut, ut.out());
    zshift(v, -cut, vt.out());
    zshift(vt, m, vts.out());
    zquo(vts, ut, c.out());
    if (zis_zero(c)) {
      m = std::min<std::int64_t>(2 * std::int64_t{m}, w);
      continue;
    }
    if (++stage > kMaxStages) raise_error(kNoMemory);  // not for w < 2^31
    // c < v / u (1 + 2^-30) < 2^-(k - 1).
    ZOwner chunk, sum;
    atan_of_chunk(c, m, std::max(k - 1, 1), w, chunk.out());
    zadd(acc, chunk, sum.out());
    acc.swap(sum);
    // (u + i v)(1 - i c) 2^m = (u 2^m + a v) + i (v 2^m - a u), then back
    // by 2^m.
    ZOwner us, av, nu, vs, au, nv;
    zshift(u, m, us.out());
    zmul(c, v, av.out());
    zadd(us, av, nu.out());
    zshift(v, m, vs.out());
    zmul(c, u, au.out());
    zsub(vs, au, nv.out());
    u.swap(nu);
    v.swap(nv);
    shift_pair(&u, &v, m);
    work_poll(zproduct_work(u->len));
    // A c rounded up past v / u leaves a negative rest, whose chunks are
    // negative in turn: the same steps take it.
    m = std::min<std::int64_t>(2 * std::int64_t{m}, w);
  }
  ZOwner total;
  zshift(acc, halvings, total.out());
  if (invert) {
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
