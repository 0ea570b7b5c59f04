// Correctly rounded decimals: Ziv's strategy on the kernels' error bounds,
// and the exact test of the algebraic functions' values.
#include <cstdint>

#include "base/escape.h"
#include "numtheory/numtheory.h"
#include "transcendental/transcendental.h"

namespace qx {
namespace {

// 1/10^places.
Rational* decimal_epsilon(std::int32_t places) {
  ZOwner one(zconst_one), den;
  ztenpow(places, den.out());
  return qmake(one, den);
}

// b * 10^g, g small or large.
void times_tenpow(BigInt b, std::int32_t g, BigInt* res) {
  if (g <= kWordTenMax) {
    ZOwner t;
    wtoz(kWordTens[g], t.out());
    zmul(b, t, res);
    return;
  }
  ZOwner t;
  ztenpow(g, t.out());
  zmul(b, t, res);
}

// What one approximation r, within 10^-(places + guard) of the value,
// tells of the value's rounding to places decimals.
struct Verdict {
  bool decided;  // every point within the bound rounds to c
  ZOwner c;      // |r| 10^places rounded to nearest (ties to even)
  int side;      // undecided: the midpoint in reach is c + side/2 (side = +-1)
};

// With X = |r| 10^places = N / b and D = |X - c| b, the interval
// [X - 10^-g, X + 10^-g] lies inside (c - 1/2, c + 1/2) exactly when
// D / b + 10^-g < 1/2, that is 2 (D 10^g + b) < b 10^g: integers only.
void judge(const Rational* r, std::int32_t places, std::int32_t guard, Verdict* v) {
  ZOwner t, n, quo, rem;
  ztenpow(places, t.out());
  zmul(zmag(r->num), t, n.out());
  zdiv(n, r->den, quo.out(), rem.out());
  ZOwner twice;
  zshift(rem, 1, twice.out());
  const int half = zrel(twice, r->den);  // rem/b against 1/2
  ZOwner d;
  if (half > 0 || (half == 0 && zis_odd(quo))) {
    zadd(quo, zconst_one, v->c.out());
    zsub(r->den, rem, d.out());
    v->side = -1;
  } else {
    v->c.swap(quo);
    d.swap(rem);
    v->side = 1;
  }
  if (half == 0) {  // X is the midpoint itself
    v->decided = false;
    return;
  }
  ZOwner dg, sum, lhs, rhs;
  times_tenpow(d, guard, dg.out());
  zadd(dg, r->den, sum.out());
  zshift(sum, 1, lhs.out());
  times_tenpow(r->den, guard, rhs.out());
  v->decided = zrel(lhs, rhs) < 0;
}

// The midpoint (2c + side) / (2 10^places), with the sign of r.
Rational* midpoint(BigInt c, int side, bool negative, std::int32_t places) {
  ZOwner twice, odd, t, den;
  zshift(c, 1, twice.out());
  if (side > 0)
    zadd(twice, zconst_one, odd.out());
  else
    zsub(twice, zconst_one, odd.out());
  ztenpow(places, t.out());
  zshift(t, 1, den.out());
  QRef n(ztoq(odd)), d(ztoq(den));
  QRef m(qdiv(n, d));
  return negative ? qneg(m) : m.release();
}

// The signed result c / 10^places.
Rational* signed_decimal(ZOwner& c, bool negative, std::int32_t places) {
  if (negative && !zis_zero(c)) {
    BigInt z = c.release();
    z.sign = 1;
    c.assign(z);
  }
  return qdecimal(c, places);
}

// u^b == w^c for u, w >= 1 and exponents b, c >= 1 without a common
// factor: then every prime's exponent in w is a multiple of b, so w = v^b
// and u = v^c for an integer v, and v is at most w's b-th root. The root
// is taken only when the sizes agree, so nothing grows beyond u and w.
bool powers_agree(BigInt u, BigInt w, BigInt b, BigInt c) {
  if (zis_one(u) || zis_one(w)) return zis_one(u) && zis_one(w);
  // v >= 2, so b <= log2 w and c <= log2 u.
  if (!zfits_int31(b) || !zfits_int31(c)) return false;
  const std::int32_t eb = ztoi(b), ec = ztoi(c);
  if (eb > zhighbit(w) + 1 || ec > zhighbit(u) + 1) return false;
  // b log2 u = c log2 w, and each estimate is within 2^-40 of its value.
  const double lu = zlog2(u) * eb, lw = zlog2(w) * ec;
  if (lu - lw > 1e-9 * lw + 1 || lw - lu > 1e-9 * lw + 1) return false;
  ZOwner v, vb, vc;
  zroot(w, b, v.out());
  zpowi(v, b, vb.out());
  if (zcmp(vb, w) != 0) return false;
  zpowi(v, c, vc.out());
  return zcmp(vc, u) == 0;
}

}  // namespace

bool qpower_is(const Rational* x, const Rational* y, const Rational* m) {
  // y = a / b, b > 0; the value is the real b-th root of x, to the a-th
  // power: negative only for a negative x, b odd and a odd.
  if (qis_zero(x) || qis_zero(m)) return qis_zero(x) && qis_zero(m) && !qis_neg(y) && !qis_zero(y);
  const bool negative = qis_neg(x) && zis_odd(y->num);
  if (qis_neg(m) != negative) return false;
  if (qis_neg(x) && !zis_odd(y->den)) return false;  // no real root
  // |m|^b == |x|^a: with m = p/q and |x|^sign(a) = s/t in lowest terms,
  // p^b == s^|a| and q^b == t^|a|.
  const BigInt a = zmag(y->num);
  const bool inverse = qis_neg(y);
  const BigInt s = inverse ? x->den : zmag(x->num), t = inverse ? zmag(x->num) : x->den;
  return powers_agree(zmag(m->num), s, y->den, a) && powers_agree(m->den, t, y->den, a);
}

Rational* qnearest(const RealValue& value, std::int32_t places) {
  if (places < 0) raise_error("Negative places for qround");
  if (value.exact) {
    QRef r(value.approx(value.args, qone));
    return qround(r, places);
  }
  for (std::int32_t guard = kNearestGuardDigits;; guard *= 2) {
    if (guard > kMaxNearestGuardDigits) raise_error(kNearestTooClose);
    QRef eps(decimal_epsilon(places + guard));
    QRef r(value.approx(value.args, eps));
    Verdict v;
    judge(r, places, guard, &v);
    const bool negative = qis_neg(r);
    if (v.decided) return signed_decimal(v.c, negative, places);
    // A value that is a midpoint itself stays in reach however fine the
    // bound: it is recognised, and goes to the even neighbour.
    if (value.equals == nullptr) continue;
    QRef m(midpoint(v.c, v.side, negative, places));
    if (value.equals(value.args, m)) return qround(m, places);
  }
}

}  // namespace qx
