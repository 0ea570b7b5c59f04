// Arbitrary-precision signed integers: the BigInt record and every operation
// the integer layer offers.
//
// A BigInt is a small value: a pointer to digits (least significant first),
// a digit count and a sign flag, in sign-magnitude form.
//
// Invariants of a normalized BigInt (every value one operation hands to
// another):
//   - len >= 1 and digits[len - 1] != 0 unless len == 1 (no leading zeros);
//   - zero is len 1, digits[0] == 0, sign 0: zero is never negative.
//
// Conventions:
//   - Operands are taken by value and their digits are only read; results are
//     written as a whole record into a caller-supplied record, which the
//     caller later releases exactly once with zfree. A result's digit array is
//     newly allocated or one of the static arrays (digits_zero, digits_one,
//     digits_two, digits_ten); it never shares an operand's non-static array.
//   - A result record is written only after every check that can raise, so
//     it may alias an operand record (zadd(a, b, &a) is allowed as long as the
//     caller keeps a copy of the old record to free).
//   - Errors leave through raise_error (binding/escape.h) and never return.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <utility>

#include "base/wide.h"
#include "integer/digit.h"

namespace qx {
// 2^31 - 1: the largest count, exponent, shift or length the library takes
// as a machine integer (bit counts of a BigInt stay below it too).
inline constexpr std::int32_t kMaxInt = 2147483647;
}  // namespace qx

