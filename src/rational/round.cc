// Integer powers, decimal and binary rounding, and the integer-valued
// functions lifted to rationals (gcd, lcm, modular inverse, factor removal,
// decimal places and digit counts).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "base/builtins.h"
#include "base/escape.h"
#include "numtheory/numtheory.h"
#include "rational/rational.h"

namespace qx {
namespace {

// The signed half of a non-integer q's denominator (at least 1): adding it
// before a truncating division rounds to nearest, halves away from zero.
void signed_half(const Rational* q, BigInt* res) {
  zshift(q->den, -1, res);
  res->sign = q->num.sign;
}

// Denominators of at most this many digits fit a machine word.
constexpr int kWordDigits = 64 / kDigitBits;

// The number of decimal places of 1/den: the least k with den | 10^k, or -1
// when den has a prime factor other than 2 and 5. With den = 2^a 5^b that
// is max(a, b). a is the count of trailing zero bits; a machine word's odd
// part is then divided by 5 directly. A longer odd part must be 5^b, whose
// bit length floor(b log2 5) + 1 leaves at most two candidates for b; each
// is checked exactly with one comparison, odd * 2^b == 10^b.
int den_places(BigInt den) {
  const int a = zlowbit(den);
  if (den.len <= kWordDigits) {
    std::uint64_t v = 0;
    for (std::int32_t i = den.len; i-- > 0;) v = (v << kDigitBits) | den.digits[i];
    v >>= a;
    int b = 0;
    for (; v % 5 == 0; v /= 5) ++b;
    return v == 1 ? std::max(a, b) : -1;
  }
  ZOwner odd;
  zshift(den, -a, odd.out());
  if (zis_one(odd)) return a;
  const double bits = zhighbit(odd) + 1.0;
  constexpr double kLog2Of5 = 2.321928094887362347870;
  constexpr double kSlack = 1e-5;  // far above the rounding error of the quotients
  const int lo = static_cast<int>(std::ceil((bits - 1) / kLog2Of5 - kSlack));
  for (int b = std::max(lo, 1); b < bits / kLog2Of5 + kSlack; ++b) {
    ZOwner ten, scaled;
    ztenpow(b, ten.out());
    zshift(odd, b, scaled.out());
    if (zcmp(scaled, ten) == 0) return std::max(a, b);
  }
  return -1;
}

// quo = the integer nearest q * t for a non-integer q, ties to even.
void round_scaled(const Rational* q, BigInt t, ZOwner& quo) {
  ZOwner h, nt, s, rem;
  signed_half(q, h.out());
  zmul(q->num, t, nt.out());
  zadd(nt, h, s.out());
  zdiv(s, q->den, quo.out(), rem.out());
  // An exact half came out away from zero; ties go to the even neighbour.
  if (zis_zero(rem) && zis_odd(quo) && !zis_odd(q->den)) {
    ZOwner even;
    if (zis_neg(quo))
      zadd(quo, zconst_one, even.out());
    else
      zsub(quo, zconst_one, even.out());
    quo.swap(even);
  }
}

// qround for |num| < 2^128, den < 2^64 and places <= 19, in machine words:
// the same steps (the nearest integer to q 10^places, ties to even, over
// 10^places in lowest terms); false when the scaled value passes 128 bits.
bool word_round(const Rational* q, std::int32_t places, Rational** res) {
  UWide n;
  std::uint64_t d;
  if (places > kWordTenMax || !zmag_u128(q->num, &n) || !zmag_u64(q->den, &d)) return false;
  const std::uint64_t t = kWordTens[places];
  // n t / d = whole t + rest t / d, rest < d, so rest t fits 128 bits.
  const UWide whole = n / d;
  const UWide rest_t = (n - whole * d) * UWide{t};
  const UWide part = rest_t / d;
  const UWide left = rest_t - part * d;
  UWide quo;
  if (mul_overflows(whole, UWide{t}, &quo) || add_overflows(quo, part, &quo)) return false;
  const UWide twice = left * 2;
  if (twice > d || (twice == d && (quo & 1) != 0)) {
    if (quo == ~UWide{0}) return false;
    ++quo;
  }
  *res = qdecimal_words(qis_neg(q), quo, places);
  return true;
}

}  // namespace

Rational* qdecimal(ZOwner& n, BigInt t, std::int32_t places) {
  if (zis_zero(n)) return qlink(qzero);
  // gcd(n, 10^places) is 2^a 5^b: a from the trailing zero bits, b by
  // dividing by five while that goes evenly (seldom even once).
  const int a = std::min(zlowbit(n), static_cast<int>(places));
  ZOwner num, den;
  zshift(n, -a, num.out());
  zshift(t, -a, den.out());
  for (int b = 0; b < places && zmodi(num, 5) == 0; ++b) {
    ZOwner n5, d5;
    zdivi(num, 5, n5.out());
    zdivi(den, 5, d5.out());
    num.swap(n5);
    den.swap(d5);
  }
  return qmake(num, den);
}

Rational* qdecimal_words(bool negative, UWide n, int k) {
  if (n == 0) return qlink(qzero);
  // gcd(n, 10^k) = 2^a 5^b: a from the trailing zero bits, b by dividing
  // by five while that goes evenly.
  std::uint64_t t = kWordTens[k];
  const auto low = static_cast<std::uint64_t>(n);
  const int zeros = low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<std::uint64_t>(n >> 64));
  const int a = std::min(zeros, k);
  n >>= a;
  t >>= a;
  auto drop_fives = [&](auto m) {
    for (int b = 0; b < k && m % 5 == 0; ++b) {
      m /= 5;
      t /= 5;
    }
    return qmake_words(negative, m, t);
  };
  // In one word when it fits: no library calls for the divisions.
  return n >> 64 == 0 ? drop_fives(static_cast<std::uint64_t>(n)) : drop_fives(n);
}

