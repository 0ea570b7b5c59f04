// BigInt multiplication and squaring, by operand length: the schoolbook
// method for short operands, Karatsuba's split (three half-size products
// instead of four) from mul_split_digits / square_split_digits on, Toom-3
// (five third-size products instead of nine) from toom3_mul_digits /
// toom3_square_digits on, and the number-theoretic transform (ntt.cc) from
// ntt_mul_digits / ntt_square_digits on while the product fits its largest
// transform. All intermediate products live in the result array or in the
// calling thread's scratch area (the transform's buffers excepted).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/escape.h"
#include "integer/integer.h"
#include "integer/kernel.h"
#include "integer/limbs.h"


// The column loops of the schoolbook square gain from the unrolling:
// squares of 1000 decimal digits 1.04-1.10 us -> 0.87-0.95, of 3 10^4
// digits 258-262 -> 239-248 (four runs beside the -O2 build, a loaded
// machine); products were level within the noise.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

namespace qx {

constexpr ErrorText kNoTemp{ErrorClass::kMemory, "No memory for temp buffer"};

namespace {

thread_local ScratchArea scratch_area;

// A sub-block of the scratch area, taken by advancing next and given back
// in stack order. Should a caller's budget fall short, the block is a
// private allocation instead, so the recursion is never writing past the
// area whatever the caller reserved.
class ScratchBlock {
 public:
  explicit ScratchBlock(std::int64_t n) {
    ScratchArea& s = scratch_area;
    if (s.base != nullptr && n <= (s.base + s.size) - s.next) {
      p_ = s.next;
      s.next += n;
    } else {
      own_ = alloc_temp(n);
      p_ = own_;
    }
  }
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;
  ~ScratchBlock() {
    if (own_ != nullptr)
      qx_free(own_);
    else
      scratch_area.next = p_;
  }
  Digit* get() const noexcept { return p_; }

  static Digit* alloc_temp(std::int64_t n) {
    return static_cast<Digit*>(
        qx_alloc_or(qx_array_bytes(static_cast<std::size_t>(n), sizeof(Digit)), kNoTemp));
  }

 private:
  Digit* p_ = nullptr;
  Digit* own_ = nullptr;
};

int strip(const Digit* a, int n) { return static_cast<int>(kn_strip(a, n)); }

void zero_digits(Digit* d, std::int64_t from, std::int64_t to) {
  if (to > from) kn_zero(d + from, to - from);
}

// Adds carry into d[at ..], stopping at end (the carry out of d[end - 1] is
// dropped: it can only come from a transient spare digit).
void carry_up(Digit* d, std::int64_t at, std::int64_t end, Digit carry) {
  if (at < end) kn_add_1(d + at, d + at, end - at, carry);
}

// The schoolbook products run on limbs of two digits (integer/limbs.h) on
// small stack buffers: the shorter operand (fewer than mul_split_digits
// digits) is packed once, the longer one a chunk at a time, and each
// chunk's product is added into the result.
constexpr int kChunkDigits = 64;  // digits of the longer operand per chunk
constexpr int kShortLimbs = (mul_split_digits + kLimbDigits - 1) / kLimbDigits;
constexpr int kChunkLimbs = kChunkDigits / kLimbDigits;

}  // namespace

int pack_limbs(const Digit* a, int n, Limb* out) {
  const int m = (n + kLimbDigits - 1) / kLimbDigits;
  if constexpr (std::endian::native == std::endian::little) {
    // A limb is its digits in memory order.
    if (m > 0) out[m - 1] = 0;
    std::memcpy(out, a, static_cast<std::size_t>(n) * sizeof(Digit));
    return m;
  }
  for (int i = 0; i < m; ++i) {
    Limb l = 0;
    for (int k = kLimbDigits - 1; k >= 0; --k) {
      const int j = kLimbDigits * i + k;
      l = (l << kDigitBits) | (j < n ? a[j] : 0);
    }
    out[i] = l;
  }
  return m;
}

void unpack_limbs(const Limb* r, int count, Digit* out) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, r, static_cast<std::size_t>(count) * sizeof(Digit));
    return;
  }
  for (int i = 0; i < count; ++i) out[i] = static_cast<Digit>(r[i / kLimbDigits] >> (kDigitBits * (i % kLimbDigits)));
}

