// Montgomery reduction (REDC, Montgomery 1985): arithmetic modulo an odd m
// on the forms x * R mod m, R = kDigitBase^n > m, where each product is reduced
// by adding a multiple of m that clears its low n digits and dropping them,
// instead of by long division.
#include <algorithm>
#include <cstring>

#include "base/escape.h"
#include "integer/integer.h"
#include "integer/kernel.h"
#include "integer/limbs.h"
#include "numtheory/numtheory.h"

namespace qx {
namespace {

// A view of digits [from, from + count) of z, trimmed; shares z's array.
BigInt digit_view(BigInt z, std::int32_t from, std::int32_t count) {
  BigInt v{z.digits + from, count, 0};
  ztrim(&v);
  return v;
}

// Montgomery's digit-serial product (the "coarsely integrated operand
// scanning" form): T = (T + a * z2 + q * m) / kDigitBase for each digit a of z1,
// with q chosen to clear the low digit, so the double-length product is
// never formed. With z1, z2 < m every partial T stays below 2m, which may
// exceed R when m > R/2: the digit above the n digits of T (t[n]) holds
// that carry.
void redc_mul_digits(const Redc* r, BigInt z1, BigInt z2, BigInt* res) {
  const std::int32_t n = r->rlen;
  const Digit* m = r->modulus.digits;
  const Digit k0 = r->neg_inverse.digits[0];  // -m^-1 mod kDigitBase
  work_poll(static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n));
  DigitsOwner t(n);                           // n digits and the carry t[n]
  std::memset(t.get(), 0, static_cast<std::size_t>(n + 1) * sizeof(Digit));
  for (std::int32_t i = 0; i < n; ++i) {
    const DoubleDigit a = i < z1.len ? z1.digits[i] : 0;
    const Digit q = static_cast<Digit>((t[0] + a * z2.digits[0]) * k0);
    // Two carries, one per product row, so that each sum stays within a
    // DoubleDigit (a digit product plus two digits).
    DoubleDigit carry_a = 0;
    DoubleDigit carry_m = 0;
    std::int32_t j = 0;
    if (a != 0) {
      for (; j < z2.len; ++j) {
        const DoubleDigit x = t[j] + a * z2.digits[j] + carry_a;
        carry_a = x >> kDigitBits;
        const DoubleDigit y = (x & kDigitMask) + DoubleDigit(q) * m[j] + carry_m;
        carry_m = y >> kDigitBits;
        if (j > 0) t[j - 1] = static_cast<Digit>(y & kDigitMask);
      }
    }
    for (; j < n; ++j) {
      const DoubleDigit x = t[j] + carry_a;
      carry_a = x >> kDigitBits;
      const DoubleDigit y = (x & kDigitMask) + DoubleDigit(q) * m[j] + carry_m;
      carry_m = y >> kDigitBits;
      if (j > 0) t[j - 1] = static_cast<Digit>(y & kDigitMask);
    }
    const DoubleDigit top = t[n] + carry_a + carry_m;
    t[n - 1] = static_cast<Digit>(top & kDigitMask);
    t[n] = static_cast<Digit>(top >> kDigitBits);
  }

  BigInt out{t.get(), n, 0};
  ztrim(&out);
  bool below_m = t[n] == 0;
  if (below_m) {
    const BigInt& mod = r->modulus;
    if (out.len != mod.len)
      below_m = out.len < mod.len;
    else if (out.digits[out.len - 1] != mod.digits[mod.len - 1])
      below_m = out.digits[out.len - 1] < mod.digits[mod.len - 1];
    else
      below_m = zrel(out, mod) < 0;
  }
  if (!below_m) {  // T < 2m: one subtraction, the carry digit absorbing the borrow
    DoubleDigit borrow = 0;
    for (std::int32_t j = 0; j < n; ++j) {
      const DoubleDigit d = DoubleDigit(t[j]) - m[j] - borrow;
      t[j] = static_cast<Digit>(d & kDigitMask);
      borrow = (d >> kDigitBits) & 1;
    }
    t[n] = static_cast<Digit>(t[n] - borrow);
    out.len = n;
    ztrim(&out);
  }
  out.digits = t.release();
  *res = out;
}

// ------------------------------------------------ powers on two-digit limbs
// Montgomery arithmetic on limbs for one modulus of n limbs, with its own
// R' = 2^(kLimbBits n): R' is R when the modulus has an even number of
// digits and R 2^kDigitBits otherwise, and the forms are converted on the
// way in and out. A product is a schoolbook product (or square) of limbs
// and then the reduction, one limb at a time (the "separated operand
// scanning" form).

struct LimbModulus {
  const Limb* m;
  int n;      // limbs
  Limb minv;  // -m^-1 mod 2^kLimbBits
};

// r = t R'^-1 mod m for t < m R' in t[0 .. 2n), which is spoilt. Each step
// adds the multiple of m that clears the lowest limb left and keeps its
// carry in that limb; the carries and the upper half then give t / R',
// below 2m.
void limb_redc(const LimbModulus& mod, Limb* t, Limb* r) {
  const int n = mod.n;
  for (int i = 0; i < n; ++i) t[i] = limb_addmul_1(t + i, mod.m, n, t[i] * mod.minv);
  Limb carry = 0;
  for (int i = 0; i < n; ++i) {
    const LimbProduct s = LimbProduct(t[n + i]) + t[i] + carry;
    r[i] = static_cast<Limb>(s);
    carry = static_cast<Limb>(s >> kLimbBits);
  }
  bool below = carry == 0;
  for (int i = n - 1; below && i >= 0; --i) {
    if (r[i] != mod.m[i]) {
      below = r[i] < mod.m[i];
      break;
    }
    if (i == 0) below = false;  // equal to m
  }
  if (below) return;
  Limb borrow = 0;
  for (int i = 0; i < n; ++i) {
    const LimbProduct d = LimbProduct(r[i]) - mod.m[i] - borrow;
    r[i] = static_cast<Limb>(d);
    borrow = static_cast<Limb>(d >> kLimbBits) & 1;
  }
}

// The limbs of |z| (below m) into out[0 .. n).
void to_limbs(BigInt z, int n, Limb* out) {
  const int used = pack_limbs(z.digits, z.len, out);
  for (int i = used; i < n; ++i) out[i] = 0;
}

// z 2^shift mod m, the form for R' of the value whose form for R is z.
void widen_form(const Redc* r, BigInt z, int shift, BigInt* res) {
  if (shift == 0) {
    zcopy(z, res);
    return;
  }
  ZOwner up;
  zshift(z, shift, up.out());
  zmod(up, r->modulus, res);
}

}  // namespace

