// BigInt multiplication and squaring, by operand length: the schoolbook
// method for short operands, Karatsuba's split (three half-size products
// instead of four) from mul_split_digits / square_split_digits on, Toom-3
// (five third-size products instead of nine) from toom3_mul_digits /
// toom3_square_digits on, Toom-4 (seven quarter-size products instead of
// sixteen) from toom4_mul_digits / toom4_square_digits on, and a product
// of a long and a much shorter operand a piece of the shorter length at a
// time; the number-theoretic transform (ntt.cc) from
// ntt_mul_threshold() / ntt_square_threshold() (by the transform build the
// processor runs) on while the product fits its largest transform. All
// intermediate products live in the result array or in the calling
// thread's scratch area (the transform's buffers excepted).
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

// ----------------------------------------------------- the split products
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
// 0.80 -> 0.23 ns a limb in a loop of 64 limbs, in one run).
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

}  // namespace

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

namespace {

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

// a = a / d over n limbs for a multiple of d = 3 or 5 (Hensel's exact
// division from the low end: q_i = (a_i - b_i) d^-1 modulo 2^64, the
// borrow b_i in [0, d) being the high part of d q_0..i-1 less a_0..i-1).
// Each step waits for the one before, so the two halves run as two
// chains side by side: as 2^64 = 1 modulo d, the borrow into the upper
// half is minus the sum of the lower half's limbs modulo d (summed as
// 32-bit halves, which are 1 modulo d as well), found by a pass that
// waits for nothing (1.8 -> 1.05 ns a limb for 3, 1.3 for 5).
template <Limb d>
void l_divexact(Limb* a, int n) {
  static_assert(((Limb{1} << 32) % d) == 1, "2^32 must be 1 modulo d");
  constexpr Limb inverse = [] {
    Limb inv = 1;  // Newton's steps double the bits of d^-1 modulo 2^64
    for (int i = 0; i < 6; ++i) inv *= 2 - d * inv;
    return inv;
  }();
  static_assert(inverse * d == 1);
  // d q >= k 2^64 exactly when q >= ceil(k 2^64 / d): the high part of d q
  // from comparisons, not a product.
  constexpr auto step = [](Limb x, Limb* b) {
    const Limb q = (x - *b) * inverse;
    Limb hi = static_cast<Limb>(x < *b);
    for (Limb k = 1; k < d; ++k) hi += static_cast<Limb>(q >= static_cast<Limb>(((LimbProduct{k} << 64) + d - 1) / d));
    *b = hi;
    return q;
  };
  const int h = n / 2;
  Limb sum = 0;  // below 2^33 h
  for (int i = 0; i < h; ++i) sum += (a[i] & 0xFFFFFFFFu) + (a[i] >> 32);
  Limb b0 = 0, b1 = (d - sum % d) % d;
  for (int i = 0; i < h; ++i) {
    a[i] = step(a[i], &b0);
    a[h + i] = step(a[h + i], &b1);
  }
  if (n % 2 != 0) a[n - 1] = step(a[n - 1], &b1);
}

// a = a / 2 over n limbs for an even a.
void l_half(Limb* a, int n) {
  for (int i = 0; i + 1 < n; ++i) a[i] = (a[i] >> 1) | (a[i + 1] << (kLimbBits - 1));
  a[n - 1] >>= 1;
}

// r = a - 2^sh b for an >= bn, 0 < sh < 64, over an limbs (the shift made
// as the limbs pass, r may be b).
Limb l_sub_shifted(Limb* r, const Limb* a, int an, const Limb* b, int bn, int sh) {
  Limb br = 0;
  Limb shifted_out = 0;
  for (int i = 0; i < bn; ++i) {
    const Limb x = b[i];
    const Limb shifted = (x << sh) | shifted_out;
    shifted_out = x >> (kLimbBits - sh);
    const LimbProduct d = LimbProduct{a[i]} - shifted - br;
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
constexpr int kMulToom4Limbs = to_limbs(toom4_mul_digits);
constexpr int kSquareToom4Limbs = to_limbs(toom4_square_digits);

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
  l_divexact<3>(v2, len);
  l_half(vm1, len);
  l_sub(v1, v1, len, v0, 2 * k);
  l_sub_n(v2, v2, v1, len);
  l_half(v2, len);
  l_sub_n(v1, v1, vm1, len);
  l_sub(v1, v1, len, vinf, ninf);
  l_sub_shifted(v2, v2, len, vinf, ninf, 1);
  l_sub_n(vm1, vm1, v2, len);
  std::copy(v1, v1 + 2 * k, r + 2 * k);
  l_add_at(r, total, 4 * k, v1 + 2 * k, len - 2 * k);
  l_add_at(r, total, k, vm1, len);
  l_add_at(r, total, 3 * k, v2, len);
  work_poll(static_cast<std::uint64_t>(total));
}

// r[0 .. n) = the sum of the parts p[j] shifted left by shift[j] bits, the
// last part m <= n limbs long and the others n; returns the carry (the
// shifts small enough for it to be a limb).
template <int parts>
Limb l_combine(Limb* r, int n, const Limb* const (&p)[parts], const int (&shift)[parts], int m) {
  Limb c = 0;
  for (int i = 0; i < n; ++i) {
    LimbProduct x = c;
    for (int j = 0; j + 1 < parts; ++j) x += LimbProduct{p[j][i]} << shift[j];
    if (i < m) x += LimbProduct{p[parts - 1][i]} << shift[parts - 1];
    r[i] = static_cast<Limb>(x);
    c = static_cast<Limb>(x >> kLimbBits);
  }
  return c;
}

// r[0 .. n) *= d, the product fitting n limbs.
void l_times(Limb* r, int n, Limb d) {
  Limb c = 0;
  for (int i = 0; i < n; ++i) {
    const LimbProduct x = LimbProduct{r[i]} * d + c;
    r[i] = static_cast<Limb>(x);
    c = static_cast<Limb>(x >> kLimbBits);
  }
}

// a = a / 4 over n limbs for a multiple of 4.
void l_quarter(Limb* a, int n) {
  for (int i = 0; i + 1 < n; ++i) a[i] = (a[i] >> 2) | (a[i + 1] << (kLimbBits - 2));
  a[n - 1] >>= 2;
}

// x, y = x + y, x - y over n limbs (both results known not to pass 0 or
// the top).
void l_butterfly(Limb* x, Limb* y, int n) {
  Limb c = 0, br = 0;
  for (int i = 0; i < n; ++i) {
    const LimbProduct s = LimbProduct{x[i]} + y[i] + c;
    const LimbProduct d = LimbProduct{x[i]} - y[i] - br;
    x[i] = static_cast<Limb>(s);
    y[i] = static_cast<Limb>(d);
    c = static_cast<Limb>(s >> kLimbBits);
    br = static_cast<Limb>(d >> kLimbBits) & 1;
  }
}

// The values of a0 + a1 x + a2 x^2 + a3 x^3 (parts of k, k, k and s limbs)
// at 1, -1, 2, -2 (magnitudes) and 8 a(1/2), k + 1 limbs each, in out[0 ..
// 5 (k + 1)); t holds 2 (k + 1) limbs. Returns the signs at -1 and -2
// (true when negative) in bits 0 and 1.
unsigned toom4_evaluate(const Limb* a, int k, int s, Limb* out, Limb* t) {
  const int e = k + 1;
  const Limb* a0 = a;
  const Limb* a1 = a + k;
  const Limb* a2 = a + 2 * k;
  const Limb* a3 = a + 3 * k;
  Limb* at1 = out;
  Limb* at_m1 = out + e;
  Limb* at2 = out + 2 * e;
  Limb* at_m2 = out + 3 * e;
  Limb* at_half = out + 4 * e;
  Limb* even = t;
  Limb* odd = t + e;
  unsigned signs = 0;
  even[k] = l_add_n(even, a0, a2, k);
  odd[k] = l_add(odd, a1, k, a3, s);
  l_add_n(at1, even, odd, e);
  if (l_abs_diff(at_m1, even, e, odd, e)) signs |= 1;
  even[k] = l_combine<2>(even, k, {a0, a2}, {0, 2}, k);
  odd[k] = l_combine<2>(odd, k, {a1, a3}, {1, 3}, s);
  l_add_n(at2, even, odd, e);
  if (l_abs_diff(at_m2, even, e, odd, e)) signs |= 2;
  at_half[k] = l_combine<4>(at_half, k, {a0, a1, a2, a3}, {3, 2, 1, 0}, s);
  return signs;
}

// Toom-4 at 0, 1, -1, 2, -2, 1/2 and infinity (seven products of
// quarter-size parts instead of sixteen). With w the products at the
// points (wh = 2^6 times the one at 1/2) and c0 .. c6 the coefficients,
// all non-negative, the even and odd halves part first,
//   E1 = (w1 + wm1) / 2 = c0 + c2 + c4 + c6,   O1 = (w1 - wm1) / 2 = c1 + c3 + c5,
//   E2 = (w2 + wm2) / 2 = c0 + 4 c2 + 16 c4 + 64 c6,
//   O2 = (w2 - wm2) / 4 = c1 + 4 c3 + 16 c5,
// (the signs of wm1 and wm2 only swap the two results of each pair), then
//   E1 - c0 - c6 = c2 + c4, (E2 - c0 - 64 c6) / 4 = c2 + 4 c4: c4, c2;
//   H = (wh - 64 c0 - 16 c2 - 4 c4 - c6) / 2 = 16 c1 + 4 c3 + c5,
//   P = (O2 - O1) / 3 = c3 + 5 c5, Q = (H - O1) / 3 = 5 c1 + c3,
//   c3 = (5 O1 - P - Q) / 3, c5 = (P - c3) / 5, c1 = (Q - c3) / 5,
// every step a non-negative value.
void l_toom4(Limb* r, const Limb* a, int an, const Limb* b, int bn, bool square) {
  const int k = (an + 3) / 4, s = an - 3 * k, t = bn - 3 * k;
  const int total = an + bn;
  const int e = k + 1, len = 2 * e;
  LimbBlock block((square ? 7 : 12) * std::int64_t{e} + 5 * std::int64_t{len});
  Limb* ea = block.get();
  Limb* eb = square ? ea : ea + 5 * e;
  Limb* w = eb + 5 * e + 2 * e;  // w1, wm1, w2, wm2, wh
  unsigned signs = toom4_evaluate(a, k, s, ea, eb + 5 * e);
  if (square) {
    signs = 0;
    for (int i = 0; i < 5; ++i) l_square(w + i * len, ea + i * e, e);
    l_square(r, a, k);
    l_square(r + 6 * k, a + 3 * k, s);
  } else {
    signs ^= toom4_evaluate(b, k, t, eb, eb + 5 * e);
    for (int i = 0; i < 5; ++i) l_mul(w + i * len, ea + i * e, e, eb + i * e, e);
    l_mul(r, a, k, b, k);
    l_mul(r + 6 * k, a + 3 * k, s, b + 3 * k, t);
  }
  const Limb* c0 = r;
  const Limb* c6 = r + 6 * k;
  const int n6 = total - 6 * k;
  Limb* e1 = w;
  Limb* o1 = w + len;
  Limb* e2 = w + 2 * len;
  Limb* o2 = w + 3 * len;
  Limb* h = w + 4 * len;
  l_butterfly(e1, o1, len);
  if (signs & 1) std::swap(e1, o1);
  l_butterfly(e2, o2, len);
  if (signs & 2) std::swap(e2, o2);
  l_half(e1, len);
  l_half(o1, len);
  l_half(e2, len);
  l_quarter(o2, len);
  // The even coefficients: e1 becomes c2, e2 c4.
  l_sub(e1, e1, len, c0, 2 * k);
  l_sub(e1, e1, len, c6, n6);
  l_sub(e2, e2, len, c0, 2 * k);
  l_sub_shifted(e2, e2, len, c6, n6, 6);
  l_quarter(e2, len);
  l_sub_n(e2, e2, e1, len);
  l_divexact<3>(e2, len);
  l_sub_n(e1, e1, e2, len);
  // The odd ones: o1 becomes c3, o2 c5, h c1.
  l_sub_shifted(h, h, len, c0, 2 * k, 6);
  l_sub_shifted(h, h, len, e1, len, 4);
  l_sub_shifted(h, h, len, e2, len, 2);
  l_sub(h, h, len, c6, n6);
  l_half(h, len);
  l_sub_n(o2, o2, o1, len);
  l_divexact<3>(o2, len);
  l_sub_n(h, h, o1, len);
  l_divexact<3>(h, len);
  l_times(o1, len, 5);
  l_sub_n(o1, o1, o2, len);
  l_sub_n(o1, o1, h, len);
  l_divexact<3>(o1, len);
  l_sub_n(o2, o2, o1, len);
  l_divexact<5>(o2, len);
  l_sub_n(h, h, o1, len);
  l_divexact<5>(h, len);
  std::copy(e1, e1 + 2 * k, r + 2 * k);
  std::copy(e2, e2 + 2 * k, r + 4 * k);
  l_add_at(r, total, 4 * k, e1 + 2 * k, len - 2 * k);
  l_add_at(r, total, 6 * k, e2 + 2 * k, len - 2 * k);
  l_add_at(r, total, k, h, len);
  l_add_at(r, total, 3 * k, o1, len);
  l_add_at(r, total, 5 * k, o2, len);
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
  } else if (bn >= kMulToom4Limbs && bn > 3 * ((an + 3) / 4)) {
    l_toom4(r, a, an, b, bn, false);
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
  } else if (n >= kSquareToom4Limbs) {
    l_toom4(r, a, n, a, n, true);
  } else if (n >= kSquareToomLimbs) {
    l_toom3(r, a, n, a, n, true);
  } else {
    l_karatsuba(r, a, n, a, n, true);
  }
}

// Whether a product of na by nb digits, or a square of n, goes to the
// transform.
bool transform_mul(int na, int nb) { return std::min(na, nb) >= ntt_mul_threshold() && ntt_fits(na, nb); }
bool transform_square(int n) { return n >= ntt_square_threshold() && ntt_fits(n, n); }

}  // namespace