// r[0 .. ma + mb - 1] = x * y, a column at a time (product scanning): the
// limb products of each column are summed in three limbs held in
// registers, so the inner loop stores nothing.
void limb_mul(const Limb* x, int ma, const Limb* y, int mb, Limb* r) {
  LimbProduct acc = 0;  // the column sum's low two limbs
  Limb over = 0;        // and its third
  for (int k = 0; k < ma + mb - 1; ++k) {
    const int from = k < mb ? 0 : k - mb + 1;
    const int to = k < ma ? k : ma - 1;
#pragma GCC unroll 4
    for (int i = from; i <= to; ++i) {
      const LimbProduct p = LimbProduct(x[i]) * y[k - i];
      acc += p;
      over += acc < p ? 1 : 0;
    }
    r[k] = static_cast<Limb>(acc);
    acc = (acc >> kLimbBits) | (LimbProduct(over) << kLimbBits);
    over = 0;
  }
  r[ma + mb - 1] = static_cast<Limb>(acc);
}

namespace {

// a * b for nb < mul_split_digits (any na); out holds na + nb digits.
int schoolbook_mul(const Digit* a, int na, const Digit* b, int nb, Digit* out) {
  const int total = na + nb;
  Limb y[kShortLimbs];
  Limb x[kChunkLimbs];
  Limb r[kChunkLimbs + kShortLimbs];
  const int mb = pack_limbs(b, nb, y);
  if (na <= kChunkDigits) {  // one chunk: its product is the result
    const int ma = pack_limbs(a, na, x);
    limb_mul(x, ma, y, mb, r);
    unpack_limbs(r, total, out);
    work_poll(static_cast<std::uint64_t>(na) * static_cast<std::uint64_t>(nb));
    return strip(out, total);
  }
  zero_digits(out, 0, total);
  for (int at = 0; at < na; at += kChunkDigits) {
    const int len = std::min(kChunkDigits, na - at);
    const int ma = pack_limbs(a + at, len, x);
    limb_mul(x, ma, y, mb, r);
    // The chunk's product has at most len + nb digits.
    const int count = len + nb;
    Digit d[kChunkDigits + mul_split_digits];
    unpack_limbs(r, count, d);
    carry_up(out, at + count, total, kn_add_n(out + at, out + at, d, count));
    work_poll(static_cast<std::uint64_t>(len) * static_cast<std::uint64_t>(nb));
  }
  return strip(out, total);
}

}  // namespace

// r[0 .. 2m - 1] = x^2: the products x[i] x[j] (i < j) once, a column at
// a time as in limb_mul, then one pass that doubles them and adds the
// squares on the diagonal; about half the limb products of limb_mul, and
// no per-column doubling.
void limb_square(const Limb* x, int m, Limb* r) {
  LimbProduct acc = 0;  // the running sum's low two limbs
  Limb over = 0;        // and its third
  r[0] = 0;
  for (int k = 1; k < 2 * m - 2; ++k) {
    const int from = k < m ? 0 : k - m + 1;
#pragma GCC unroll 4
    for (int i = from; i < k - i; ++i) {
      const LimbProduct p = LimbProduct(x[i]) * x[k - i];
      acc += p;
      over += acc < p ? 1 : 0;
    }
    r[k] = static_cast<Limb>(acc);
    acc = (acc >> kLimbBits) | (LimbProduct(over) << kLimbBits);
    over = 0;
  }
  // The off-diagonal sum is below x^2 / 2 < 2^(128 m - 1).
  if (m > 1) {
    r[2 * m - 2] = static_cast<Limb>(acc);
    r[2 * m - 1] = static_cast<Limb>(acc >> kLimbBits);
  } else {
    r[1] = 0;
  }
  Limb carry = 0;
  Limb shifted_out = 0;
  for (int i = 0; i < m; ++i) {
    const LimbProduct d = LimbProduct(x[i]) * x[i];
    const Limb lo = r[2 * i], hi = r[2 * i + 1];
    const LimbProduct s0 = LimbProduct((lo << 1) | shifted_out) + static_cast<Limb>(d) + carry;
    const LimbProduct s1 = LimbProduct((hi << 1) | (lo >> (kLimbBits - 1))) + static_cast<Limb>(d >> kLimbBits) +
                           static_cast<Limb>(s0 >> kLimbBits);
    shifted_out = hi >> (kLimbBits - 1);
    r[2 * i] = static_cast<Limb>(s0);
    r[2 * i + 1] = static_cast<Limb>(s1);
    carry = static_cast<Limb>(s1 >> kLimbBits);
  }
}

