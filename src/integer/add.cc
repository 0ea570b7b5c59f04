// BigInt addition, subtraction, comparison and the bitwise operations on
// magnitudes. Everything here is linear in the operand lengths.
#include <algorithm>
#include <cstring>

#include "integer/integer.h"
#include "integer/kernel.h"

namespace qx {

namespace {

// |a| + |b| with the given sign, a the longer (or equal) magnitude.
void add_magnitudes(BigInt a, BigInt b, std::int32_t sign, BigInt* res) {
  Digit* out = zalloc(std::int64_t{a.len} + 1);
  const Digit carry = kn_add(out, a.digits, a.len, b.digits, b.len);
  out[a.len] = carry;
  *res = BigInt{out, carry ? a.len + 1 : a.len, sign};
}

// Subtracts the low n digits of |b| from the low n digits of |a| (a the
// larger there) into a new array; b may be shorter than n.
void sub_magnitudes(const Digit* a, const Digit* b, std::int32_t nb, std::int32_t n,
                    std::int32_t sign, BigInt* res) {
  Digit* out = zalloc(n);
  kn_sub(out, a, n, b, nb);
  BigInt r{out, n, sign};
  ztrim(&r);
  *res = r;
}

}  // namespace

void zadd(BigInt z1, BigInt z2, BigInt* res) {
  if (z1.sign && !z2.sign) {
    z1.sign = 0;
    zsub(z2, z1, res);
    return;
  }
  if (z2.sign && !z1.sign) {
    z2.sign = 0;
    zsub(z1, z2, res);
    return;
  }
  if (z1.len >= z2.len)
    add_magnitudes(z1, z2, z1.sign ? 1 : 0, res);
  else
    add_magnitudes(z2, z1, z1.sign ? 1 : 0, res);
}

void zsub(BigInt z1, BigInt z2, BigInt* res) {
  if ((z1.sign != 0) != (z2.sign != 0)) {
    z2.sign = z1.sign;
    zadd(z1, z2, res);
    return;
  }
  const std::int32_t neg = z1.sign ? 1 : 0;
  if (z1.len == z2.len) {
    // Equal top digits cancel: only the digits below the highest differing
    // one take part.
    std::int32_t n = z1.len;
    while (n > 0 && z1.digits[n - 1] == z2.digits[n - 1]) --n;
    if (n == 0) {
      *res = zconst_zero;
      return;
    }
    if (z1.digits[n - 1] > z2.digits[n - 1])
      sub_magnitudes(z1.digits, z2.digits, n, n, neg, res);
    else
      sub_magnitudes(z2.digits, z1.digits, n, n, 1 - neg, res);
    return;
  }
  if (z1.len > z2.len)
    sub_magnitudes(z1.digits, z2.digits, z2.len, z1.len, neg, res);
  else
    sub_magnitudes(z2.digits, z1.digits, z1.len, z2.len, 1 - neg, res);
}

namespace {

// Copies the longer magnitude and combines the shorter into its low digits.
template <typename Op>
void combine_into_longer(BigInt z1, BigInt z2, Op op, BigInt* res) {
  if (z2.len > z1.len) std::swap(z1, z2);
  Digit* out = zalloc(z1.len);
  kn_copy(out, z1.digits, z1.len);
  for (std::int32_t i = 0; i < z2.len; ++i) out[i] = op(out[i], z2.digits[i]);
  BigInt r{out, z1.len, 0};
  ztrim(&r);  // only XOR can cancel the top, and only when lengths were equal
  *res = r;
}

}  // namespace

void zor(BigInt z1, BigInt z2, BigInt* res) {
  combine_into_longer(z1, z2, [](Digit x, Digit y) { return Digit(x | y); }, res);
}

void zand(BigInt z1, BigInt z2, BigInt* res) {
  std::int32_t n = std::min(z1.len, z2.len);
  while (n > 1 && (z1.digits[n - 1] & z2.digits[n - 1]) == 0) --n;
  Digit* out = zalloc(n);
  for (std::int32_t i = 0; i < n; ++i) out[i] = z1.digits[i] & z2.digits[i];
  *res = BigInt{out, n, 0};
}

void zxor(BigInt z1, BigInt z2, BigInt* res) {
  if (z1.len == z2.len) {
    while (z1.len > 1 && z1.digits[z1.len - 1] == z2.digits[z1.len - 1]) --z1.len;
    z2.len = z1.len;
  }
  combine_into_longer(z1, z2, [](Digit x, Digit y) { return Digit(x ^ y); }, res);
}

void zshift(BigInt z, std::int32_t n, BigInt* res) {
  if (zis_zero(z)) {
    *res = zconst_zero;
    return;
  }
  if (n == 0) {
    zcopy(z, res);
    return;
  }
  const std::int32_t sign = z.sign ? 1 : 0;
  if (n < 0) {
    const std::int64_t m = -std::int64_t{n};
    if (m >= std::int64_t{kDigitBits} * z.len) {
      *res = zconst_zero;
      return;
    }
    const std::int32_t w = static_cast<std::int32_t>(m / kDigitBits);
    const int b = static_cast<int>(m % kDigitBits);
    BigInt r{zalloc(z.len - w), z.len - w, sign};
    kn_copy(r.digits, z.digits + w, r.len);
    if (b > 0) {
      zshiftr(&r, b);
      ztrim(&r);
    }
    if (zis_zero(r)) {  // a shifted negative value never becomes -0
      zfree(r);
      r = zconst_zero;
    }
    *res = r;
    return;
  }
  if (zis_unit(z)) {
    BigInt r;
    zbitvalue(n, &r);
    r.sign = sign;
    *res = r;
    return;
  }
  const std::int32_t w = n / kDigitBits;
  const int b = n % kDigitBits;
  const std::int64_t total = std::int64_t{z.len} + w + 1;
  Digit* out = zalloc(total);  // refuses a length beyond what len can hold
  std::memset(out, 0, static_cast<std::size_t>(w) * sizeof(Digit));
  kn_copy(out + w, z.digits, z.len);
  out[total - 1] = 0;
  if (b > 0) {
    BigInt upper{out + w, z.len + 1, 0};
    zshiftl(&upper, b);
  }
  BigInt r{out, static_cast<std::int32_t>(total), sign};
  ztrim(&r);
  *res = r;
}

int zrel(BigInt z1, BigInt z2) {
  const int s1 = z1.sign ? 1 : 0;
  const int s2 = z2.sign ? 1 : 0;
  if (s1 < s2) return 1;
  if (s1 > s2) return -1;
  const int s = s1 ? -1 : 1;
  std::int32_t n1 = z1.len;
  std::int32_t n2 = z2.len;
  // Leading zero digits are tolerated: the longer side wins only with a
  // nonzero digit above the other's top.
  for (; n1 > n2; --n1)
    if (z1.digits[n1 - 1] != 0) return s;
  for (; n2 > n1; --n2)
    if (z2.digits[n2 - 1] != 0) return -s;
  for (std::int32_t i = n1 - 1; i >= 0; --i) {
    if (z1.digits[i] != z2.digits[i]) return z1.digits[i] > z2.digits[i] ? s : -s;
  }
  return 0;
}

int zcmp(BigInt z1, BigInt z2) {
  if ((z1.sign != 0) != (z2.sign != 0) || z1.len != z2.len || z1.digits[0] != z2.digits[0]) return 1;
  return std::memcmp(z1.digits, z2.digits, static_cast<std::size_t>(z1.len) * sizeof(Digit)) ? 1 : 0;
}

}  // namespace qx
