// Two-digit limbs with double-limb products: the schoolbook kernels of the
// products, the division and Montgomery reduction on short operands work
// on these, with a quarter of the digit products.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/escape.h"
#include "base/wide.h"
#include "integer/digit.h"

namespace qx {

using Limb = std::uint64_t;
using LimbProduct = UWide128;
inline constexpr int kLimbDigits = 2;
inline constexpr int kLimbBits = kLimbDigits * kDigitBits;
static_assert(sizeof(Limb) == kLimbDigits * sizeof(Digit));
static_assert(LimbProduct(~Limb{0}) * ~Limb{0} + ~Limb{0} + ~Limb{0} == ~LimbProduct{0},
              "a limb product plus two limbs must fit a LimbProduct");

// Division of a two-limb value by a normalized limb n (top bit set) through
// its reciprocal v = floor((2^128 - 1) / n) - 2^64 (Moller and Granlund,
// "Improved division by invariant integers", 2011, algorithm 4): two
// products and two adjustments instead of a hardware division.
constexpr Limb limb_reciprocal(Limb n) { return static_cast<Limb>(~LimbProduct{0} / n); }
// The quotient limb of (*u1 2^64 + u0) / n for *u1 < n; *u1 becomes the
// remainder.
inline Limb limb_div_2by1(Limb* u1, Limb u0, Limb n, Limb v) {
  const LimbProduct p = LimbProduct{v} * *u1 + ((LimbProduct{*u1} << kLimbBits) | u0);
  auto q1 = static_cast<Limb>(p >> kLimbBits) + 1;
  const auto q0 = static_cast<Limb>(p);
  Limb r = u0 - q1 * n;
  // The first adjustment goes either way about as often: without a branch.
  const Limb back = Limb{0} - static_cast<Limb>(r > q0);
  q1 += back;
  r += n & back;
  if (r >= n) [[unlikely]] {
    ++q1;
    r -= n;
  }
  *u1 = r;
  return q1;
}

// A buffer of limbs from Tcl's allocator ("Not enough memory").
class LimbBuffer {
 public:
  explicit LimbBuffer(std::int64_t n)
      : p_(static_cast<Limb*>(qx_alloc(qx_array_bytes(static_cast<std::size_t>(n), sizeof(Limb))))) {}
  LimbBuffer(const LimbBuffer&) = delete;
  LimbBuffer& operator=(const LimbBuffer&) = delete;
  ~LimbBuffer() { qx_free(p_); }
  Limb* get() const noexcept { return p_; }

 private:
  Limb* p_;
};

// out[0 .. ceil(n / 2)) = the digits a[0 .. n) two to a limb; returns the
// limb count.
int pack_limbs(const Digit* a, int n, Limb* out);
// out[0 .. count) = the digits of the limbs r (count at most twice their
// number).
void unpack_limbs(const Limb* r, int count, Digit* out);
// r[0 .. ma + mb) = x * y, ma, mb >= 1 (r overlaps neither).
void limb_mul(const Limb* x, int ma, const Limb* y, int mb, Limb* r);
// r[0 .. 2m) = x^2 (r does not overlap x).
void limb_square(const Limb* x, int m, Limb* r);

// r[0 .. n) += a[0 .. n) * q; returns the limb carried out.
inline Limb limb_addmul_1(Limb* r, const Limb* a, int n, Limb q) {
  LimbProduct c = 0;
  for (int j = 0; j < n; ++j) {
    c += LimbProduct(a[j]) * q + r[j];
    r[j] = static_cast<Limb>(c);
    c >>= kLimbBits;
  }
  return static_cast<Limb>(c);
}

// r[0 .. n) -= a[0 .. n) * q; returns the limb borrowed out.
inline Limb limb_submul_1(Limb* r, const Limb* a, std::int64_t n, Limb q) {
  Limb borrow = 0;
  for (std::int64_t j = 0; j < n; ++j) {
    const LimbProduct p = LimbProduct(a[j]) * q + borrow;
    const Limb lo = static_cast<Limb>(p);
    const Limb x = r[j];
    r[j] = x - lo;
    borrow = static_cast<Limb>(p >> kLimbBits) + (x < lo ? 1 : 0);
  }
  return borrow;
}

// r[0 .. n) += a[0 .. n); returns the carry.
inline Limb limb_add_n(Limb* r, const Limb* a, std::int64_t n) {
  Limb carry = 0;
  for (std::int64_t j = 0; j < n; ++j) {
    const LimbProduct s = LimbProduct(r[j]) + a[j] + carry;
    r[j] = static_cast<Limb>(s);
    carry = static_cast<Limb>(s >> kLimbBits);
  }
  return carry;
}

}  // namespace qx