namespace {

// a^2 for n < square_split_digits; out holds 2n digits.
int schoolbook_square(const Digit* a, int n, Digit* out) {
  static_assert(square_split_digits <= kChunkDigits, "a square is packed whole");
  Limb x[kChunkLimbs];
  // GCC's optimised build for a big-endian machine (s390x, -O3) cannot
  // see that the digit-by-digit packing fills the m limbs read; cleared
  // there only, beside a packing loop that costs far more.
  if constexpr (std::endian::native == std::endian::big) std::fill_n(x, kChunkLimbs, Limb{0});
  Limb r[2 * kChunkLimbs];
  const int m = pack_limbs(a, n, x);
  limb_square(x, m, r);
  unpack_limbs(r, 2 * n, out);
  return strip(out, 2 * n);
}

// 3^-1 modulo 2^64, by Newton's steps from 3^-1 modulo 2^2 (each doubles
// the bits), for the exact divisions by 3.
constexpr Limb kInverse3Limb = [] {
  Limb inv = 3;
  for (int i = 0; i < 6; ++i) inv *= 2 - 3 * inv;
  return inv;
}();
static_assert(kInverse3Limb * 3 == 1);
// 3 q >= 2^64 exactly when q > kThirdLimb, >= 2^65 when q > 2 kThirdLimb.
constexpr Limb kThirdLimb = ~Limb{0} / 3;

// ------------------------------------------------- Karatsuba and Toom-3
// The split products run on limbs end to end: the operands are packed
// once, and every sum, difference, shift and exact division of the
// evaluations and the interpolation takes a limb a step, in place in the
// result or in a scratch block, with no allocation of its own.

// A scratch block of n limbs, aligned for them.
class LimbBlock {
 public:
  explicit LimbBlock(std::int64_t n) : block_(kLimbDigits * n + 1) {
    Digit* p = block_.get();
    if (reinterpret_cast<std::uintptr_t>(p) % alignof(Limb) != 0) ++p;
    p_ = reinterpret_cast<Limb*>(p);
  }
  Limb* get() const noexcept { return p_; }