Rational* qpowi(const Rational* q, const Rational* e) {
  if (!qis_int(e)) raise_error(ErrorClass::kDomain, "Raising number to fractional power");
  const bool neg = qis_neg(q) && zis_odd(e->num);
  const bool inverse = qis_neg(e);
  if (qis_zero(q)) {
    if (inverse) raise_error(ErrorClass::kDomain, "Zero raised to negative power");
    if (!qis_zero(e)) return qlink(qzero);
    return qlink(qone);  // 0^0
  }
  if (qis_unit_mag(q) && qis_int(q)) return qlink(neg ? q : qone);
  if (qis_zero(e)) return qlink(qone);
  if (qis_unit_mag(e)) return inverse ? qinv(q) : qlink(q);
  // Powers of coprime numbers are coprime: no reduction.
  ZOwner num, den;
  if (!qis_unit_mag(q)) zpowi(zmag(q->num), e->num, num.out()); else num.assign(zconst_one);
  if (!qis_int(q)) zpowi(q->den, e->num, den.out()); else den.assign(zconst_one);
  if (inverse) num.swap(den);
  return qmake(neg, num, den);
}

Rational* qround(const Rational* q, std::int32_t places) {
  if (places < 0) raise_error(ErrorClass::kDomain, "Negative places for qround");
  if (qis_int(q)) return qlink(q);
  // Already within places decimals (2.5, 0.125) and in lowest terms (a
  // denominator 2^a 5^b shares a factor with num only if 2 or 5 divides
  // both): nothing to round. Only tested where the test costs next to
  // nothing.
  if (q->den.len <= kWordDigits) {
    const int d = den_places(q->den);
    const bool lowest = (zis_odd(q->den) || zis_odd(q->num)) &&
                        (zmodi(q->den, 5) != 0 || zmodi(q->num, 5) != 0);
    if (d >= 0 && d <= places && lowest) return qlink(q);
  }
  if (Rational* r; word_round(q, places, &r)) return r;
  ZOwner t, quo;
  ztenpow(places, t.out());
  round_scaled(q, t, quo);
  return qdecimal(quo, t, places);
}

void qscaled_round(const Rational* q, std::int32_t places, BigInt* res) {
  if (places < 0) raise_error(ErrorClass::kDomain, "Negative places for qround");
  ZOwner t, quo;
  ztenpow(places, t.out());
  if (qis_int(q)) {
    zmul(q->num, t, quo.out());
  } else {
    round_scaled(q, t, quo);
  }
  *res = quo.release();
}

