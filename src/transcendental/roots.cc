// Square roots, hypotenuse, the other leg, modulus, real powers and roots.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "base/escape.h"
#include "numtheory/numtheory.h"
#include "transcendental/transcendental.h"

namespace qx {

int qreduction_shift(const Rational* x) {
  int n = zhighbit(x->num) - zhighbit(x->den) + 1;
  return n < 0 ? 0 : n;
}

Rational* qfrom_parts(ZOwner& num, ZOwner& den) { return qmake(num, den); }

namespace {
// False when z cannot be a perfect square by its residues mod 64, 63, 65
// and 11 (a non-square passes all four about once in a hundred).
bool may_be_square(BigInt z) {
  constexpr std::uint64_t kSquares64 = 0x0202021202030213ULL;
  if (!((kSquares64 >> (z.digits[0] & 63)) & 1)) return false;
  for (std::int32_t m : {63, 65, 11}) {
    const std::int32_t r = zmodi(z, m);
    bool square = false;
    for (std::int32_t i = 0; i < m && !square; ++i) square = (i * i) % m == r;
    if (!square) return false;
  }
  return true;
}
}  // namespace

Rational* qsqrt(const Rational* x, const Rational* eps) {
  if (qis_neg(x)) raise_error(ErrorClass::kDomain, "Square root of negative number");
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Bad epsilon value for sqrt");
  if (qis_zero(x)) return qlink(qzero);
  if (qis_one(x)) return qlink(qone);

  // 2^-bits < eps; a larger x gets as many more places as it has bits.
  std::int64_t bits = std::int64_t{zhighbit(eps->den)} - zhighbit(eps->num) + 1;
  if (bits < 0) bits = 0;
  bits += qreduction_shift(x);

  // A shift of 2^31 bits or more cannot be represented.
  if (bits > kMaxInt / 2) raise_error(kNoMemory);
  // x is a square exactly when its coprime num and den both are; then the
  // root is theirs, whatever eps is (residues turn most others away at
  // once, so an exact square costs the two roots alone).
  if (may_be_square(x->num) && may_be_square(x->den)) {
    ZOwner rn, rd;
    if (zsqrt(x->num, rn.out()) && zsqrt(x->den, rd.out())) return qfrom_parts(rn, rd);
  }
  // One integer root: floor(sqrt(num * den * 4^bits) / den) = floor(sqrt(x 4^bits))
  // = isqrt(floor(x 4^bits)), sqrt(x) rounded down to a multiple of
  // 2^-bits. For a binary fraction floor(x 4^bits) is a shift.
  ZOwner shifted, n, s, t;
  zshift(x->num, static_cast<std::int32_t>(2 * bits), shifted.out());
  if (zisonebit(x->den)) {
    zshift(shifted, -zhighbit(x->den), n.out());
    zsqrt(n, t.out());
  } else {
    zmul(shifted, x->den, n.out());
    zsqrt(n, s.out());
    zquo(s, x->den, t.out());
  }
  return qbinary_fraction(t, static_cast<std::int32_t>(bits));
}

Rational* qhypot(const Rational* x, const Rational* y, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Bad epsilon value for hypot");
  if (qis_zero(x)) return qabs(y);
  if (qis_zero(y)) return qabs(x);
  QRef x2(qsquare(x)), y2(qsquare(y));
  QRef sum(qadd(x2, y2));
  return qsqrt(sum, eps);
}

Rational* qlegtoleg(const Rational* x, const Rational* eps, int negative) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Bad epsilon value for legtoleg");
  if (qis_unit_mag(x) && qis_int(x)) return qlink(qzero);
  if (qis_zero(x)) return qlink(negative ? qnegone : qone);
  BigInt mag = x->num;
  mag.sign = 0;
  if (zrel(mag, x->den) >= 0) raise_error(ErrorClass::kDomain, "Leg too large in legtoleg");
  QRef x2(qsquare(x));
  QRef rest(qsub(qone, x2));
  QRef r(qsqrt(rest, eps));
  return negative ? qneg(r) : r.release();
}