 private:
  ScratchBlock block_;
  Limb* p_;
};

// The aliasing rule of the digit kernel holds for these: a result range is
// exactly an operand range or apart from it.

#if defined(__x86_64__) && defined(__GNUC__)
// On x86-64 the carry chain stays in the flags: four limbs a step, the
// pointers moved by lea and the count by dec and jrcxz, which leave the
// carry alone (a limb sum in C costs about three times the instructions;
// 1.0 -> 0.35 ns a limb in a loop of 64 limbs).
#define QX_CARRY_STEP(op, off) \
  "mov " #off "(%[a]), %[t]\n\t" op " " #off "(%[b]), %[t]\n\t" "mov %[t], " #off "(%[r])\n\t"
#define QX_CARRY_LOOP(op)                                                                    \
  Limb t = 0;                                                                                \
  unsigned long q = static_cast<unsigned long>(n) >> 2;                                      \
  unsigned long rem = static_cast<unsigned long>(n) & 3;                                     \
  asm volatile(                                                                              \
      "test %[rem], %[rem]\n\t"                                                              \
      "jz 2f\n"                                                                              \
      "1:\n\t" QX_CARRY_STEP(op, 0)                                                            \
      "lea 8(%[a]), %[a]\n\t"                                                                \
      "lea 8(%[b]), %[b]\n\t"                                                                \
      "lea 8(%[r]), %[r]\n\t"                                                                \
      "dec %[rem]\n\t"                                                                       \
      "jnz 1b\n"                                                                             \
      "2:\n\t"                                                                               \
      "jrcxz 4f\n"                                                                           \
      "3:\n\t" QX_CARRY_STEP(op, 0) QX_CARRY_STEP(op, 8) QX_CARRY_STEP(op, 16) QX_CARRY_STEP(op, 24) \
      "lea 32(%[a]), %[a]\n\t"                                                               \
      "lea 32(%[b]), %[b]\n\t"                                                               \
      "lea 32(%[r]), %[r]\n\t"                                                               \
      "dec %[q]\n\t"                                                                         \
      "jnz 3b\n"                                                                             \
      "4:\n\t"                                                                               \
      "mov $0, %k[t]\n\t"                                                                    \
      "adc %k[t], %k[t]\n\t"                                                                 \
      : [t] "=&r"(t), [a] "+r"(a), [b] "+r"(b), [r] "+r"(r), [q] "+c"(q), [rem] "+r"(rem)    \
      :                                                                                      \
      : "cc", "memory");                                                                     \
  return t;

#endif

// r = a + b over n limbs; returns the carry.
Limb l_add_n(Limb* r, const Limb* a, const Limb* b, int n) {
#if defined(__x86_64__) && defined(__GNUC__)
  QX_CARRY_LOOP("adc")
#else
  Limb carry = 0;
  for (int i = 0; i < n; ++i) {
    const LimbProduct s = LimbProduct{a[i]} + b[i] + carry;
    r[i] = static_cast<Limb>(s);
    carry = static_cast<Limb>(s >> kLimbBits);
  }
  return carry;
#endif
}

// r = a - b over n limbs; returns the borrow.
Limb l_sub_n(Limb* r, const Limb* a, const Limb* b, int n) {
#if defined(__x86_64__) && defined(__GNUC__)
  QX_CARRY_LOOP("sbb")
#else
  Limb br = 0;
  for (int i = 0; i < n; ++i) {
    const LimbProduct d = LimbProduct{a[i]} - b[i] - br;
    r[i] = static_cast<Limb>(d);
    br = static_cast<Limb>(d >> kLimbBits) & 1;
  }
  return br;
#endif
}

// r = a + c over n limbs (in place, it stops where the carry dies).
Limb l_add_1(Limb* r, const Limb* a, int n, Limb c) {
  int i = 0;
  for (; c != 0 && i < n; ++i) {
    const Limb s = a[i] + c;
    c = s < c ? 1 : 0;
    r[i] = s;
  }
  if (r != a)
    for (; i < n; ++i) r[i] = a[i];
  return c;
}

// r = a - c over n limbs.
Limb l_sub_1(Limb* r, const Limb* a, int n, Limb c) {
  int i = 0;
  for (; c != 0 && i < n; ++i) {
    const Limb x = a[i];
    r[i] = x - c;
    c = x < c ? 1 : 0;
  }
  if (r != a)
    for (; i < n; ++i) r[i] = a[i];
  return c;
}

// r = a + b and r = a - b for an >= bn, over an limbs.
Limb l_add(Limb* r, const Limb* a, int an, const Limb* b, int bn) {
  return l_add_1(r + bn, a + bn, an - bn, l_add_n(r, a, b, bn));
}
Limb l_sub(Limb* r, const Limb* a, int an, const Limb* b, int bn) {
  return l_sub_1(r + bn, a + bn, an - bn, l_sub_n(r, a, b, bn));
}

// r[0 .. an) = |a - b| for an >= bn; true when a < b.
bool l_abs_diff(Limb* r, const Limb* a, int an, const Limb* b, int bn) {
  int top = an;
  while (top > bn && a[top - 1] == 0) r[--top] = 0;
  if (top > bn) {
    l_sub(r, a, top, b, bn);
    return false;
  }
  while (top > 0 && a[top - 1] == b[top - 1]) r[--top] = 0;
  const bool less = top > 0 && a[top - 1] < b[top - 1];
  if (less)
    l_sub_n(r, b, a, top);
  else
    l_sub_n(r, a, b, top);
  return less;
}

// a = a / 3 over n limbs for a multiple of 3 (see zdivexact_3).
void l_divexact_3(Limb* a, int n) {
  Limb b = 0;
  for (int i = 0; i < n; ++i) {
    const Limb x = a[i];
    const Limb q = (x - b) * kInverse3Limb;
    a[i] = q;
    b = static_cast<Limb>(q > kThirdLimb) + static_cast<Limb>(q > 2 * kThirdLimb) + static_cast<Limb>(x < b);
  }
}

// a = a / 2 over n limbs for an even a.
void l_half(Limb* a, int n) {
  for (int i = 0; i + 1 < n; ++i) a[i] = (a[i] >> 1) | (a[i + 1] << (kLimbBits - 1));
  a[n - 1] >>= 1;
}

// r = a - 2 b for an >= bn, over an limbs.
Limb l_sub_twice(Limb* r, const Limb* a, int an, const Limb* b, int bn) {
  Limb br = 0;
  Limb shifted_out = 0;
  for (int i = 0; i < bn; ++i) {
    const Limb twice = (b[i] << 1) | shifted_out;
    shifted_out = b[i] >> (kLimbBits - 1);
    const LimbProduct d = LimbProduct{a[i]} - twice - br;
    r[i] = static_cast<Limb>(d);
    br = static_cast<Limb>(d >> kLimbBits) & 1;
  }
  return l_sub_1(r + bn, a + bn, an - bn, br + shifted_out);
}

// r[off ..] += c[0 .. n) with the carry taken up to r[total - 1]; the part of
// c past total is zero.
void l_add_at(Limb* r, int total, int off, const Limb* c, int n) {
  n = std::min(n, total - off);
  l_add_1(r + off + n, r + off + n, total - off - n, l_add_n(r + off, r + off, c, n));
}

// The split thresholds in limbs: a length of n digits is ceil(n / 2) limbs.
constexpr int to_limbs(int digits) { return (digits + kLimbDigits - 1) / kLimbDigits; }
constexpr int kMulSplitLimbs = to_limbs(mul_split_digits);
constexpr int kSquareSplitLimbs = to_limbs(square_split_digits);
constexpr int kMulToomLimbs = to_limbs(toom3_mul_digits);
constexpr int kSquareToomLimbs = to_limbs(toom3_square_digits);

void l_mul(Limb* r, const Limb* a, int an, const Limb* b, int bn);
void l_square(Limb* r, const Limb* a, int n);

// a b for an >= 2 bn - 1: pieces of a of bn limbs each times b.
void l_mul_pieces(Limb* r, const Limb* a, int an, const Limb* b, int bn) {
  l_mul(r, a, bn, b, bn);
  LimbBlock block(2 * std::int64_t{bn});
  Limb* t = block.get();
  for (int at = bn; at < an; at += bn) {
    const int len = std::min(bn, an - at);
    l_mul(t, a + at, len, b, bn);
    // r[at .. at + bn) holds the top of the product before; above it is free.
    std::copy(t + bn, t + bn + len, r + at + bn);
    l_add_1(r + at + bn, r + at + bn, len, l_add_n(r + at, r + at, t, bn));
  }
}

// Karatsuba, subtractive: with a = a1 W + a0, b = b1 W + b0, W = 2^(64 n),
// a0 b0 = L + H W and a1 b1 = l + h W, the product is
//   L + (L + H + l) W + (H + l + h) W^2 + h W^3 -+ |a0 - a1| |b0 - b1| W,
// H + l formed once. Everything runs modulo 2^(64 (an + bn)), where the
// product lies, so the carries and borrows of the middle term go up to the
// top and what passes it drops out.
void l_karatsuba(Limb* r, const Limb* a, int an, const Limb* b, int bn, bool square) {
  const int n = (an + 1) / 2, s = an - n, t = bn - n;
  const int total = an + bn;
  const int hl = s + t - n;  // h's length
  LimbBlock block((square ? 3 : 4) * std::int64_t{n});
  Limb* da = block.get();
  Limb* db = da + n;
  Limb* m = square ? db : db + n;
  const bool a_less = l_abs_diff(da, a, n, a + n, s);
  bool subtract = true;
  if (square) {
    l_square(m, da, n);
    l_square(r, a, n);
    l_square(r + 2 * n, a + n, s);
  } else {
    subtract = a_less == l_abs_diff(db, b, n, b + n, t);
    l_mul(m, da, n, db, n);
    l_mul(r, a, n, b, n);
    l_mul(r + 2 * n, a + n, s, b + n, t);
  }
  Limb cy = l_add_n(r + 2 * n, r + n, r + 2 * n, n);  // H + l
  const Limb cy2 = cy + l_add_n(r + n, r + 2 * n, r, n);
  cy += l_add(r + 2 * n, r + 2 * n, n, r + 3 * n, hl);
  Limb bw = 0;
  if (subtract)
    bw = l_sub_n(r + n, r + n, m, 2 * n);
  else
    cy += l_add_n(r + n, r + n, m, 2 * n);
  l_add_1(r + 2 * n, r + 2 * n, total - 2 * n, cy2);
  l_add_1(r + 3 * n, r + 3 * n, total - 3 * n, cy);
  l_sub_1(r + 3 * n, r + 3 * n, total - 3 * n, bw);
  work_poll(static_cast<std::uint64_t>(total));
}

// The values of a0 + a1 x + a2 x^2 (parts of k, k and s limbs) at 1, -1
// (its magnitude; true when negative) and 2, k + 1 limbs each.
bool toom3_evaluate(const Limb* a, int k, int s, Limb* at1, Limb* at_m1, Limb* at2) {
  const Limb* a0 = a;
  const Limb* a1 = a + k;
  const Limb* a2 = a + 2 * k;
  at1[k] = l_add(at1, a0, k, a2, s);
  const bool negative = l_abs_diff(at_m1, at1, k + 1, a1, k);
  at1[k] += l_add_n(at1, at1, a1, k);
  Limb c = 0;  // at most 6
  for (int i = 0; i < k; ++i) {
    const LimbProduct x = LimbProduct{a0[i]} + (LimbProduct{a1[i]} << 1) +
                          (i < s ? LimbProduct{a2[i]} << 2 : LimbProduct{0}) + c;
    at2[i] = static_cast<Limb>(x);
    c = static_cast<Limb>(x >> kLimbBits);
  }
  at2[k] = c;
  return negative;
}

// Toom-3 at 0, 1, -1, 2 and infinity (five products of third-size parts
// instead of nine). The coefficients c0 .. c4 of the product are not
// negative, and so is every step of this interpolation (after Bodrato's
// sequences), the sign of v(-1) aside, which only its first two steps see:
//   v2 = (v2 - vm1) / 3    = c1 + c2 + 3 c3 + 5 c4
//   vm1 = (v1 - vm1) / 2   = c1 + c3
//   v1 = v1 - v0           = c1 + c2 + c3 + c4
//   v2 = (v2 - v1) / 2     = c3 + 2 c4
//   v1 = v1 - vm1 - vinf   = c2
//   v2 = v2 - 2 vinf       = c3
//   vm1 = vm1 - v2         = c1
// v0 and vinf are made in place in the result, c2 is copied between them,
// and c1 and c3 are added at their places.
void l_toom3(Limb* r, const Limb* a, int an, const Limb* b, int bn, bool square) {
  const int k = (an + 2) / 3, s = an - 2 * k, t = bn - 2 * k;
  const int total = an + bn;
  const int e = k + 1;      // an evaluation's length
  const int len = 2 * e;    // a product of evaluations'
  LimbBlock block((square ? 3 : 6) * std::int64_t{e} + 3 * std::int64_t{len});
  Limb* ea = block.get();
  Limb* eb = square ? ea : ea + 3 * e;
  Limb* v1 = eb + 3 * e;
  Limb* vm1 = v1 + len;
  Limb* v2 = vm1 + len;
  bool negative = toom3_evaluate(a, k, s, ea, ea + e, ea + 2 * e);
  if (square) {
    negative = false;
    l_square(v1, ea, e);
    l_square(vm1, ea + e, e);
    l_square(v2, ea + 2 * e, e);
    l_square(r, a, k);
    l_square(r + 4 * k, a + 2 * k, s);
  } else {
    negative = negative != toom3_evaluate(b, k, t, eb, eb + e, eb + 2 * e);
    l_mul(v1, ea, e, eb, e);
    l_mul(vm1, ea + e, e, eb + e, e);
    l_mul(v2, ea + 2 * e, e, eb + 2 * e, e);
    l_mul(r, a, k, b, k);
    l_mul(r + 4 * k, a + 2 * k, s, b + 2 * k, t);
  }
  const Limb* v0 = r;
  const Limb* vinf = r + 4 * k;
  const int ninf = total - 4 * k;
  if (negative) {
    l_add_n(v2, v2, vm1, len);
    l_add_n(vm1, v1, vm1, len);
  } else {
    l_sub_n(v2, v2, vm1, len);
    l_sub_n(vm1, v1, vm1, len);
  }
  l_divexact_3(v2, len);
  l_half(vm1, len);
  l_sub(v1, v1, len, v0, 2 * k);
  l_sub_n(v2, v2, v1, len);
  l_half(v2, len);
  l_sub_n(v1, v1, vm1, len);
  l_sub(v1, v1, len, vinf, ninf);
  l_sub_twice(v2, v2, len, vinf, ninf);
  l_sub_n(vm1, vm1, v2, len);
  std::copy(v1, v1 + 2 * k, r + 2 * k);
  l_add_at(r, total, 4 * k, v1 + 2 * k, len - 2 * k);
  l_add_at(r, total, k, vm1, len);
  l_add_at(r, total, 3 * k, v2, len);
  work_poll(static_cast<std::uint64_t>(total));
}

// r[0 .. an + bn) = a b (r apart from both), by length.
void l_mul(Limb* r, const Limb* a, int an, const Limb* b, int bn) {
  if (an < bn) {
    std::swap(a, b);
    std::swap(an, bn);
  }
  if (bn < kMulSplitLimbs) {
    limb_mul(a, an, b, bn, r);
    work_poll(static_cast<std::uint64_t>(kLimbDigits * kLimbDigits) * static_cast<std::uint64_t>(an) *
              static_cast<std::uint64_t>(bn));
  } else if (an + 1 >= 2 * bn) {
    l_mul_pieces(r, a, an, b, bn);
  } else if (bn >= kMulToomLimbs && bn > 2 * ((an + 2) / 3)) {
    l_toom3(r, a, an, b, bn, false);
  } else {
    l_karatsuba(r, a, an, b, bn, false);
  }
}

// r[0 .. 2n) = a^2 (r apart from a).
void l_square(Limb* r, const Limb* a, int n) {
  if (n < kSquareSplitLimbs) {
    limb_square(a, n, r);
    work_poll(static_cast<std::uint64_t>(kLimbDigits * kLimbDigits) * static_cast<std::uint64_t>(n) *
              static_cast<std::uint64_t>(n) / 2);
  } else if (n >= kSquareToomLimbs) {
    l_toom3(r, a, n, a, n, true);
  } else {
    l_karatsuba(r, a, n, a, n, true);
  }
}

// a b (a square when a == b with na == nb) through the limb products; out
// holds na + nb digits.
int limb_product(const Digit* a, int na, const Digit* b, int nb, Digit* out) {
  const bool square = a == b && na == nb;
  const int ma = to_limbs(na), mb = to_limbs(nb);
  LimbBlock block(square ? 3 * std::int64_t{ma} : 2 * (std::int64_t{ma} + mb));
  Limb* x = block.get();
  Limb* y = square ? x : x + ma;
  Limb* r = y + (square ? ma : mb);
  pack_limbs(a, na, x);
  if (square) {
    l_square(r, x, ma);
  } else {
    pack_limbs(b, nb, y);
    l_mul(r, x, ma, y, mb);
  }
  unpack_limbs(r, na + nb, out);
  return strip(out, na + nb);
}
}  // namespace