Rational* qbinary_fraction(ZOwner& quo, std::int32_t places) {
  if (zis_zero(quo)) return qlink(qzero);
  const std::int32_t c = zis_odd(quo) ? 0 : std::min(places, static_cast<std::int32_t>(zlowbit(quo)));
  ZOwner num, den;
  if (c == 0)
    num.swap(quo);
  else
    zshift(quo, -c, num.out());
  if (places > c) zbitvalue(places - c, den.out()); else den.assign(zconst_one);
  return qmake(num, den);
}

Rational* qbround(const Rational* q, std::int32_t places) {
  if (places < 0) raise_error(ErrorClass::kDomain, "Negative places for qbround");
  if (qis_int(q)) return qlink(q);
  if (zisonebit(q->den)) {
    // den = 2^d: already on the grid when d <= places; else the quotient
    // is num shifted right by d - places, plus one in magnitude when the
    // first dropped bit is set (halves away from zero), without a division.
    const std::int32_t d = zhighbit(q->den);
    if (d <= places) return qlink(q);
    ZOwner quo, bumped;
    zshift(q->num, places - d, quo.out());
    const std::int32_t b = d - places - 1;
    if (b / kDigitBits < q->num.len && ((q->num.digits[b / kDigitBits] >> (b % kDigitBits)) & 1)) {
      const BigInt one{digits_one, 1, q->num.sign};
      zadd(quo, one, bumped.out());
      quo.swap(bumped);
    }
    return qbinary_fraction(quo, places);
  }
  ZOwner h, shifted, s, quo;
  signed_half(q, h.out());
  zshift(q->num, places, shifted.out());
  zadd(shifted, h, s.out());
  zquo(s, q->den, quo.out());
  return qbinary_fraction(quo, places);
}

Rational* qgcd(const Rational* a, const Rational* b) {
  if (a == b) return qabs(a);
  ZOwner num, den;
  if (qis_int(a) && qis_int(b)) {
    if (qis_zero(a)) return qabs(b);
    if (qis_zero(b)) return qabs(a);
    if (qis_unit_mag(a) || qis_unit_mag(b)) return qlink(qone);
    zgcd(a->num, b->num, num.out());
    if (zis_one(num)) return qlink(qone);
    return qmake(num);
  }
  zgcd(a->num, b->num, num.out());
  zlcm(a->den, b->den, den.out());
  return qmake(num, den);
}

Rational* qlcm(const Rational* a, const Rational* b) {
  if (qis_zero(a) || qis_zero(b)) return qlink(qzero);
  if (a == b) return qabs(a);
  if (qis_unit_mag(a) && qis_int(a)) return qabs(b);
  if (qis_unit_mag(b) && qis_int(b)) return qabs(a);
  ZOwner num, den;
  zlcm(a->num, b->num, num.out());
  if (qis_int(a) && qis_int(b)) return qmake(num);
  zgcd(a->den, b->den, den.out());
  return qmake(num, den);
}

Rational* qminv(const Rational* a, const Rational* m) {
  if (!qis_int(a) || !qis_int(m)) raise_error(ErrorClass::kDomain, "Non-integers for minv");
  ZOwner inv;
  if (zmodinv(a->num, m->num, inv.out()) != 0) return qlink(qzero);
  return qmake(inv);
}

Rational* qfacrem(const Rational* a, const Rational* f) {
  if (!qis_int(a) || !qis_int(f)) raise_error(ErrorClass::kDomain, "Non-integers for factor removal");
  ZOwner rest;
  const int count = zfacrem(a->num, f->num, rest.out());
  // Nothing removed: a keeps its sign (the removal works on magnitudes).
  if (count == 0) return qlink(a);
  if (zis_one(rest)) return qlink(qone);
  return qmake(rest);
}

int qdecplaces(const Rational* q) {
  if (qis_int(q)) return 0;
  return den_places(q->den);
}

int qdigits(const Rational* q) {
  if (qis_int(q)) return zdigits(q->num);
  ZOwner quo;
  zquo(q->num, q->den, quo.out());
  return zdigits(quo);
}

}  // namespace qx