Rational* qmod(const Rational* a, const Rational* b) {
  if (qis_neg(b) || qis_zero(b)) raise_error(ErrorClass::kDomain, "Non-positive modulus");
  if (qis_int(a) && qis_int(b)) {
    ZOwner r, one(zconst_one);
    zmod(a->num, b->num, r.out());
    return qfrom_parts(r, one);
  }
  QRef q(qquo(a, b));
  QRef qb(qmul(q, b));
  QRef r(qsub(a, qb));
  return qis_neg(r) ? qadd(r, b) : r.release();
}

namespace {

// The places by which the logarithm inside x^y = exp(y ln x) must be finer
// than its written share eps/16: an error d of ln x moves the result by
// about |y| x^y d, so the share covers |y| x^y <= 4; beyond, one place per
// bit of |y| x^y. A power that exp will refuse gets none.
int power_guard(const Rational* x, double log2_y, double y) {
  if (qis_neg(x) || qis_zero(x)) return 0;
  const double l2 = y * qlog2_mag(x);
  // exp decides a y ln x from about 2^100000 on itself, in its written
  // order ("Very large argument for exp"); y may be saturated, log2_y is not.
  if (log2_y + std::log2(std::fabs(qlog2_mag(x))) >= kMaxExpShift - 1) return 0;
  // e^(y ln x) cannot be held: refused before the logarithm is taken to
  // that many places. (A tiny one is exp's: 0 below half a unit.)
  if (l2 * 2 >= kMaxExpResultBits) raise_error(kNoMemory);
  const double l = log2_y + l2;
  if (!(l > 2)) return 0;  // also the hugely negative l of a tiny result
  const int g = static_cast<int>(std::ceil(l)) - 2;
  qnote_guarded();
  return g;
}

// y as a double, saturated far beyond any exponent exp accepts.
double approx(const Rational* y) {
  const double l = qlog2_mag(y);
  const double m = l > 1000 ? 1e300 : std::exp2(l);
  return qis_neg(y) ? -m : m;
}

// x^y for an integer y cannot be held when |y| times the bits of x's
// numerator or denominator reaches 2^31.
// An exponent of 2^31 or more is left to qpowi, whose "Raising to very
// large power" comes first.
void refuse_huge_power(const Rational* x, const Rational* y) {
  if (qis_zero(x) || (qis_unit_mag(x) && qis_int(x)) || !zfits_int31(y->num)) return;
  const double bits = std::max(zhighbit(x->num), zhighbit(x->den)) + 1.0;
  if (std::fabs(approx(y)) * bits >= 2147483648.0) raise_error(kNoMemory);
}

}  // namespace

Rational* qpower_written(const Rational* x, const Rational* y, const Rational* eps) {
  const double yd = approx(y);
  QRef e(qshare(eps, kShare + power_guard(x, qlog2_mag(y), yd)));
  QRef t(qln(x, e));
  QRef u(qmul(t, y));
  return qexp(u, eps);
}

namespace {

// The share of eps the written root gives its logarithm of a = |x|.
Rational* root_log_share(const Rational* a, const Rational* n, const Rational* eps) {
  const double l2n = qlog2_mag(n);
  return qshare(eps, kShare + power_guard(a, -l2n, 1 / std::exp2(l2n)));
}

}  // namespace

Rational* qroot_written(const Rational* x, const Rational* n, const Rational* eps) {
  bool negative = qis_neg(x);
  QRef a(qabs(x));
  QRef e(root_log_share(a, n, eps));
  QRef t(qln(a, e));
  QRef u(qdiv(t, n));
  QRef r(qexp(u, eps));
  return negative ? qneg(r) : r.release();
}

