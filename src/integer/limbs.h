// Two-digit limbs with double-limb products: the schoolbook kernels of the
// products, the division and Montgomery reduction on short operands work
// on these, with a quarter of the digit products.
#pragma once

#include <bit>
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
using LimbBuffer = QxArray<Limb>;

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

// r = a + b and r = a - b over n limbs (r may be a or b), returning the
// carry or borrow; r = a + c and r = a - c over n limbs for a limb c.
Limb l_add_n(Limb* r, const Limb* a, const Limb* b, int n);
Limb l_sub_n(Limb* r, const Limb* a, const Limb* b, int n);
Limb l_add_1(Limb* r, const Limb* a, int n, Limb c);
Limb l_sub_1(Limb* r, const Limb* a, int n, Limb c);
// r[0 .. an + bn) = a * b (an, bn >= 1; r overlaps neither) by the product
// for the lengths, the transform included; the split products take their
// blocks from the thread's scratch area (zscratch_reserve_mul).
void limbs_mul(Limb* r, const Limb* a, int an, const Limb* b, int bn);

// A divisor 2 <= d < 2^32 normalized, with its reciprocal for
// limb_div_2by1, found by two divisions of at most 64 bits instead of
// limb_reciprocal's one of 128.
struct WordDivisor {
  int s = 0;            // d = n / 2^s
  std::uint64_t n = 0;  // >= 2^63
  std::uint64_t v = 0;  // floor((2^128 - 1) / n) - 2^64
  WordDivisor() = default;
  explicit WordDivisor(std::uint64_t d) : s(std::countl_zero(d)), n(d << s) {
    // floor((2^128 - 1) / n) = floor((2^(128 - s) - 1) / d) in [2^64, 2^65),
    // by two divisions of at most 64 bits; its 2^64 drops out.
    const std::uint64_t hi = ~std::uint64_t{0} >> (s - 32);  // 2^(96 - s) - 1, s >= 32
    const std::uint64_t rest = ((hi % d) << 32) | 0xFFFFFFFFu;
    v = ((hi / d) << 32) + rest / d;
  }
  // The quotient word of (u1 2^64 + u0) / n for u1 < n; *u1 becomes the
  // remainder.
  std::uint64_t step(std::uint64_t* u1, std::uint64_t u0) const { return limb_div_2by1(u1, u0, n, v); }
};

// Division by a word 2 <= d < 2^32 through its reciprocal, on 64-bit
// words, the divisor normalized (n = d 2^s >= 2^63): words >= 1 words of
// the dividend come from word(j), the quotient's go to put(j, q) (after
// word(j) and word(j - 1) are read, so in place is fine); returns the
// remainder.
template <class Read, class Write>
std::uint64_t divide_words(std::int32_t words, Read word, Write put, std::uint64_t d) {
  const WordDivisor w(d);
  const int s = w.s;
  // u1, the running remainder of the shifted dividend, stays below n.
  std::uint64_t next = word(words - 1);
  std::uint64_t u1 = next >> (64 - s);
  for (std::int32_t j = words - 1; j >= 0; --j) {
    const std::uint64_t below = j > 0 ? word(j - 1) : 0;
    const std::uint64_t u0 = (next << s) | (below >> (64 - s));
    next = below;
    put(j, w.step(&u1, u0));
  }
  return u1 >> s;
}

// The high part of a * b from limb column c on (Comba's product scanning):
// out[k - c] gets the sum of the partial products a_i b_j with i + j >= c,
// carries included; out holds na + nb - c limbs. The partial products left
// out sum to less than c 2^(64 (c + 1)), one limb above column c.
void limb_mul_high(const Limb* a, std::int32_t na, const Limb* b, std::int32_t nb, std::int32_t c, Limb* out);
// out[0..2n) = a * b for a, b of n limbs, by Karatsuba's subtractive form
// from kKaratsubaLimbs on; scratch holds limb_mul_n_scratch(n) limbs.
void limb_mul_n(const Limb* a, const Limb* b, std::int32_t n, Limb* out, Limb* scratch);
std::int64_t limb_mul_n_scratch(std::int32_t n);
// The high part of a * b (n limbs each) from column n - 1 on, into
// out[0..n] (Mulders, 2000, from kMuldersLimbs on): every partial product
// a_i b_j with i + j >= n - 1 is in it, some below as well, each once;
// what is left out lies below column n - 1, so out falls short by less
// than n units of column n. scratch holds limb_mulhigh_scratch(n) limbs.
void limb_mulhigh_n(const Limb* a, const Limb* b, std::int32_t n, Limb* out, Limb* scratch);
std::int64_t limb_mulhigh_scratch(std::int32_t n);
// From this many limbs on the high product is Mulders' rather than Comba's
// (the measurement is beside kKaratsubaLimbs in mulhigh.cc).
inline constexpr std::int32_t kMuldersLimbs = 200;

}  // namespace qx