void zredc_limb_power(const Redc* r, BigInt z, BigInt e, BigInt* res) {
  const std::int32_t rlen = r->rlen;
  const int n = (rlen + kLimbDigits - 1) / kLimbDigits;
  const int shift = kLimbBits * n - kDigitBits * rlen;
  constexpr int kWindowBits = 4;
  constexpr int kEntries = 1 << kWindowBits;
  // The modulus, the table b^0 .. b^15, the running power and a product.
  LimbBuffer buffer(std::int64_t{n} * (kEntries + 4));
  Limb* m = buffer.get();
  Limb* table = m + n;
  Limb* acc = table + std::int64_t{n} * kEntries;
  Limb* t = acc + n;
  to_limbs(r->modulus, n, m);
  LimbModulus mod{m, n, 0};
  {
    Limb inv = m[0];  // Newton's iteration for m^-1 mod 2^64: 3, 6, ... 96 bits
    for (int i = 0; i < 5; ++i) inv *= 2 - m[0] * inv;
    mod.minv = 0 - inv;
  }
  {
    ZOwner one, base;
    widen_form(r, r->r_mod_m, shift, one.out());
    widen_form(r, z, shift, base.out());
    to_limbs(one, n, table);
    to_limbs(base, n, table + n);
  }
  bool have[kEntries] = {true, true};
  const auto entry = [&](unsigned w) { return table + std::int64_t{n} * w; };
  const auto mul = [&](const Limb* x, const Limb* y, Limb* out) {
    if (x == y)
      limb_square(x, n, t);
    else
      limb_mul(x, n, y, n, t);
    limb_redc(mod, t, out);
    work_poll(static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n) * kLimbDigits * kLimbDigits);
  };
  const auto get = [&](unsigned w, const auto& self) -> const Limb* {
    if (!have[w]) {
      if (w % 2 == 0) {
        const Limb* half = self(w / 2, self);
        mul(half, half, entry(w));
      } else {
        mul(self(w - 1, self), entry(1), entry(w));
      }
      have[w] = true;
    }
    return entry(w);
  };
  for (int i = 0; i < n; ++i) acc[i] = table[i];
  std::int32_t index = e.len - 1;
  Digit digit = e.digits[index];
  int bit = kDigitBits - kWindowBits;
  while (bit > 0 && (digit >> bit) == 0) bit -= kWindowBits;
  for (;;) {
    const unsigned w = (digit >> bit) & (kEntries - 1);
    if (w != 0) mul(acc, get(w, get), acc);
    bit -= kWindowBits;
    if (bit < 0) {
      if (index == 0) break;
      digit = e.digits[--index];
      bit = kDigitBits - kWindowBits;
    }
    for (int k = 0; k < kWindowBits; ++k) mul(acc, acc, acc);
  }
  // Back to digits, and from R' to R: one digit-serial reduction step when
  // they differ. With w below m and q a digit, (w + q m) / kDigitBase is
  // below m again.
  const std::int32_t nd = n * kLimbDigits;
  DigitsOwner out(nd);
  Digit* d = out.get();
  unpack_limbs(acc, nd, d);
  d[nd] = 0;
  if (shift != 0) {
    const Digit q = d[0] * r->neg_inverse.digits[0];
    d[rlen] += kn_addmul_1(d, r->modulus.digits, rlen, q);
    kn_copy(d, d + 1, rlen);
  }
  BigInt v{out.release(), rlen, 0};
  ztrim(&v);
  *res = v;
}