namespace qx {

struct BigInt {
  Digit* digits;
  std::int32_t len;
  std::int32_t sign;  // 0 non-negative, nonzero negative (1 when stored)
};

// ---------------------------------------------------------------- constants
extern Digit digits_zero[1];
extern Digit digits_one[1];
extern Digit digits_two[1];
extern Digit digits_ten[1];
extern const BigInt zconst_zero;
extern const BigInt zconst_one;
extern const BigInt zconst_ten;

// bit_of[k] == 2^(k mod kDigitBits) for -64 <= k <= 64; valid after zbitinit.
extern const Digit* bit_of;

// ---------------------------------------------------------------- predicates
inline bool zis_zero(const BigInt& z) { return z.len == 1 && z.digits[0] == 0; }
inline bool zis_one(const BigInt& z) { return z.len == 1 && z.digits[0] == 1 && z.sign == 0; }
inline bool zis_unit(const BigInt& z) { return z.len == 1 && z.digits[0] == 1; }
inline bool zis_abs_le1(const BigInt& z) { return z.len == 1 && z.digits[0] <= 1; }
inline bool zis_odd(const BigInt& z) { return (z.digits[0] & 1) != 0; }
inline bool zis_neg(const BigInt& z) { return z.sign != 0; }
inline bool zis_static(const Digit* d) {
  return d == digits_zero || d == digits_one || d == digits_two || d == digits_ten;
}

// ------------------------------------------------------------------ storage
// zalloc: room for n + 1 digits, uninitialised; "Not enough memory" when the
//   allocator gives nothing or n is negative or too large (a value has
//   fewer than 2^31 bits, so that every bit count fits an int).
Digit* zalloc(std::int64_t n);
// zfree: releases z's digits unless they are a static array. Inline, since
//   most records released (owners of zero, one, a shared constant) hold a
//   static array and need no call.
void zfree_digits(Digit* digits) noexcept;  // an array from zalloc only
// Arrays of up to kCellArrayDigits digits (zalloc(n) for n < that) are cells
// of the calling thread's own list, cut from slabs that are never returned;
// the cells of an ended thread go to the next thread that runs short. Every
// array from zalloc has a digit in front of it saying which kind it is.
// zcell_slabs: the slabs made so far in the process.
inline constexpr int kCellArrayDigits = static_cast<int>(32 / sizeof(Digit)) - 1;  // 32 bytes less a tag
int zcell_slabs() noexcept;
inline void zfree(BigInt z) noexcept {
  if (!zis_static(z.digits)) zfree_digits(z.digits);
}
// zcopy: a copy of z; 0 and +-1 share digits_zero / digits_one.
void zcopy(BigInt z, BigInt* res);
// itoz: i as a BigInt; 0 and +-1 allocate nothing.
void itoz(std::int32_t i, BigInt* res);
// ztoi: z as an int, saturated at +-kMaxInt.
std::int32_t ztoi(BigInt z);
// zfits_int31: |z| < 2^31, so that ztoi reads it exactly.
bool zfits_int31(BigInt z);
// zview_u32: a 32-bit magnitude as a (non-negative, normalized) record on
//   the caller's digits; nothing is allocated.
BigInt zview_u32(std::uint32_t mag, Digit (&d)[kInt32Digits]);
// ztest: -1, 0 or 1 as z is negative, zero or positive (scans all digits).
int ztest(BigInt z);
// zlowbit: index of the lowest 1 bit (0 for zero).
int zlowbit(BigInt z);
// zhighbit: index of the highest 1 bit (kDigitBits * len for zero).
int zhighbit(BigInt z);
// zbitvalue: 2^n (n < 0 taken as 0); always allocates.
void zbitvalue(std::int32_t n, BigInt* res);
// zisonebit: 1 when z is 2^k, k >= 0.
int zisonebit(BigInt z);
// zisallbits: 1 when z is 2^k - 1, k >= 1.
int zisallbits(BigInt z);
// ztrim: drops leading zero digits in place (no reallocation).
void ztrim(BigInt* z);
// zshiftr / zshiftl: shift the magnitude by n >= 0 bits in place; len and
//   sign unchanged (zshiftl: the caller has made room, zshiftr: the caller
//   trims afterwards).
void zshiftr(BigInt* z, std::int64_t n);
void zshiftl(BigInt* z, std::int64_t n);
// iigcd: gcd of |a| and |b| (iigcd(0, 0) == 0).
std::int32_t iigcd(std::int32_t a, std::int32_t b);
// zbitinit: builds bit_of once per process (thread-safe).
void zbitinit();

// ---------------------------------------------------------- machine words
// Values of at most 64 or 128 bits in machine words, for the word paths of
// the layers above (small sums, products and printing without a BigInt
// operation or an allocation).
using UWide = UWide128;
inline constexpr int kU64Digits = (64 + kDigitBits - 1) / kDigitBits;
inline constexpr int kU128Digits = (128 + kDigitBits - 1) / kDigitBits;
// kWordTens[k] == 10^k for the powers of ten that fit 64 bits.
inline constexpr int kWordTenMax = 19;
inline constexpr std::array<std::uint64_t, kWordTenMax + 1> kWordTens = [] {
  std::array<std::uint64_t, kWordTenMax + 1> t{};
  t[0] = 1;
  for (int k = 1; k <= kWordTenMax; ++k) t[k] = t[k - 1] * 10;
  return t;
}();
// zmag_u64 / zmag_u128: |z| when it fits the word, else false.
template <class Word>
inline bool zmag_word(const BigInt& z, Word* v) {
  constexpr int kBits = static_cast<int>(sizeof(Word)) * 8;
  static_assert(kBits % kDigitBits == 0);
  if (z.len > (kBits + kDigitBits - 1) / kDigitBits) return false;
  Word m = 0;
  for (std::int32_t i = z.len; i-- > 0;) {
    if constexpr (kDigitBits < kBits) m <<= kDigitBits;
    m |= z.digits[i];
  }
  *v = m;
  return true;
}
inline bool zmag_u64(const BigInt& z, std::uint64_t* v) { return zmag_word(z, v); }
inline bool zmag_u128(const BigInt& z, UWide* v) { return zmag_word(z, v); }
// zword_onebit: d is a power of two (std::has_single_bit may be a library
//   call where the processor's population count is not assumed).
inline bool zword_onebit(std::uint64_t d) { return d != 0 && (d & (d - 1)) == 0; }
// zword_gcd: Stein's binary gcd of two words; zword_gcd(0, v) == v.
inline std::uint64_t zword_gcd(std::uint64_t u, std::uint64_t v) {
  if (u == 0) return v;
  if (v == 0) return u;
  const int k = std::countr_zero(u | v);
  u >>= std::countr_zero(u);
  do {
    v >>= std::countr_zero(v);
    if (u > v) std::swap(u, v);
    v -= u;
  } while (v != 0);
  return u << k;
}
// wtoz: the machine word v as a non-negative BigInt; 0 and 1 allocate
//   nothing.
void wtoz(std::uint64_t v, BigInt* res);
// zput_u128: the digits of v (least significant first, at least one) into
//   d, which holds kU128Digits; returns their count.
inline std::int32_t zput_u128(UWide v, Digit* d) {
  std::int32_t len = 0;
  do {
    d[len++] = static_cast<Digit>(v & kDigitMask);
    if constexpr (kDigitBits < 128) v >>= kDigitBits; else v = 0;
  } while (v != 0);
  return len;
}

// ---------------------------------------------------------- add and bits
void zadd(BigInt z1, BigInt z2, BigInt* res);  // z1 + z2
void zsub(BigInt z1, BigInt z2, BigInt* res);  // z1 - z2
void zor(BigInt z1, BigInt z2, BigInt* res);   // |z1| OR |z2|
void zand(BigInt z1, BigInt z2, BigInt* res);  // |z1| AND |z2|
void zxor(BigInt z1, BigInt z2, BigInt* res);  // |z1| XOR |z2|
// zshift: magnitude shifted left by n (right by -n), sign kept; a zero
//   result is the non-negative shared zero.
void zshift(BigInt z, std::int32_t n, BigInt* res);
int zrel(BigInt z1, BigInt z2);  // 1, -1 or 0 as z1 >, <, == z2
int zcmp(BigInt z1, BigInt z2);  // 0 when equal, 1 otherwise

// ---------------------------------------------------------- multiplication
// zmul: z1 * z2; a factor of +-1 gives a copy of the other operand. The
//   operands may have leading zero digits (views of a value's low digits);
//   the result is normalized all the same.
void zmul(BigInt z1, BigInt z2, BigInt* res);
// zsquare: z^2, never negative; +-1 gives zconst_one; z may have leading
//   zero digits.
void zsquare(BigInt z, BigInt* res);

// zdivexact_3: z / 3 for a multiple z of 3 (Toom-3's interpolation); the
//   result is unspecified for other z.
void zdivexact_3(BigInt z, BigInt* res);

// Schoolbook below these lengths (of the shorter operand, or of the operand
// being squared); from them on Karatsuba's split, whose bookkeeping only pays
// once three half-size products save a quarter of the digit products. The
// schoolbook works on two-digit limbs; a sweep of 16, 24, 32 and 48 over
// 16- to 208-digit operands put 32 ahead (1000 decimal digits: 3.5 us
// against 4.1 and 4.6 at 24 and 48). With the column-wise schoolbook, 32,
// 40 and 48 came within a few percent of each other (products of 1000 and
// 10^4 decimal digits: 2.17, 2.16, 2.10 us and 109, 111, 112 us; squares
// of 2000: 5.3, 5.7, 5.5 us), so 32 stayed. Swept again once the split's
// difference went straight into the result (32, 48, 64, 96 and 128, two
// rounds each, layer and print benchmarks): products of 1000 and 10^4
// decimal digits 1.30 and 57 us at 32, 1.30 and 58 at 48, 1.18 and 54 at
// 64, 1.18 and 54 at 96, 1.41 and 62 at 128; squares 1.14 and 51 at 32,
// 0.98 and 46 at 64; prints of 10^5 digits 4.25 ms at 32, 3.80 at 64 and
// reads 2.20 against 1.91. 64 is ahead or level everywhere. Swept once
// more with the split products on limbs (32, 40, 48 and 64 limbs, two
// rounds, x GMP for products and then squares of 1000, 3000 and 10^4
// decimal digits): 1.11-1.12, 1.15-1.16, 1.37-1.42 / 1.40-1.41, 1.41-1.42,
// 1.37-1.42 at 32; 1.08-1.12, 1.22-1.23, 1.42-1.43 / 1.40, 1.46, 1.37-1.43
// at 40; 1.11-1.12, 1.23-1.24, 1.53 / 1.34, 1.40-1.47, 1.50-1.51 at 48;
// 1.24-1.28, 1.23-1.24, 1.52 / 1.55-1.57, 1.45-1.46, 1.49-1.50 at 64.
// 32 limbs, 64 digits, stays.
inline constexpr int mul_split_digits = 64;
inline constexpr int square_split_digits = 64;
// Toom-3 (five third-size products instead of nine) from these lengths on.
// A sweep of 60, 100, 150, 250 and 400 with the layer benchmark (products
// and squares of 2000 to 20000 decimal digits, 200 to 2100 digits) put 250
// ahead by a few percent, within the noise of a shared machine below it.
// Swept again over 180, 250, 350 and 500 with Karatsuba from 64 digits
// (two rounds, best of three in us): products of 10^4 decimal digits 56,
// 56, 52, 53, of 3 10^4 digits 303, 297, 277, 278; squares 47, 47, 43.5,
// 44 and 257, 245, 233, 234; prints and reads of 10^5 digits level from
// 250 on (180 10% slower). 350 is taken. Swept once more with the split
// products on limbs (limb thresholds 60, 90, 125, 175; x GMP, products and
// squares of 3000, 10^4, 3 10^4 decimal digits): 1.22, 1.54, 1.70 / 1.50,
// 1.39, 1.83 at 60; 1.21, 1.56, 1.71 / 1.53, 1.55, 1.76 at 90; 1.26, 1.54,
// 1.71 / 1.54, 1.54, 1.80 at 125; 1.24, 1.53, 1.69 / 1.53, 1.57, 1.79 at
// 175: level within the noise, so 350 stays. (Within the split products
// lengths are counted in two-digit limbs: these act at ceil(n / 2) limbs.)
inline constexpr int toom3_mul_digits = 350;
inline constexpr int toom3_square_digits = 350;
// Toom-4 (seven quarter-size products instead of Toom-3's five third-size
// ones) from these lengths on, in limbs 1600. Its interpolation takes about
// thirty passes over the coefficients, so it pays only high up. Sweep of
// the limb threshold (x GMP; products of 3 10^4, 6 10^4, 10^5 and 2 10^5
// decimal digits with the transform out of the way, then squares): at 400
// 1.51-1.65 and 1.67-1.71 for the first two products, at 800 1.69, 1.70, 1.83, 1.96 / 1.62, 1.59, 1.72, 2.47, at
// 1600 1.59, 1.70, 1.89, 1.88 / 1.62, 1.56, 1.83, 2.24, at 3200 1.58, 1.79,
// 1.90, 2.03 / 1.63, 1.69, 1.76, 2.49; without it 1.57-1.58, 1.86-1.87 for
// the first two products and 1.88, 2.67 for the squares of 10^5 and 2 10^5.
inline constexpr int toom4_mul_digits = 3200;
inline constexpr int toom4_square_digits = 3200;
// The number-theoretic transform from these lengths on (of the shorter
// operand), for products of at most ntt_max_points digits in all. Its cost
// steps with the transform length (2^k or 3 2^k points for the na + nb
// digits). The sweep with the layer benchmark, best of three in ms, Toom-3
// against the transform: products of 5200 digits 1.96-2.00 against
// 1.59-1.82 (12288 points), 6200 digits 1.93-2.07 against 1.97-2.11 (16384
// points), 7270 digits 2.95 against 1.87-1.98, 10400 digits 5.06-5.37
// against 3.38; squares of 5200 digits 1.19 against 1.13-1.16, 6200 digits
// 1.51 against 1.35, 10400 digits 5.49 against 2.47. Both crossed near
// 5000. With the faster Toom-3 (exact division by 3, paired digit sums)
// a new sweep, best of five in us, Toom-3 against the transform: products
// of 5190 digits 989 against 1282, 5709 digits 1132 against 1292, 6229
// digits 1305 against 1545, 6748 digits 1754 against 1647, 7268 digits
// 1835 against 1556; squares 759 against 935, 924 against 1149 (6229),
// 1292 against 1252 (6748). Both cross near 6500. With the transforms in
// AVX2 and their root tables in vector lanes, the sweep (layer benchmark,
// BM_transform_mul and BM_transform_square against zmul and zsquare, best
// of three in us, Toom-3 against the transform): products of 3114 digits
// 388 against 420, 3633 digits 556 against 435 (8192 points), 4152 digits
// 595 against 705, 4671 digits 661 against 728 (12288 points), 5190 digits
// 740 against 703, 5709 digits 822 against 713, 6229 digits 998 against
// 899; squares 320 against 329, 466 against 367, 519 against 553, 565
// against 557, 636 against 534, 703 against 542, 812 against 686: from
// 5000 on the transform was ahead at every length. With Karatsuba from 64
// digits and Toom-3 from 350 (two rounds, zmul and zsquare with the
// transform from 5000 digits against from 7000, in us): products of 5190
// digits 632 by Toom-3 against 722, 5709 digits 728 against 726, 6229
// digits 846 against 902, 6748 digits 959 against 903; squares 516
// against 518, 580 against 541, 643 against 673, 770 against 677.
// Products cross near 6500 again, squares near 5500. With the split
// products on limbs and Toom-4 the crossing moved far up (x GMP in one
// run, the transform from 6500 digits against from beyond each length,
// products of 6 10^4, 10^5, 1.5 10^5, 2 10^5 and 3 10^5 decimal digits:
// 1.69 against 1.71, 2.37 against 1.93, 1.92 against 1.93, 2.15 against
// 1.93, 2.22 against 3.02; squares 1.68 against 1.62, 2.21 against 1.77,
// 2.47 against 2.34, 2.75 against 2.40, 2.27 against 2.90): both cross
// between 2 10^5 and 3 10^5 decimal digits (20762 and 31143 digits).
// These are the baseline build's thresholds. The vector builds of the
// transform cross the split products far lower (the sweep is beside
// ntt_vector_lanes in ntt.h): AVX2 near 1000 digits, AVX-512 near 700.
inline constexpr int ntt_mul_digits = 24000;
inline constexpr int ntt_square_digits = 24000;
inline constexpr int ntt_mul_digits_avx2 = 1000;
inline constexpr int ntt_square_digits_avx2 = 1000;
inline constexpr int ntt_mul_digits_avx512 = 700;
inline constexpr int ntt_square_digits_avx512 = 700;

// The thresholds of the transform build that this processor runs (and the
// tests allow): one of the pairs above.
int ntt_mul_threshold();
int ntt_square_threshold();
inline constexpr std::int64_t ntt_max_points = std::int64_t{1} << 23;
// ntt_fits: na + nb digits fit one transform.
bool ntt_fits(int na, int nb);
// digits_mul_ntt: the product by transforms (a == b with na == nb squares);
//   out holds na + nb digits; returns the product's length. Allocates its
//   transform buffers ("Not enough memory").
int digits_mul_ntt(const Digit* a, int na, const Digit* b, int nb, Digit* out);
// ntt_allow_avx2: whether the transforms may run their AVX2 build where the
//   processor has AVX2 (the default); tests turn it off to check the
//   baseline build on the same machine.
void ntt_allow_avx2(bool allowed) noexcept;

// The calling thread's scratch block: the recursion of digits_mul and
// digits_square takes sub-blocks by advancing next and gives them back in
// stack order. Released when the thread ends.
struct ScratchArea {
  Digit* base = nullptr;
  Digit* next = nullptr;  // first free digit
  std::int32_t size = 0;  // capacity in digits
  ~ScratchArea();
};
// zscratch: the calling thread's scratch block, holding at least n digits,
//   with next reset to base; "No memory for temp buffer". One outermost user
//   (a product or a long division) at a time per thread.
Digit* zscratch(std::int64_t n);
// Reserve (and reset) the scratch budget one outermost product of operands
// of these lengths needs (the limb copies of the operands and of the
// product, and the blocks of the split products' recursion).
void zscratch_reserve_mul(int na, int nb);
// Exchanges the calling thread's scratch area with *other (set aside while
// work nested inside a poll runs).
void zscratch_swap(ScratchArea* other) noexcept;
void zscratch_reserve_square(int n);
// Raw magnitude products for the layers that work on digit arrays (REDC).
// Inputs may have leading zero digits and must not overlap out; out must
// hold na + nb + 1 (2n + 1) digits, one past the product for a transient
// carry. Returns the product's length without leading zeros (at least 1).
// The outermost call needs the scratch budget above (a shortfall costs a
// private allocation, never a fault).
int digits_mul(const Digit* a, int na, const Digit* b, int nb, Digit* out);
int digits_square(const Digit* a, int n, Digit* out);

// ---------------------------------------------------------- division
// zdiv: quotient truncated toward zero, sign set when the signs differ.
//   The remainder is |z1| mod |z2|, non-negative, except that for
//   |z1| < |z2| the quotient is 0 and the remainder is z1 itself, sign
//   included (so z1 == q * z2 + r holds for non-negative z1 only; callers use
//   the remainder with non-negative operands or test it for zero).
//   z2 == +1 gives a copy and the shared zero. "Division by zero".
void zdiv(BigInt z1, BigInt z2, BigInt* quo, BigInt* rem);
// zquo: the quotient of zdiv alone; "Division by zero".
void zquo(BigInt z1, BigInt z2, BigInt* res);
// zmod: z mod m in 0 .. m - 1; "Division by zero" for m == 0, then
//   "Non-positive modulus" for m < 0.
void zmod(BigInt z, BigInt m, BigInt* res);
// zmuli: z * n (any 32-bit n, -2147483648 included).
void zmuli(BigInt z, std::int32_t n, BigInt* res);
// zdivi: quotient truncated toward zero; returns |z| mod |n| (never
//   negative); "Division by zero".
std::int32_t zdivi(BigInt z, std::int32_t n, BigInt* res);
// zmodi: z mod n in 0 .. n - 1; "Division by zero", "Non-positive modulus".
std::int32_t zmodi(BigInt z, std::int32_t n);
// zmod_digit: |z| mod d for one digit d; "Division by zero".
Digit zmod_digit(BigInt z, Digit d);
// zmul_digit: z * d for one digit d (z's sign).
void zmul_digit(BigInt z, Digit d, BigInt* res);
// zdiv_digit: the quotient of z by one digit d, truncated toward zero
//   (z's sign), into quo; returns |z| mod d. "Division by zero".
Digit zdiv_digit(BigInt z, Digit d, BigInt* quo);
// zdivexact_digit: z / d for a multiple z of one digit d (z's sign); the
//   result is unspecified for other z. "Division by zero".
void zdivexact_digit(BigInt z, Digit d, BigInt* res);

// Schoolbook division (Knuth 4.3.1, Algorithm D) below this divisor length
// (or quotient length); from it on the recursive division, whose two
// half-size steps each cost one half-size product on top. A sweep of 20,
// 40, 80 and 160 (2n / n digits, n of 1000 to 10^5 decimal digits) put 20
// ahead of the schoolbook on digits. The schoolbook on limbs, re-swept
// over 20, 32, 48 and 64 (best of five, us): 1000 decimal digits 4.40,
// 3.89, 3.79, 3.77; 10^4 digits 241, 251, 236, 231; 10^5 digits 10500,
// 10100, 9300, 11000 (the last within the noise of a shared machine).
// With the recursion on limbs end to end, over 16, 24, 32, 40, 48, 64 and
// 96 (x GMP, best of three; 2n / n of 150, 600 and 4800 digits, and the
// printer's splits of 2.43 n / n at 75 and 300 digits): 1.29, 1.20, 1.18,
// 1.19, 1.24 at 16; 1.23, 1.21, 1.21, 1.10, 1.19 at 24; 1.24, 1.21, 1.19,
// 1.09, 1.18 at 32; 1.32, 1.25, 1.21, 1.32, 1.23 at 40; 1.31, 1.22, 1.18,
// 1.31, 1.25 at 48; 1.28, 1.26, 1.16, 1.33, 1.22 at 64; 1.58, 1.35, 1.21,
// 1.52, 1.38 at 96. A multiple of kLimbDigits.
inline constexpr int div_split_digits = 32;
// A one-digit divisor takes limb_div_2by1 through its reciprocal, two
// dividend digits a step, from this many dividend digits on; below it a
// hardware division per digit, since the reciprocal is a division of its
// own. The sweep (layer benchmark, BM_zdiv_digit, best of three in ns,
// hardware division against the reciprocal): 5 digits 21.7 against 26.2,
// 6 digits 25.4 against 27.3, 8 digits 43.9 against 40.6, 12 digits 55.2
// against 52.7, 100 digits 350 against 225. With the reciprocal from two
// divisions of 64 bits instead of one of 128, re-swept: 6 digits 24.5
// against 28, 8 digits 44 against 40.5, 12 digits 58 against 51, 24
// digits 102 against 71.
inline constexpr int div_digit_reciprocal_digits = 8;
// The remainder alone by a one-digit divisor (zmod_digit) folds the
// dividend's 64-bit words with the residues of their places, a block of
// div_digit_fold_words words a step, from div_digit_fold_digits dividend
// digits on; below it a division per digit through the digit's
// reciprocal, since the residues cost products of their own. The sweep
// (layer benchmark, BM_zmod_digit, best of three in ns, per digit against
// the fold): 6 digits 8.7 against 12.5, 8 digits 13.2 against 15.1, 10
// digits 17.4 against 15.5, 12 digits 21 against 15.8, 16 digits 32
// against 17.5, 100 digits 256 against 33 (GMP's mpz_fdiv_ui 37), 1000
// digits 3350 against 247 (GMP 203). Blocks of eight words cost 22 ns
// from 8 to 24 digits and 48 at 100.
inline constexpr int div_digit_fold_digits = 10;
inline constexpr int div_digit_fold_words = 4;
// zdivexact_digit divides by two chains at once, from the top and from the
// bottom, from this many dividend digits on; below it as zdiv_digit does.
// The sweep (BM_zdivexact_digit, an even divisor, best of three in ns, one
// chain against two): 4 digits 14.9 against 16.3, 6 digits 17.2 against
// 18.4, 8 digits 33.8 against 28.7, 16 digits 46 against 35, 100 digits
// 210 against 120 (GMP's mpz_divexact_ui 91), 1000 digits 1900 against
// 1000 (GMP 970).
inline constexpr int div_exact_digit_digits = 8;
// The quotient by one digit takes the remainder first (the fold), then the
// quotient of the dividend less the remainder by the two chains, from this
// many dividend digits on; below it the one chain of limb_div_2by1. The
// sweep (BM_zdiv_digit, best of three in ns, one chain against the
// remainder and two): 24 digits 67 against 75, 32 digits 81 against 83,
// 50 digits 114 against 104, 100 digits 205 against 160 (GMP's
// mpz_tdiv_qr_ui 129), 1000 digits 1800 against 1190 (GMP 1260).
inline constexpr int div_digit_split_digits = 40;

// ---------------------------------------------------------- gcd
// zgcd: gcd(|z1|, |z2|), never negative, gcd(0, 0) == 0; an operand +-1
//   gives zconst_one. "Not enough memory to expand number" when the result
//   cannot grow to take back the common power of two.
void zgcd(BigInt z1, BigInt z2, BigInt* res);
// zgcd first takes Euclidean remainder steps while one operand is more than
// this many digits longer than the other: one division removes the whole
// length difference before the longer operand is copied into words.
inline constexpr std::int32_t gcd_euclid_gap_digits = 5;
// From this many 64-bit words on, each Lehmer step of zgcd reads 125
// leading bits instead of 62: about twice the reduction per pass over the
// values, for a step in double words that costs more than twice as much.
// Measured (numtheory_bench, gcd of two values sharing a factor): the
// double-word step is 2x slower at 150-600 decimal digits, even at about
// 2000 (104 words), 1.3x faster at 3000 and 2x at 5000 and beyond.
inline constexpr std::int32_t gcd_wide_lehmer_words = 128;
// From this many digits of the shorter operand on, zgcd reduces by the
// half-gcd (subquadratic) until the shorter value is below it again, and
// Lehmer's method takes the rest. The sweep (integer_bench, two values of
// n decimal digits sharing a factor of n/2, best of three, Lehmer alone
// against the half-gcd from 2000 and from 4000 digits, in us): 20000
// decimal digits (2076 digits) 995 against 1051 and 1037 (Lehmer in
// both), 25000 digits (2595 digits) 1504 against 1515 and 1530, 30000
// digits 2101 against 2147 and 2138, 40000 digits 3575 against 3348 and
// 3350; with the half-gcd from 300 digits, 10^4 decimal digits took 350
// against Lehmer's 272. With the lift in halves (gcd.cc), Lehmer against
// the half-gcd from 1500 digits: 1557 digits 606 against 684, 2076 digits
// 1119 against 1195, 2595 digits 1660 against 1681, 3114 digits 2339
// against 2264. The two meet near 2600 digits, and lower as the products
// get faster (with products about 1.5x GMP's: 2076 digits 995 against
// 1019, 2595 digits 1513 against 1426): 2500 is taken.
inline constexpr std::int32_t gcd_hgcd_digits = 2500;
// The half-gcd's recursion stops at values of fewer bits than this, whose
// reduction Lehmer's steps on words find directly. The sweep (6400, 12800,
// 25600 and 51200 bits; gcd of 5 10^4, 10^5 and 10^6 decimal digits, x
// GMP): 1.91, 2.02, 2.40; 1.90, 2.06, 2.42; 1.90, 2.02, 2.36; 1.98, 2.12,
// 2.46, and at 102400 bits 10^5 digits 2.22; with the lift in halves,
// 12800, 25600 and 51200 bits at 10^5 and 10^6 digits: 1.94, 2.31; 1.89,
// 2.31; 1.99, 2.30. 25600 is taken.
inline constexpr std::int64_t hgcd_base_bits = 25600;
// Each reduction of zgcd's half-gcd loop works on the top (d - 1) / d of
// the longer value's bits, for d = hgcd_outer_split (0: on all of it), and
// lifts the result to the whole values. The sweep (x GMP at 10^4 and 10^5
// decimal digits, the half-gcd from 1000 digits): d = 0 1.55, 2.38; d = 2
// 1.16, 2.03; d = 3 1.28, 2.15; d = 4 1.39, 2.21; d = 6 1.40, 2.21; with
// the lift in halves, at 10^5 and 10^6 digits, d = 2 1.89, 2.31 and d = 3
// 1.99, 2.47.
inline constexpr int hgcd_outer_split = 2;
// zlcm: (z1 / gcd) * z2, negative when exactly one operand is; "Division by
//   zero" when both are zero.
void zlcm(BigInt z1, BigInt z2, BigInt* res);
// zreduce: z1 and z2 each divided by their gcd (when both exceed 1 in
//   magnitude; otherwise copies).
void zreduce(BigInt z1, BigInt z2, BigInt* r1, BigInt* r2);

// ---------------------------------------------------------- modular powers
// zpowermod: b^e mod m in 0 .. m - 1 (0^0 mod m is 1 for m > 1); a negative
//   b is taken modulo m first. "Non-positive modulus in zpowermod" unless
//   m > 0, "Negative power in zpowermod" for e < 0. Long exponents with a
//   large odd modulus run in Montgomery form (the REDC family below).
void zpowermod(BigInt b, BigInt e, BigInt m, BigInt* res);
// zpowermod_window: zpowermod on the window path alone, never in Montgomery
//   form (the reference that the REDC path is tested and timed against).
void zpowermod_window(BigInt b, BigInt e, BigInt m, BigInt* res);

// Montgomery (REDC) context for one odd modulus m, with R = kDigitBase^rlen the
// smallest digit power above m. The Montgomery form of x is x * R mod m and
// lies in 0 .. m - 1; r_mod_m is the form of 1.
struct Redc {
  std::int32_t rlen;    // digits of m, so R = kDigitBase^rlen
  BigInt modulus;       // m
  BigInt neg_inverse;   // -m^-1 mod R: m * neg_inverse == -1 (mod R)
  BigInt r_mod_m;       // R mod m
};
// Exponents of one digit gain nothing from the encode and decode around the
// power. With a 256-bit exponent (powermod_bench) REDC took 39 us against
// the window path's 97 us at 4 modulus digits, and stayed ahead up to about
// 100 digits; it is taken from 4 digits on.
inline constexpr int redc_min_digits = 4;
// From 25 modulus digits (800 bits) a product is formed whole by zmul and
// then reduced once; from 25 to 63 digits the digit-serial product measured
// the same within the noise, and below it the digit-serial one is ahead.
inline constexpr int redc_direct_digits = 25;

// zredcpower keeps moduli of up to this many digits in two-digit limbs
// for the whole power, each product a schoolbook product (or square) of
// limbs reduced a limb at a time, without a BigInt per step. The sweep
// (powermod_bench, 256-bit exponent, limbs against the products through
// zredcmul, in us): 4 digits 16 against 40, 63 digits 651 against 2332,
// 400 digits 32200 against 53600, 800 digits 125000 against 152000,
// 1000 digits 188000 against 195000, 1300 digits 319000 against 331000;
// the two meet near 1000 digits.
inline constexpr int redc_limb_digits = 800;

// zredcalloc: a new context for m; "REDC requires positive odd modulus",
//   "Cannot allocate REDC structure". Release with zredcfree (or RedcOwner).
Redc* zredcalloc(BigInt m);
void zredcfree(Redc* r) noexcept;  // null is ignored
// zredcencode: z * R mod m, any z.
void zredcencode(Redc* r, BigInt z, BigInt* res);
// zredcdecode: z * R^-1 mod m for 0 <= z < m * R; "Negative number for zredc".
void zredcdecode(Redc* r, BigInt z, BigInt* res);
// zredcmul: z1 * z2 * R^-1 mod m for forms in 0 .. m - 1; "Negative or too
//   large number in zredcmul" for a negative operand or one longer than m.
void zredcmul(Redc* r, BigInt z1, BigInt z2, BigInt* res);
// zredcsquare: z * z * R^-1 mod m; "Negative number in zredcsquare".
void zredcsquare(Redc* r, BigInt z, BigInt* res);
// zredcpower: the form of x^e for z the form of x; "Negative number in
//   zredcpower", "Negative power in zredcpower".
void zredcpower(Redc* r, BigInt z, BigInt e, BigInt* res);
// zredc_limb_power: zredcpower's work on limbs, for a modulus of at most
//   redc_limb_digits digits, z a form and e >= 0 (the reference the
//   general path is tested against).
void zredc_limb_power(const Redc* r, BigInt z, BigInt e, BigInt* res);
// redc_is_one: z is r_mod_m, the form of 1 (length and low digit first).
bool redc_is_one(const Redc* r, BigInt z);

struct RedcFree {
  void operator()(Redc* r) const noexcept { zredcfree(r); }
};
// Owns one Redc context, so an escape releases it.
using RedcOwner = std::unique_ptr<Redc, RedcFree>;

// ---------------------------------------------------------- ownership
// Owns one BigInt and frees it on scope exit, so an escape through
// raise_error leaks nothing. Write a result into a fresh owner with out();
// to replace a held value by something computed from it, compute into a new
// owner and swap (or use assign).
class ZOwner {
 public:
  ZOwner() noexcept : z_(zconst_zero) {}
  explicit ZOwner(BigInt z) noexcept : z_(z) {}
  ZOwner(const ZOwner&) = delete;
  ZOwner& operator=(const ZOwner&) = delete;
  ZOwner(ZOwner&& o) noexcept : z_(o.release()) {}
  ZOwner& operator=(ZOwner&& o) noexcept {
    if (this != &o) assign(o.release());
    return *this;
  }
  ~ZOwner() { zfree(z_); }

