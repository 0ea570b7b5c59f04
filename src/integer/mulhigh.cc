// Products on limbs for operands of a fixed length that only part of the
// product is wanted of: the high part of a series step's product (the
// fixed-point series keep a ratio as limbs and want t times it from a
// column on), and the whole product of two equal lengths beneath it. The
// schoolbook column sums are limb_mul's (mul.cc), which is their base case.
#include <algorithm>
#include <cstdint>

#include "integer/limbs.h"

namespace qx {

// Column by column, each column summed in three limbs: no limb of out is
// read back.
void limb_mul_high(const Limb* a, std::int32_t na, const Limb* b, std::int32_t nb, std::int32_t c, Limb* out) {
  LimbProduct acc = 0;  // the low two limbs of the running column sum
  Limb acc2 = 0;  // the third
  const std::int32_t last = na + nb - 2;
  for (std::int32_t k = c; k <= last; ++k) {
    const std::int32_t i0 = k - nb + 1 > 0 ? k - nb + 1 : 0;
    const std::int32_t i1 = k < na - 1 ? k : na - 1;
    for (std::int32_t i = i0; i <= i1; ++i) {
      const LimbProduct p = LimbProduct{a[i]} * b[k - i];
      acc += p;
      acc2 += acc < p ? 1 : 0;
    }
    out[k - c] = static_cast<Limb>(acc);
    acc = (acc >> kLimbBits) | (LimbProduct{acc2} << kLimbBits);
    acc2 = 0;
  }
  out[last + 1 - c] = static_cast<Limb>(acc);
}

// Below these lengths the products are Comba's: Karatsuba's split of a
// full product, and Mulders' split of a high one (a full product of the
// top 70% and two high products of the rest). Chosen with atan(1) at 10000
// places (terms of up to 520 limbs; best of two, on a loaded machine):
// Comba's high products alone 424-593 ms; Karatsuba from 16 limbs with
// Mulders from 120, 200, 320: 373, 351-355, 357-360 ms; from 32 limbs:
// 334-454, 326-437, 341 ms.
constexpr std::int32_t kKaratsubaLimbs = 32;

namespace {

// r[0..n) += a[0..na) (na <= n), the carry rippled up to r[n - 1] (which the
// sum never passes).
void add_into(Limb* r, std::int32_t n, const Limb* a, std::int32_t na) {
  Limb carry = 0;
  std::int32_t i = 0;
  for (; i < na; ++i) {
    const LimbProduct x = LimbProduct{r[i]} + a[i] + carry;
    r[i] = static_cast<Limb>(x);
    carry = static_cast<Limb>(x >> kLimbBits);
  }
  for (; carry != 0 && i < n; ++i) carry = ++r[i] == 0 ? 1 : 0;
}

// |a - b| over n limbs into r; true when a < b.
bool abs_difference(const Limb* a, const Limb* b, std::int32_t n, Limb* r) {
  std::int32_t top = n;
  while (top > 0 && a[top - 1] == b[top - 1]) r[--top] = 0;
  const bool less = top > 0 && a[top - 1] < b[top - 1];
  const Limb* x = less ? b : a;
  const Limb* y = less ? a : b;
  Limb borrow = 0;
  for (std::int32_t i = 0; i < top; ++i) {
    const Limb d = x[i] - y[i];
    const Limb nb = (x[i] < y[i]) | (d < borrow);
    r[i] = d - borrow;
    borrow = nb;
  }
  return less;
}

}  // namespace

// Limbs of scratch that limb_mul_n and limb_mulhigh_n need beyond their
// output.
std::int64_t limb_mul_n_scratch(std::int32_t n) {
  if (n < kKaratsubaLimbs) return 0;
  const std::int32_t h = (n + 1) / 2;
  return 6 * std::int64_t{h} + 2 + limb_mul_n_scratch(h);
}
std::int64_t limb_mulhigh_scratch(std::int32_t n) {
  if (n < kMuldersLimbs) return 0;
  const std::int32_t k = (7 * n + 9) / 10, m = n - k;
  return 2 * std::int64_t{n} + m + 1 + std::max(limb_mul_n_scratch(k), limb_mulhigh_scratch(m));
}

// Karatsuba's subtractive form: a0 b1 + a1 b0 = a0 b0 + a1 b1 - (a0 - a1)(b0 - b1).
void limb_mul_n(const Limb* a, const Limb* b, std::int32_t n, Limb* out, Limb* scratch) {
  if (n < kKaratsubaLimbs) {
    limb_mul(a, n, b, n, out);
    return;
  }
  const std::int32_t h = (n + 1) / 2, l = n - h;
  Limb* da = scratch;
  Limb* db = da + h;
  Limb* mid = db + h;           // 2h + 2
  Limb* cross = mid + 2 * h + 2;  // 2h
  Limb* deeper = cross + 2 * h;
  limb_mul_n(a, b, h, out, deeper);
  limb_mul_n(a + h, b + h, l, out + 2 * h, deeper);
  // a1 and b1 zero-extended to h limbs for the differences.
  Limb* a1 = cross;
  Limb* b1 = cross + h;
  for (std::int32_t i = 0; i < h; ++i) {
    a1[i] = i < l ? a[h + i] : 0;
    b1[i] = i < l ? b[h + i] : 0;
  }
  const bool sa = abs_difference(a, a1, h, da);
  const bool sb = abs_difference(b, b1, h, db);
  limb_mul_n(da, db, h, cross, deeper);
  // mid = z0 + z2 -+ cross, never negative.
  for (std::int32_t i = 0; i < 2 * h + 2; ++i) mid[i] = i < 2 * h ? out[i] : 0;
  add_into(mid, 2 * h + 2, out + 2 * h, 2 * l);
  if (sa == sb) {
    Limb borrow = 0;
    for (std::int32_t i = 0; i < 2 * h + 2; ++i) {
      const Limb y = i < 2 * h ? cross[i] : 0;
      const Limb d = mid[i] - y;
      const Limb nb = (mid[i] < y) | (d < borrow);
      mid[i] = d - borrow;
      borrow = nb;
    }
  } else {
    add_into(mid, 2 * h + 2, cross, 2 * h);
  }
  std::int32_t len = 2 * h + 2;
  while (len > 0 && mid[len - 1] == 0) --len;
  add_into(out + h, 2 * n - h, mid, len);
}

// A full product of the top 70% and two high products of the rest.
void limb_mulhigh_n(const Limb* a, const Limb* b, std::int32_t n, Limb* out, Limb* scratch) {
  if (n < kMuldersLimbs) {
    limb_mul_high(a, n, b, n, n - 1, out);
    return;
  }
  const std::int32_t k = (7 * n + 9) / 10, m = n - k;
  Limb* whole = scratch;  // 2n
  Limb* part = whole + 2 * n;  // m + 1
  Limb* deeper = part + m + 1;
  for (std::int32_t i = 0; i < 2 * (n - k); ++i) whole[i] = 0;
  limb_mul_n(a + m, b + m, k, whole + 2 * m, deeper);
  limb_mulhigh_n(a, b + k, m, part, deeper);
  add_into(whole + n - 1, n + 1, part, m + 1);
  limb_mulhigh_n(a + k, b, m, part, deeper);
  add_into(whole + n - 1, n + 1, part, m + 1);
  for (std::int32_t i = 0; i <= n; ++i) out[i] = whole[n - 1 + i];
}

}  // namespace qx