Redc* zredcalloc(BigInt m) {
  if (m.sign || !zis_odd(m)) raise_error(ErrorClass::kDomain, "REDC requires positive odd modulus");
  // R = 2^bits must stay addressable by zshift's 32-bit bit count.
  if (m.len > kMaxInt / kDigitBits - 1) raise_error(kNoMemory);
  RedcOwner r;
  r.reset(static_cast<Redc*>(
      qx_alloc_or(sizeof(Redc), {ErrorClass::kMemory, "Cannot allocate REDC structure"})));
  *r = Redc{0, zconst_zero, zconst_zero, zconst_zero};
  const int bits = (zhighbit(m) + kDigitBits) / kDigitBits * kDigitBits;
  r->rlen = bits / kDigitBits;
  zcopy(m, &r->modulus);
  ZOwner big_r;
  zbitvalue(bits, big_r.out());
  // -m mod R is R - m, odd, hence invertible modulo a power of two.
  BigInt minus_m = m;
  minus_m.sign = 1;
  zmodinv(minus_m, big_r, &r->neg_inverse);
  zmod(big_r, m, &r->r_mod_m);
  return r.release();
}

void zredcfree(Redc* r) noexcept {
  if (r == nullptr) return;
  zfree(r->modulus);
  zfree(r->neg_inverse);
  zfree(r->r_mod_m);
  qx_free(r);
}

void zredcencode(Redc* r, BigInt z, BigInt* res) {
  const BigInt m = r->modulus;
  if (zis_zero(z) || zis_one(m)) {
    *res = zconst_zero;
    return;
  }
  if (zis_unit(z)) {
    if (z.sign)
      zsub(m, r->r_mod_m, res);
    else
      zcopy(r->r_mod_m, res);
    return;
  }
  if (z.len == 1 && z.digits[0] == 2 && !z.sign) {
    ZOwner twice;
    zadd(r->r_mod_m, r->r_mod_m, twice.out());
    if (zrel(twice, m) < 0)
      *res = twice.release();
    else
      zsub(twice, m, res);
    return;
  }
  ZOwner reduced;
  if (z.sign) {
    zmod(z, m, reduced.out());
    z = reduced;
  }
  ZOwner shifted;
  zshift(z, kDigitBits * r->rlen, shifted.out());
  zmod(shifted, m, res);
}

void zredcdecode(Redc* r, BigInt z, BigInt* res) {
  if (z.sign) raise_error(ErrorClass::kDomain, "Negative number for zredc");
  if (zis_zero(z)) {
    *res = zconst_zero;
    return;
  }
  if (redc_is_one(r, z)) {
    *res = zconst_one;
    return;
  }
  const std::int32_t n = r->rlen;
  // q = (z mod R) * (-m^-1) mod R makes z + q * m divisible by R.
  ZOwner q_full;
  zmul(digit_view(z, 0, std::min(z.len, n)), r->neg_inverse, q_full.out());
  const BigInt q = digit_view(q_full, 0, std::min(q_full->len, n));
  ZOwner qm;
  zmul(q, r->modulus, qm.out());
  ZOwner u;
  zadd(z, qm, u.out());
  if (u->len <= n) {  // u is a multiple of R below R
    *res = zconst_zero;
    return;
  }
  // u / R < 2m for z < m * R: at most one subtraction.
  const BigInt v = digit_view(u, n, u->len - n);
  if (zrel(v, r->modulus) >= 0)
    zsub(v, r->modulus, res);
  else
    zcopy(v, res);
}

void zredcmul(Redc* r, BigInt z1, BigInt z2, BigInt* res) {
  const BigInt m = r->modulus;
  if (z1.sign || z2.sign || z1.len > m.len || z2.len > m.len)
    raise_error(ErrorClass::kDomain, "Negative or too large number in zredcmul");
  if (zis_zero(z1) || zis_zero(z2)) {
    *res = zconst_zero;
    return;
  }
  if (redc_is_one(r, z1)) {
    zcopy(z2, res);
    return;
  }
  if (redc_is_one(r, z2)) {
    zcopy(z1, res);
    return;
  }
  if (m.len >= redc_direct_digits) {
    ZOwner product;
    zmul(z1, z2, product.out());
    zredcdecode(r, product, res);
    return;
  }
  redc_mul_digits(r, z1, z2, res);
}

void zredcsquare(Redc* r, BigInt z, BigInt* res) {
  if (z.sign) raise_error(ErrorClass::kDomain, "Negative number in zredcsquare");
  if (zis_zero(z)) {
    *res = zconst_zero;
    return;
  }
  if (redc_is_one(r, z)) {
    zcopy(z, res);
    return;
  }
  if (r->modulus.len < redc_direct_digits) {
    zredcmul(r, z, z, res);
    return;
  }
  ZOwner square;
  zsquare(z, square.out());
  zredcdecode(r, square, res);
}

}  // namespace qx