  // The slot for an operation's result. Frees what was held first, so the
  // held value must not be an operand of the same call (use a new owner).
  BigInt* out() noexcept {
    zfree(z_);
    z_ = zconst_zero;
    return &z_;
  }
  const BigInt& get() const noexcept { return z_; }
  operator BigInt() const noexcept { return z_; }  // NOLINT: a borrowed view
  const BigInt* operator->() const noexcept { return &z_; }
  // Gives up ownership; the owner then holds the shared zero.
  BigInt release() noexcept {
    BigInt z = z_;
    z_ = zconst_zero;
    return z;
  }
  void assign(BigInt z) noexcept {
    zfree(z_);
    z_ = z;
  }
  void swap(ZOwner& o) noexcept { std::swap(z_, o.z_); }

 private:
  BigInt z_;
};

// Owns a raw digit array from zalloc (scratch copies inside an operation).
class DigitsOwner {
 public:
  explicit DigitsOwner(std::int64_t n) : d_(zalloc(n)) {}
  DigitsOwner(const DigitsOwner&) = delete;
  DigitsOwner& operator=(const DigitsOwner&) = delete;
  ~DigitsOwner();
  Digit* get() const noexcept { return d_; }
  Digit& operator[](std::int64_t i) const noexcept { return d_[i]; }
  Digit* release() noexcept {
    Digit* d = d_;
    d_ = nullptr;
    return d;
  }

 private:
  Digit* d_;
};

#ifndef NDEBUG
// Asserts the normalization invariants (tests call it at layer boundaries).
void zcheck(const BigInt& z);
#else
inline void zcheck(const BigInt&) {}
#endif

}  // namespace qx
