// Greatest common divisor (Euclidean steps while the lengths are far apart,
// then Stein's binary gcd) and what is built on it.
#include <cstring>
#include <utility>

#include "binding/escape.h"
#include "integer/integer.h"

namespace qx {

namespace {

// Euclidean remainder steps pay while one operand is this many digits longer
// than the other: one division then removes the whole length difference,
// which the binary method would take a shift-and-subtract pass per bit for.
constexpr std::int32_t kEuclidLengthGap = 5;

// A copy of a non-negative value in an array of its own, never shared with
// the static constants, so it may be shifted in place.
BigInt private_copy(BigInt z, std::int32_t sign) {
  BigInt r{zalloc(z.len), z.len, sign};
  std::memcpy(r.digits, z.digits, static_cast<std::size_t>(z.len) * sizeof(Digit));
  return r;
}

// Index of the lowest set bit of a | b (neither zero), from the lowest digit
// where either is nonzero.
std::int64_t common_low_bit(BigInt a, BigInt b) {
  std::int32_t i = 0;
  auto at = [](BigInt z, std::int32_t j) -> Digit { return j < z.len ? z.digits[j] : 0; };
  while ((at(a, i) | at(b, i)) == 0) ++i;
  const Digit d = at(a, i) | at(b, i);
  int bit = 0;
  while (!(d & bit_of[bit])) ++bit;
  return std::int64_t{kDigitBits} * i + bit;
}

// Shifts the value held by o right by n bits in place and trims it.
void shift_down(ZOwner& o, std::int64_t n) {
  if (n == 0) return;
  BigInt z = o.release();
  zshiftr(&z, n);
  ztrim(&z);
  o.assign(z);
}

}  // namespace

void zgcd(BigInt z1, BigInt z2, BigInt* res) {
  z1.sign = 0;
  z2.sign = 0;
  if (zis_zero(z1)) {
    zcopy(z2, res);
    return;
  }
  if (zis_zero(z2)) {
    zcopy(z1, res);
    return;
  }
  if (zis_unit(z1) || zis_unit(z2)) {
    *res = zconst_one;
    return;
  }
  if (z1.len < z2.len) std::swap(z1, z2);

  // x and y are the operands or values made here, which ox and oy own.
  BigInt x = z1;
  BigInt y = z2;
  ZOwner ox, oy;
  while (x.len > y.len + kEuclidLengthGap && !zis_zero(y)) {
    ZOwner m;
    zmod(x, y, m.out());
    ox.swap(oy);  // the old y's owner now owns the new x
    oy.swap(m);   // m takes the old x's owner and frees it
    x = y;
    y = oy;
  }
  if (ztest(x) == 0) {
    zcopy(y, res);
    return;
  }
  if (ztest(y) == 0) {
    zcopy(x, res);
    return;
  }

  ZOwner a(private_copy(x, 0));
  ZOwner b(private_copy(y, 0));
  ox.out();  // the Euclidean values are no longer needed
  oy.out();
  const std::int64_t k = common_low_bit(a, b);
  shift_down(a, k);
  shift_down(b, k);

  // Stein: with one of a, b odd, t runs through differences, each made odd.
  ZOwner t(zis_odd(a) ? private_copy(b, 1) : private_copy(a, 0));
  while (ztest(t) != 0) {
    shift_down(t, zlowbit(t));
    if (!zis_neg(t)) {
      a.swap(t);
    } else {
      BigInt tv = t.release();
      tv.sign = 0;
      t.assign(tv);
      b.swap(t);
    }
    zsub(a, b, t.out());  // t held the old a or b
  }

  if (k > 0) {
    BigInt av = a.release();
    const std::int64_t grown = std::int64_t{av.len} + k / kDigitBits + 1;
    Digit* d = nullptr;
    try {
      d = static_cast<Digit*>(qx_realloc(av.digits, qx_array_bytes(static_cast<std::size_t>(grown + 1), sizeof(Digit))));
    } catch (const ArithError&) {
      zfree(av);
      raise_error("Not enough memory to expand number");
    }
    std::memset(d + av.len, 0, static_cast<std::size_t>(grown - av.len) * sizeof(Digit));
    av = BigInt{d, static_cast<std::int32_t>(grown), 0};
    zshiftl(&av, k);
    ztrim(&av);
    a.assign(av);
  }
  *res = a.release();
}

void zlcm(BigInt z1, BigInt z2, BigInt* res) {
  ZOwner g, q;
  zgcd(z1, z2, g.out());
  zquo(z1, g, q.out());
  zmul(q, z2, res);
}

void zreduce(BigInt z1, BigInt z2, BigInt* r1, BigInt* r2) {
  ZOwner g;
  if (!zis_abs_le1(z1) && !zis_abs_le1(z2)) zgcd(z1, z2, g.out());
  if (zis_abs_le1(z1) || zis_abs_le1(z2) || zis_one(g)) {
    ZOwner c1;
    zcopy(z1, c1.out());
    zcopy(z2, r2);
    *r1 = c1.release();
    return;
  }
  ZOwner q1;
  zquo(z1, g, q1.out());
  zquo(z2, g, r2);
  *r1 = q1.release();
}

}  // namespace qx