namespace {

// The reduction shift of the written u = t y (t = ln x to the places of
// its share, N / 2^k with N odd; y = p / q in lowest terms) from estimates,
// without t: the product's gcds are 2^v2(p) and g = gcd(N, q), so
// hb(num u) - hb(den u) = floor(log2 |t p| - log2 g) - hb(q / g). That is
// decided when the value is the same for every odd divisor g of q and no
// floor is near an integer; false otherwise (and for q past 2^40 or x
// near 1, whose estimates are too coarse).
bool shift_from_estimate(const Rational* x, const Rational* y, int* shift) {
  constexpr double kDoubt = 1e-6;
  const double lx = qlog2_mag(x);
  std::uint64_t q;
  // (2^v2(p) cancels only while it stays below t's 2^k: a p of many
  // trailing zero bits goes to the written logarithm too.)
  if (std::fabs(lx) < 1e-3 || !zmag_u64(y->den, &q) || q >= (std::uint64_t{1} << 40) || zlowbit(y->num) >= 64)
    return false;
  const double base = std::log2(std::fabs(lx) * std::numbers::ln2) + zlog2(y->num);
  std::uint64_t odd = q >> std::countr_zero(q);
  bool first = true;
  int n = 0;
  // The odd divisors g of q, each with its cofactor, by trial division.
  for (std::uint64_t g = 1; g * g <= odd; ++g) {
    if (odd % g != 0) continue;
    for (std::uint64_t d : {g, odd / g}) {
      const double v = base - std::log2(static_cast<double>(d));
      const double f = std::floor(v);
      if (v - f < kDoubt || f + 1 - v < kDoubt) return false;
      // The shift itself, hb(num) - hb(den) + 1 raised to 0, must agree.
      const int here = std::max(0, static_cast<int>(f) - static_cast<int>(std::bit_width(q / d)) + 2);
      if (!first && here != n) return false;
      n = here;
      first = false;
    }
  }
  *shift = n;
  return true;
}

// The places of the written exp(u) for u = y ln x, ln x to log_eps.
int power_places(const Rational* x, const Rational* y, const Rational* eps, const Rational* log_eps) {
  int shift;
  if (!shift_from_estimate(x, y, &shift)) {
    QRef t(qln(x, log_eps));
    QRef u(qmul(t, y));
    shift = qreduction_shift(u);
  }
  QRef e(qshare(eps, kShare + shift));
  return qprecision(e) + 1;
}

// Roots through the integer layer while the radicand has at most this many
// times the result's places: one zroot, its floor deciding the rounding.
constexpr std::int64_t kRootRadicandFactor = 64;
// Places of a root beyond the grid's own, so that a root that may be up to
// two above its floor decides the rounding but twice in 2^kRootSpareBits.
constexpr std::int32_t kRootSpareBits = 8;
// Beyond 2^kNearestPowerBits before or after the point, powers and roots
// keep the written value (exp decides those sizes for itself).
constexpr double kNearestPowerBits = 1 << 20;

// The multiple of 2^-places nearest to z^(1/q), z > 1, ties up: with
// F = floor(z^(1/q) 2^(places + 1)) = floor(floor(z 2^(q (places + 1)))^(1/q)),
// that is ceil(F / 2), exactly. False where the radicand would be too long.
bool nearest_root(const Rational* z, std::int64_t q, std::int32_t places, Rational** res) {
  const std::int64_t shift = q * (std::int64_t{places} + 1);
  const std::int64_t length = shift + zhighbit(z->num) - zhighbit(z->den);
  if (q > kMaxInt / kRootSpareBits || length > kRootRadicandFactor * places || shift > kMaxInt / 4) return false;
  ZOwner top, n, f, up, r;
  // First with kRootSpareBits more places from a root that may be up to
  // two above the floor: unless its spare bits are 0 or 1, the floor and
  // the near root agree above them. Then the exact root, one power more.
  {
    ZOwner wide_top, wide, near;
    zshift(z->num, static_cast<std::int32_t>(shift + q * kRootSpareBits), wide_top.out());
    zquo(wide_top, z->den, wide.out());
    zroot_near(wide, static_cast<std::int32_t>(q), near.out());
    if (zmodi(near, 1 << kRootSpareBits) >= 2) zshift(near, -kRootSpareBits, f.out());
  }
  if (zis_zero(f)) {
    ZOwner qz;
    zshift(z->num, static_cast<std::int32_t>(shift), top.out());
    zquo(top, z->den, n.out());
    itoz(static_cast<std::int32_t>(q), qz.out());
    zroot(n, qz, f.out());
  }
  zadd(f, zconst_one, up.out());
  zshift(up, -1, r.out());
  *res = qbinary_fraction(r, places);
  return true;
}

// b^y within e for b > 1, y > 0: e^(y ln b) with the logarithm to
// e / 2^g, 2^g >= 4 y b^y, so that its error moves the power by at most
// e/4 (times e^(y e / 2^g) < 1.01), and the exponential to e/2.
Rational* power_burst(const Rational* b, const Rational* y, const Rational* e) {
  const double l = qlog2_mag(y) + approx(y) * qlog2_mag(b);
  QRef share(qshare(e, std::max(1, static_cast<int>(std::ceil(l)) + 3)));
  QRef t(qln(b, share));
  QRef u(qmul(t, y));
  QRef half(qscale(e, -1));
  return qexp_burst(u, half);
}

// x^y rounded on the written grid of the power (x > 0, x != 1, y = p/q not
// an integer): with b = max(x, 1/x), the result is R or 1/R for R the
// nearest multiple of 2^-places to b^|y|; null where that is not done.
Rational* nearest_power(const Rational* x, const Rational* y, std::int32_t places) {
  const bool above_one = (zrel(x->num, x->den) > 0) == !qis_neg(y);
  // As exp's: a result below half a unit of the grid is 0, without the
  // power (b^|y| >= 2^(places + 2) on a lower estimate).
  if (!above_one && std::fabs(approx(y) * qlog2_mag(x)) * (1 - 1e-9) >= places + 2.0) return qlink(qzero);
  QRef b(zrel(x->num, x->den) > 0 ? qlink(x) : qinv(x));
  QRef ay(qabs(y));
  QRef r;
  std::uint64_t q;
  Rational* rooted = nullptr;
  // b^p first, where it is short enough for the root: p log2 b bits.
  if (zmag_u64(y->den, &q) && zhighbit(y->num) < 31 &&
      std::exp2(zlog2(y->num)) * qlog2_mag(b) <= static_cast<double>(kRootRadicandFactor) * places) {
    ZOwner pn, one(zconst_one);
    zcopy(zmag(y->num), pn.out());
    QRef p(qfrom_parts(pn, one));
    QRef z(qpowi(b, p));
    if (nearest_root(z, static_cast<std::int64_t>(q), places, &rooted)) r.reset(rooted);
  }
  if (!r) r.reset(qnearest_grid(places, [&b, &ay](const Rational* e) { return power_burst(b, ay, e); }));
  return above_one ? r.release() : qinv(r);
}

// Whether pow or root with log2 of the result l2 falls under the rounding
// rule at eps.
bool nearest_power_wanted(const Rational* x, const Rational* eps, double l2) {
  return !qbad_epsilon(eps) && qnearest_wanted(eps) && !qis_neg(x) && !qis_zero(x) && !qis_one(x) &&
         std::fabs(l2) <= kNearestPowerBits;
}

}  // namespace

