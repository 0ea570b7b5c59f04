// Square roots, hypotenuse, the other leg, modulus, real powers and roots.
#include <algorithm>
#include <cmath>
#include <cstdint>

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
    if (zisqrt(x->num, rn.out()) && zisqrt(x->den, rd.out())) return qfrom_parts(rn, rd);
  }
  // One integer root: floor(sqrt(num * den * 4^bits) / den) = floor(sqrt(x 4^bits))
  // = isqrt(floor(x 4^bits)), sqrt(x) rounded down to a multiple of
  // 2^-bits. For a binary fraction floor(x 4^bits) is a shift.
  ZOwner shifted, n, s, t;
  zshift(x->num, static_cast<std::int32_t>(2 * bits), shifted.out());
  if (zisonebit(x->den)) {
    zshift(shifted, -zhighbit(x->den), n.out());
    zisqrt(n, t.out());
  } else {
    zmul(shifted, x->den, n.out());
    zisqrt(n, s.out());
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
  // e^(y ln x) cannot be held, whatever its sign: refused before the
  // logarithm is taken to that many places.
  if (std::fabs(y * qlog2_mag(x)) * 2 >= kMaxExpResultBits) raise_error(kNoMemory);
  const double l = log2_y + y * qlog2_mag(x);
  const int g = static_cast<int>(std::ceil(l)) - 2;
  if (g <= 0) return 0;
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
void refuse_huge_power(const Rational* x, const Rational* y) {
  if (qis_zero(x) || (qis_unit_mag(x) && qis_int(x)) || y->num.len * kDigitBits > 62) return;
  const double bits = std::max(zhighbit(x->num), zhighbit(x->den)) + 1.0;
  if (std::fabs(approx(y)) * bits >= 2147483648.0) raise_error(kNoMemory);
}

}  // namespace

Rational* qpower(const Rational* x, const Rational* y, const Rational* eps) {
  if (qis_int(y)) {
    refuse_huge_power(x, y);
    return qpowi(x, y);
  }
  const double yd = approx(y);
  QRef e(qshare(eps, kShare + power_guard(x, qlog2_mag(y), yd)));
  QRef t(qln(x, e));
  QRef u(qmul(t, y));
  return qexp(u, eps);
}

Rational* qroot(const Rational* x, const Rational* n, const Rational* eps) {
  if (qis_neg(n) || qis_zero(n) || !qis_int(n)) raise_error(ErrorClass::kDomain, "Taking bad root of number");
  if (qis_zero(x) || qis_one(x) || qis_one(n)) return qlink(x);
  if (n->num.len == 1 && n->num.digits[0] == 2) return qsqrt(x, eps);
  bool negative = qis_neg(x);
  if (negative && !zis_odd(n->num)) raise_error(ErrorClass::kDomain, "Taking even root of negative number");
  QRef a(qabs(x));
  const double l2n = qlog2_mag(n);
  QRef e(qshare(eps, kShare + power_guard(a, -l2n, 1 / std::exp2(l2n))));
  QRef t(qln(a, e));
  QRef u(qdiv(t, n));
  QRef r(qexp(u, eps));
  return negative ? qneg(r) : r.release();
}

}  // namespace qx
