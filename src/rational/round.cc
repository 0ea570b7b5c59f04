// Integer powers, decimal and binary rounding, and the integer-valued
// functions lifted to rationals (gcd, lcm, modular inverse, factor removal,
// decimal places and digit counts).
#include <algorithm>
#include <cstdint>

#include "binding/escape.h"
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

}  // namespace

Rational* qpowi(const Rational* q, const Rational* e) {
  if (!qis_int(e)) raise_error("Raising number to fractional power");
  const bool neg = qis_neg(q) && zis_odd(e->num);
  const bool inverse = qis_neg(e);
  if (qis_zero(q)) {
    if (inverse) raise_error("Zero raised to negative power");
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
  if (places < 0) raise_error("Negative places for qround");
  if (qis_int(q)) return qlink(q);
  ZOwner h, t, nt, s, quo, rem;
  signed_half(q, h.out());
  ztenpow(places, t.out());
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
  if (zis_zero(quo)) return qlink(qzero);
  ZOwner g;
  zgcd(quo, t, g.out());
  if (zis_one(g)) return qmake(quo, t);
  ZOwner num, den;
  zquo(quo, g, num.out());
  zquo(t, g, den.out());
  return qmake(num, den);
}

Rational* qbround(const Rational* q, std::int32_t places) {
  if (places < 0) raise_error("Negative places for qbround");
  if (qis_int(q)) return qlink(q);
  ZOwner h, shifted, s, quo;
  signed_half(q, h.out());
  zshift(q->num, places, shifted.out());
  zadd(shifted, h, s.out());
  zquo(s, q->den, quo.out());
  if (zis_zero(quo)) return qlink(qzero);
  // Trailing zero bits of the quotient cancel against the power of two,
  // so the result is in lowest terms without a gcd.
  const std::int32_t c = zis_odd(quo) ? 0 : std::min(places, static_cast<std::int32_t>(zlowbit(quo)));
  ZOwner num, den;
  if (c == 0)
    num.swap(quo);
  else
    zshift(quo, -c, num.out());
  if (places > c) zbitvalue(places - c, den.out()); else den.assign(zconst_one);
  return qmake(num, den);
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
  if (!qis_int(a) || !qis_int(m)) raise_error("Non-integers for minv");
  ZOwner inv;
  if (zmodinv(a->num, m->num, inv.out()) != 0) return qlink(qzero);
  return qmake(inv);
}

Rational* qfacrem(const Rational* a, const Rational* f) {
  if (!qis_int(a) || !qis_int(f)) raise_error("Non-integers for factor removal");
  ZOwner rest;
  const int count = zfacrem(a->num, f->num, rest.out());
  // Nothing removed: a keeps its sign (the removal works on magnitudes).
  if (count == 0) return qlink(a);
  if (zis_one(rest)) return qlink(qone);
  return qmake(rest);
}

int qdecplaces(const Rational* q) {
  if (qis_int(q)) return 0;
  Digit five_digit[1] = {5};
  const BigInt five{five_digit, 1, 0};
  ZOwner r;
  const int c5 = zfacrem(q->den, five, r.out());
  if (!zisonebit(r)) return -1;
  return std::max(zlowbit(r), c5);
}

int qdigits(const Rational* q) {
  if (qis_int(q)) return zdigits(q->num);
  ZOwner quo;
  zquo(q->num, q->den, quo.out());
  return zdigits(quo);
}

}  // namespace qx