ScratchArea::~ScratchArea() {
  qx_free(base);
  base = next = nullptr;
  size = 0;
}

void zscratch_swap(ScratchArea* other) noexcept {
  std::swap(scratch_area.base, other->base);
  std::swap(scratch_area.next, other->next);
  std::swap(scratch_area.size, other->size);
}

Digit* zscratch(std::int64_t n) {
  ScratchArea& s = scratch_area;
  if (s.size >= n) {
    s.next = s.base;
    return s.base;
  }
  if (s.size != 0) {
    qx_free(s.base);
    s.base = s.next = nullptr;
    s.size = 0;
  }
  // The slack keeps small growth steps from reallocating every time.
  constexpr std::int64_t kSlack = 100;
  if (n > (std::int64_t{1} << 31) - 1 - kSlack) raise_error(kNoTemp);
  s.base = s.next = ScratchBlock::alloc_temp(n + kSlack);
  s.size = static_cast<std::int32_t>(n + kSlack);
  return s.base;
}

void zscratch_reserve_mul(int na, int nb) { zscratch(2 * std::int64_t{std::max(na, nb)} + 64); }
void zscratch_reserve_square(int n) { zscratch(3 * std::int64_t{n} + 32); }

int digits_mul(const Digit* a, int na, const Digit* b, int nb, Digit* out) {
  na = strip(a, na);
  nb = strip(b, nb);
  if ((na == 1 && a[0] == 0) || (nb == 1 && b[0] == 0)) {
    out[0] = 0;
    return 1;
  }
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  if (nb < mul_split_digits) return schoolbook_mul(a, na, b, nb, out);
  if (nb >= ntt_mul_digits && ntt_fits(na, nb)) return digits_mul_ntt(a, na, b, nb, out);
  return limb_product(a, na, b, nb, out);
}