int qpower_places(const Rational* x, const Rational* y, const Rational* eps) {
  QRef e(qshare(eps, kShare + power_guard(x, qlog2_mag(y), approx(y))));
  return power_places(x, y, eps, e);
}

Rational* qpower(const Rational* x, const Rational* y, const Rational* eps) {
  if (qis_int(y)) {
    refuse_huge_power(x, y);
    return qpowi(x, y);
  }
  if (!nearest_power_wanted(x, eps, qis_zero(x) ? 0 : approx(y) * qlog2_mag(x))) return qpower_written(x, y, eps);
  return nearest_power(x, y, qpower_places(x, y, eps));
}

Rational* qroot(const Rational* x, const Rational* n, const Rational* eps) {
  if (qis_neg(n) || qis_zero(n) || !qis_int(n)) raise_error(ErrorClass::kDomain, "Taking bad root of number");
  if (qis_zero(x) || qis_one(x) || qis_one(n)) return qlink(x);
  if (n->num.len == 1 && n->num.digits[0] == 2) return qsqrt(x, eps);
  bool negative = qis_neg(x);
  if (negative && !zis_odd(n->num)) raise_error(ErrorClass::kDomain, "Taking even root of negative number");
  QRef a(qabs(x));
  if (!nearest_power_wanted(a, eps, qlog2_mag(a) / approx(n))) return qroot_written(x, n, eps);
  QRef y(qinv(n));
  QRef e(root_log_share(a, n, eps));
  QRef r(nearest_power(a, y, power_places(a, y, eps, e)));
  return negative ? qneg(r) : r.release();
}

}  // namespace qx
