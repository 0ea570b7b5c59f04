// Correctly rounded decimals: Ziv's strategy on the kernels' error bounds,
// the exact test of the algebraic functions' values, and the square root
// rounded in integers; and Ziv's strategy on a binary grid, for the
// functions that round to their written grid at high precision.
#include <cstdint>

#include "base/escape.h"
#include "numtheory/numtheory.h"
#include "transcendental/transcendental.h"

namespace qx {
namespace {

// b * 10^g, g small or large.
void times_tenpow(BigInt b, std::int32_t g, BigInt* res) {
  ZOwner t;
  if (g <= kWordTenMax)
    wtoz(kWordTens[g], t.out());
  else
    ztenpow(g, t.out());
  zmul(b, t, res);
}

// unit / 10^g for unit = 1/10^places: 1/10^(places + g).
Rational* finer(const Rational* unit, std::int32_t g) {
  ZOwner one(zconst_one), den;
  times_tenpow(unit->den, g, den.out());
  return qmake(one, den);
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
void judge(const Rational* r, BigInt t, std::int32_t guard, Verdict* v) {
  ZOwner n, quo, rem;
  zmul(zmag(r->num), t, n.out());
  if (zisonebit(r->den)) {
    // Most kernels give binary fractions: the division is a shift.
    const int k = zhighbit(r->den);
    ZOwner back;
    zshift(n, -k, quo.out());
    zshift(quo, k, back.out());
    zsub(n, back, rem.out());
  } else {
    zdiv(n, r->den, quo.out(), rem.out());
  }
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

// The midpoint (2c + side) / (2t), with the sign of r.
Rational* midpoint(BigInt c, int side, bool negative, BigInt t) {
  ZOwner twice, odd, den;
  zshift(c, 1, twice.out());
  if (side > 0)
    zadd(twice, zconst_one, odd.out());
  else
    zsub(twice, zconst_one, odd.out());
  zshift(t, 1, den.out());
  QRef n(ztoq(odd)), d(ztoq(den));
  QRef m(qdiv(n, d));
  return negative ? qneg(m) : m.release();
}

// The signed result c / t, t = 10^places.
Rational* signed_decimal(ZOwner& c, bool negative, BigInt t, std::int32_t places) {
  if (negative && !zis_zero(c)) {
    BigInt z = c.release();
    z.sign = 1;
    c.assign(z);
  }
  return qdecimal(c, t, places);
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

// 10^(2 places) for the last places per thread: the square roots of an
// interpreter ask for the same places again and again, and the square
// costs half as much as the root.
struct SquareOfUnit {
  std::int32_t places = -1;
  ZOwner value;
};
thread_local SquareOfUnit unit_square;

BigInt square_of_unit(const Rational* unit, std::int32_t places) {
  if (unit_square.places != places) {
    ZOwner t;
    zsquare(unit->den, t.out());
    unit_square.value.swap(t);
    unit_square.places = places;
  }
  return unit_square.value;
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

Rational* qsqrt_nearest(const Rational* x, std::int32_t places, const Rational* unit) {
  if (qis_neg(x)) raise_error(ErrorClass::kDomain, "Square root of negative number");
  // With x = a/b, 2 sqrt(x) 10^p = sqrt(4 a 10^2p / b), and the floor of
  // that root is the integer root u of the quotient's floor. The nearest
  // integer to sqrt(x) 10^p is then floor((u + 1) / 2); a tie is an exact
  // root with u odd.
  ZOwner n, quo, rem, u;
  zmul(x->num, square_of_unit(unit, places), n.out());
  zshift(n, 2, quo.out());
  if (!qis_int(x)) {
    ZOwner scaled;
    scaled.swap(quo);
    zdiv(scaled, x->den, quo.out(), rem.out());
  }
  const bool exact = zsqrt(quo, u.out()) != 0 && zis_zero(rem);
  ZOwner up, c;
  zadd(u, zconst_one, up.out());
  zshift(up, -1, c.out());
  if (exact && zis_odd(u) && zis_odd(c)) {
    ZOwner even;
    zsub(c, zconst_one, even.out());
    c.swap(even);
  }
  return qdecimal(c, unit->den, places);
}

Rational* qnearest(const RealValue& value, std::int32_t places, const Rational* unit) {
  if (value.exact) {
    QRef r(value.approx(value.args, qone));
    return qround(r, places);
  }
  for (std::int32_t guard = kNearestGuardDigits;; guard *= 2) {
    if (guard > kMaxNearestGuardDigits) raise_error(kNearestTooClose);
    QRef eps(finer(unit, guard));
    QRef r(value.approx(value.args, eps));
    Verdict v;
    judge(r, unit->den, guard, &v);
    const bool negative = qis_neg(r);
    if (v.decided) return signed_decimal(v.c, negative, unit->den, places);
    // A value that is a midpoint itself stays in reach however fine the
    // bound: it is recognised, and goes to the even neighbour.
    if (value.equals == nullptr) continue;
    QRef m(midpoint(v.c, v.side, negative, unit->den));
    if (value.equals(value.args, m)) return qround(m, places);
  }
}

Rational* qnearest_grid(std::int32_t places, const NearestApprox& approx) {
  // A value A within e of v: every point of [A - e, A + e] rounds (qbround
  // is monotone) to the same grid point as v when the two ends do. Each
  // retry doubles the guard places; the loop ends for every v that is not
  // itself a tie, and the callers' values are irrational or handled
  // exactly before they come here.
  for (std::int64_t g = kNearestGuardBits;; g = 2 * g + kNearestGuardBits) {
    if (places + g > kMaxInt / 2) raise_error(kNoMemory);
    QRef e(qshare(qone, places + g));
    QRef a(approx(e));
    QRef lo(qsub(a, e)), hi(qadd(a, e));
    QRef rlo(qbround(lo, places)), rhi(qbround(hi, places));
    if (qcmp(rlo, rhi) == 0) return rlo.release();
    work_poll(zproduct_work(a->num.len));
  }
}

}  // namespace qx