void limbs_mul(Limb* r, const Limb* a, int an, const Limb* b, int bn) {
  const int na = kLimbDigits * an, nb = kLimbDigits * bn;
  if (!transform_mul(na, nb)) {
    l_mul(r, a, an, b, bn);
    return;
  }
  // The transform takes digits: the copies cost little beside it.
  QxArray<Digit> d(2 * (static_cast<std::size_t>(na) + nb));
  Digit* x = d.get();
  Digit* y = x + na;
  Digit* out = y + nb;
  unpack_limbs(a, na, x);
  unpack_limbs(b, nb, y);
  const int len = digits_mul_ntt(x, na, y, nb, out);
  zero_digits(out, len, na + nb);
  pack_limbs(out, na + nb, r);
}

namespace {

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

namespace {

// The digits of scratch blocks that l_mul (l_square) of these limb lengths
// takes at its deepest, the path its dispatch follows (each limb block
// takes 2 n + 1 digits).
std::int64_t mul_scratch(int an, int bn) {
  if (an < bn) std::swap(an, bn);
  if (bn < kMulSplitLimbs) return 0;
  std::int64_t limbs = 0;
  int next = 0;
  if (an + 1 >= 2 * bn) {
    limbs = 2 * std::int64_t{bn};
    next = bn;
  } else if (bn >= kMulToom4Limbs && bn > 3 * ((an + 3) / 4)) {
    next = (an + 3) / 4 + 1;
    limbs = 22 * std::int64_t{next};
  } else if (bn >= kMulToomLimbs && bn > 2 * ((an + 2) / 3)) {
    next = (an + 2) / 3 + 1;
    limbs = 12 * std::int64_t{next};
  } else {
    next = (an + 1) / 2;
    limbs = 4 * std::int64_t{next};
  }
  return kLimbDigits * limbs + 1 + mul_scratch(next, next);
}

std::int64_t square_scratch(int n) {
  if (n < kSquareSplitLimbs) return 0;
  std::int64_t limbs = 0;
  int next = 0;
  if (n >= kSquareToom4Limbs) {
    next = (n + 3) / 4 + 1;
    limbs = 17 * std::int64_t{next};
  } else if (n >= kSquareToomLimbs) {
    next = (n + 2) / 3 + 1;
    limbs = 9 * std::int64_t{next};
  } else {
    next = (n + 1) / 2;
    limbs = 3 * std::int64_t{next};
  }
  return kLimbDigits * limbs + 1 + square_scratch(next);
}

}  // namespace

void zscratch_reserve_mul(int na, int nb) {
  const int ma = to_limbs(na), mb = to_limbs(nb);
  if (transform_mul(na, nb)) {
    zscratch(2 * std::int64_t{std::max(na, nb)} + 64);
    return;
  }
  zscratch(kLimbDigits * 2 * (std::int64_t{ma} + mb) + 1 + mul_scratch(ma, mb));
}

void zscratch_reserve_square(int n) {
  if (transform_square(n)) {
    zscratch(3 * std::int64_t{n} + 32);
    return;
  }
  const int m = to_limbs(n);
  zscratch(kLimbDigits * 3 * std::int64_t{m} + 1 + square_scratch(m));
}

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
  if (transform_mul(na, nb)) return digits_mul_ntt(a, na, b, nb, out);
  return limb_product(a, na, b, nb, out);
}

int digits_square(const Digit* a, int n, Digit* out) {
  n = strip(a, n);
  if (n < square_split_digits) return schoolbook_square(a, n, out);
  if (transform_square(n)) return digits_mul_ntt(a, n, a, n, out);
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