int digits_square(const Digit* a, int n, Digit* out) {
  n = strip(a, n);
  if (n < square_split_digits) return schoolbook_square(a, n, out);
  if (n >= ntt_square_digits && ntt_fits(n, n)) return digits_mul_ntt(a, n, a, n, out);
  return limb_product(a, n, a, n, out);
}

// Exact (Hensel) division from the low end: each quotient digit is the
// running difference times 3^-1 modulo the base, and 3 q carries its high
// part on as a borrow. No division. The digits go two at a time as limbs
// where they are laid out as such (the borrow out of the low digits is the
// same whatever their grouping), and the high part of 3 q is read from two
// comparisons: the chain from one limb to the next is then a subtraction,
// a product and the comparisons instead of two products.
void zdivexact_3(BigInt t, BigInt* res) {
  constexpr Digit kInverse3 = [] {
    Digit inv = 3;  // 3^-1 modulo 2^2; Newton's step doubles the bits
    for (int i = 0; i < 5; ++i) inv *= static_cast<Digit>(2 - 3 * inv);
    return inv;
  }();
  static_assert(static_cast<Digit>(3 * kInverse3) == 1);
  if (zis_zero(t)) {
    *res = zconst_zero;
    return;
  }
  Digit* q = zalloc(t.len);
  Digit borrow = 0;
  std::int32_t i = 0;
  if constexpr (kn_digit_pairs) {
    Limb b = 0;
    for (; i + 2 <= t.len; i += 2) {
      const Limb x = kn_load_pair(t.digits + i);
      const Limb qi = (x - b) * kInverse3Limb;
      kn_store_pair(q + i, qi);
      b = static_cast<Limb>(qi > kThirdLimb) + static_cast<Limb>(qi > 2 * kThirdLimb) + static_cast<Limb>(x < b);
    }
    borrow = static_cast<Digit>(b);
  }
  for (; i < t.len; ++i) {
    const Digit x = t.digits[i];
    const Digit y = x - borrow;
    const Digit qi = y * kInverse3;
    q[i] = qi;
    borrow = static_cast<Digit>((DoubleDigit(qi) * 3) >> kDigitBits) + (x < borrow ? 1 : 0);
  }
  BigInt r{q, t.len, t.sign};
  ztrim(&r);
  *res = r;
}

namespace {

// x * y for two digits, with the given sign (neither is zero).
void digit_product(Digit x, Digit y, std::int32_t sign, BigInt* res) {
  const DoubleDigit p = DoubleDigit(x) * y;
  Digit* d = zalloc(2);
  d[0] = static_cast<Digit>(p);
  d[1] = static_cast<Digit>(p >> kDigitBits);
  *res = BigInt{d, d[1] != 0 ? 2 : 1, sign};
}

}  // namespace

void zmul(BigInt z1, BigInt z2, BigInt* res) {
  // Views of the low digits of a value (as Montgomery reduction takes them)
  // may carry leading zero digits; only the records are trimmed.
  ztrim(&z1);
  ztrim(&z2);
  if (zis_zero(z1) || zis_zero(z2)) {
    *res = zconst_zero;
    return;
  }
  const std::int32_t sign = (z1.sign != 0) != (z2.sign != 0) ? 1 : 0;
  if (zis_unit(z1) || zis_unit(z2)) {
    BigInt r;
    zcopy(zis_unit(z1) ? z2 : z1, &r);
    r.sign = sign;
    *res = r;
    return;
  }
  if (z1.len == 1 && z2.len == 1) {
    digit_product(z1.digits[0], z2.digits[0], sign, res);
    return;
  }
  // The schoolbook runs on the stack; the split products take scratch.
  if (std::min(z1.len, z2.len) >= mul_split_digits) zscratch_reserve_mul(z1.len, z2.len);
  DigitsOwner out(std::int64_t{z1.len} + z2.len + 1);
  const int len = digits_mul(z1.digits, z1.len, z2.digits, z2.len, out.get());
  *res = BigInt{out.release(), len, sign};
}

void zsquare(BigInt z, BigInt* res) {
  ztrim(&z);
  if (zis_zero(z)) {
    *res = zconst_zero;
    return;
  }
  if (zis_unit(z)) {
    *res = zconst_one;
    return;
  }
  if (z.len == 1) {
    digit_product(z.digits[0], z.digits[0], 0, res);
    return;
  }
  if (z.len >= square_split_digits) zscratch_reserve_square(z.len);
  DigitsOwner out(2 * std::int64_t{z.len} + 2);
  const int len = digits_square(z.digits, z.len, out.get());
  *res = BigInt{out.release(), len, 0};
}

}  // namespace qx
