// Printing BigInts in decimal (with a decimal point and a field width),
// hexadecimal, binary and octal.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/escape.h"
#include "integer/kernel.h"
#include "integer/limbs.h"
#include "rational/rational.h"

namespace qx {

namespace {

// Collects characters locally and hands them to the current buffer in
// chunks, so long numbers do not pay a buffer call per character.
class Chunk {
 public:
  void put(char c) {
    if (n_ == kSize) flush();
    buf_[n_++] = c;
  }
  void flush() {
    if (n_ == 0) return;
    buf_[n_] = '\0';
    n_ = 0;
    out_str(buf_);
  }

 private:
  static constexpr int kSize = 256;
  char buf_[kSize + 1];
  int n_ = 0;
};

// ------------------------------------------------------------------ decimal

// Parts that stand for at most 2^kSmallLevels decimal digits are converted
// on a local copy in 64-bit words (small_part_text), instead of being split
// further by BigInt divisions. A sweep of 128, 256, 512 and 1024 (best of
// several prints of 3^1000 to 3^1000000 on a busy machine) put 512 ahead:
// 3^1000 in 2.1 us (3.8 with the former 128-digit parts divided by 10^9 in
// 32-bit digits), 3^20000 in 0.22 ms (0.26 and 0.28 with 256 and 1024), the
// largest within the noise. With the parts multiplied out as fractions,
// 512, 1024 and 2048 (three rounds interleaved, ratios to GMP) were level:
// 10^4 digits 1.29-1.43, 1.34-1.41, 1.46-1.49; 10^6 digits 1.60-1.63,
// 1.59-1.62, 1.61-1.66.
constexpr int kSmallLevels = 9;
constexpr int kSmallWidth = 1 << kSmallLevels;
static_assert(kSmallWidth == zprint_small_digits);

using Word = Limb;
constexpr int kWordBits = kLimbBits;
// 10^kSmallWidth < 2^(3.33 kSmallWidth): the words of a small part.
constexpr int kSmallWords = (kSmallWidth * 3322 / 1000) / kWordBits + 2;

// Decimal chunks of 19 digits: 10^19 is a normalized divisor, so each
// chunk is one limb_div_2by1 through its reciprocal.
constexpr int kChunkWidth = 19;
constexpr Word kChunkPower = 10000000000000000000ull;  // 10^19 >= 2^63
constexpr Word kChunkInverse = limb_reciprocal(kChunkPower);
static_assert(kChunkPower >> (kWordBits - 1) == 1, "10^19 is a normalized divisor");

// The n decimal digits of v < 10^n, leading zeros included, ending at
// end, two at a time.
inline void put_digits(std::uint32_t v, int n, char* end) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  for (; n >= 2; n -= 2, v /= 100) {
    end -= 2;
    end[0] = kPairs[2 * (v % 100)];
    end[1] = kPairs[2 * (v % 100) + 1];
  }
  if (n == 1) *--end = static_cast<char>('0' + v);
}

// The 19 digits of a chunk below 10^19 ending at end, in three independent
// pieces of 32 bits.
inline void put_chunk(Word r, char* end) {
  constexpr Word kTen10 = 10000000000ull;
  const Word high = r / kTen10;  // 9 digits
  const Word low = r - high * kTen10;
  put_digits(static_cast<std::uint32_t>(low % 100000), 5, end);
  put_digits(static_cast<std::uint32_t>(low / 100000), 5, end - 5);
  put_digits(static_cast<std::uint32_t>(high), 9, end - 10);
}

// The width decimal digits of part (below 10^width), leading zeros
// included, into text, by divisions by 10^19.
void divided_part_text(const BigInt& part, int width, char* text) {
  Word w[kSmallWords];
  int len = pack_limbs(part.digits, part.len, w);
  while (len > 0 && w[len - 1] == 0) --len;
  int at = width;
  while (at > 0 && len > 0) {
    Word r = 0;
    for (int i = len - 1; i >= 0; --i) w[i] = limb_div_2by1(&r, w[i], kChunkPower, kChunkInverse);
    if (w[len - 1] == 0) --len;
    if (at >= kChunkWidth) {
      put_chunk(r, text + at);
      at -= kChunkWidth;
    } else {  // the top chunk of a part whose width is not a multiple of 19
      char chunk[kChunkWidth];
      put_chunk(r, chunk + kChunkWidth);
      std::memcpy(text, chunk + kChunkWidth - at, static_cast<std::size_t>(at));
      at = 0;
    }
  }
  while (at > 0) text[--at] = '0';
}

// Bits that a fraction carries beyond the width log2(10) that its width
// decimal digits need. Each truncation of it costs its margin (below) less
// than 2^-kFractionGuard units of its last decimal place, and there are
// fewer than 64 levels of them.
constexpr int kFractionGuard = 64;

// The limbs of a fraction that carries width decimal digits.
constexpr int fraction_limbs(int width) { return (width * 3322 / 1000 + kFractionGuard) / kWordBits + 1; }

// The width decimal digits of floor(f 10^width) for the fraction f =
// w[0 .. len) / 2^(64 len), with f 10^width = N + m and a margin m of at
// least 1/4 - eps: the fraction is multiplied by 10^19 and the integer
// part taken, from the top chunk down; a multiplication by a word is a
// chain of independent products, where a division by one waits on each
// remainder. The fraction is exact but for its low limbs, dropped as fewer
// digits remain to be made: each drop is a truncation under
// 2^-kFractionGuard units of the digits still to come.
void fraction_text(Word* f, int len, int width, char* text) {
  int at = 0;
  while (at < width) {
    const int remain = width - at;
    const int take = remain % kChunkWidth == 0 ? kChunkWidth : remain % kChunkWidth;
    Word power = 1;
    for (int i = 0; i < take; ++i) power *= 10;
    Word carry = 0;
    for (int i = 0; i < len; ++i) {
      const LimbProduct t = LimbProduct{f[i]} * power + carry;
      f[i] = static_cast<Word>(t);
      carry = static_cast<Word>(t >> kWordBits);
    }
    if (take == kChunkWidth) {
      put_chunk(carry, text + at + kChunkWidth);
    } else {  // the top chunk of a width that is not a multiple of 19
      char chunk[kChunkWidth];
      put_chunk(carry, chunk + kChunkWidth);
      std::memcpy(text + at, chunk + kChunkWidth - take, static_cast<std::size_t>(take));
    }
    at += take;
    const int need = fraction_limbs(width - at);
    if (len > need) {
      f += len - need;
      len = need;
    }
  }
}

// From parts of this many digits on, the small parts are made fractions
// and multiplied out (small_part_text). The divisions stop at the part's
// leading zeros, so they keep the shorter leading parts: print benchmark,
// ratios to GMP, divisions against fractions from 32, 64, 128 digits (two
// rounds): 50 digits 0.53-0.55 against 0.89-0.95, 0.70-0.73, 0.55-0.73;
// 100 digits 0.76-0.93 against 1.10-1.29, 0.82-0.90, 1.02; 200 digits
// 0.88-0.89 against 1.10-1.13, 1.00-1.02, 1.08-1.27; 400 digits (a part
// of 512) 1.12-1.15 against 1.01-1.11; 1000 digits 1.25-1.28 against
// 0.69-1.00.
constexpr int kFractionPartDigits = kSmallWidth;

// The width decimal digits of part (below 10^width, width a power of two),
// leading zeros included, into text. From kFractionPartDigits on, through
// the fraction (part + 1/2) / 10^width, whose margin is 1/2 less a few
// units of its last limb: (2 part + 1) R / (2^(width + 1) B^s) for the kept
// reciprocal R of 5^width at scale s, whose columns below the fraction's
// are left out (each column sum carries less than na + nr units into the
// first one kept).
void small_part_text(const BigInt& part, int width, char* text) {
  const int j = std::countr_zero(static_cast<unsigned>(width));
  if (width < kFractionPartDigits || j >= kTenPowers) return divided_part_text(part, width, text);
  const BigInt& rec = fivepower_reciprocal(j);
  constexpr int kRecWords = kSmallWords + 4;
  if (rec.len > 2 * kRecWords || part.len > 2 * kSmallWords) return divided_part_text(part, width, text);
  const std::int64_t s = fivepower_reciprocal_scale(j);
  Word a[kSmallWords + 1];
  int na = pack_limbs(part.digits, part.len, a);
  Word carry = 1;  // a = 2 part + 1
  for (int i = 0; i < na; ++i) {
    const Word t = a[i];
    a[i] = (t << 1) | carry;
    carry = t >> (kWordBits - 1);
  }
  if (carry != 0) a[na++] = carry;
  Word r[kRecWords];
  const int nr = pack_limbs(rec.digits, rec.len, r);
  const int nf = fraction_limbs(width);
  const std::int64_t shift = s * kDigitBits + width + 1 - std::int64_t{nf} * kWordBits;
  const int c = static_cast<int>(shift / kWordBits);
  const int bit = static_cast<int>(shift % kWordBits);
  Word high[kSmallWords + kRecWords + 2] = {};
  if (c <= na + nr - 2) limb_mul_high(a, na, r, nr, c, high);
  Word f[kSmallWords + 2];
  for (int i = 0; i < nf; ++i) f[i] = bit == 0 ? high[i] : (high[i] >> bit) | (high[i + 1] << (kWordBits - bit));
  fraction_text(f, nf, width, text);
}

// From this many digits of the power of five on (5^(2^14), for parts of
// more than 32768 decimal digits), a part is divided by it with its
// reciprocal (Barrett) instead of zdiv, once the reciprocal pays: when the
// print splits by that level again (every level below the top one), or
// from the process's kReciprocalSplits-th split by it on. Made for a single
// split, the top level's reciprocal (with those below that it is made
// from) costs more than zdiv: 3^100000 printed with the top's at its first
// split, 2.46-2.79 x GMP, against 2.04-2.30 at its second (jobs benchmark,
// medians of five). The sweep, with products on the transform from 700
// digits (x GMP, medians of five; 600, 1000, 2000, 8000 digits): 3^10^6
// printed 1.04, 1.02, 1.04, 1.25; 100000! 0.78, 0.78, 0.90, 1.01; 20000!
// 1.94, 1.91, 2.05, 2.21; two 10^5-digit texts multiplied and printed 0.85,
// 0.85, 0.91, 1.10; print benchmark, 10^5 digits 0.88, 0.88, 1.02, 1.28,
// 4 10^5 digits 0.71, 0.70, 0.79, 1.03, 10^6 digits 0.57, 0.59, 0.59, 0.55.
constexpr std::int64_t kBarrettDigits = zprint_reciprocal_digits;
constexpr int kReciprocalSplits = 2;
std::atomic<int> level_splits[kTenPowers];

// Whether the reciprocal of 5^(2^j) is made already or worth making: this
// is the kReciprocalSplits-th use of it at least (counted in uses).
bool reciprocal_pays(std::atomic<int>& uses, int j) {
  return fivepower_reciprocal_cached(j) || uses.fetch_add(1, std::memory_order_relaxed) + 1 >= kReciprocalSplits;
}

// again: the print splits by this level again (every level below the top
// one, as a rule), so its reciprocal pays within the print.
bool use_reciprocal(int j, bool again) {
  if (fivepower_reciprocal_scale(j) * kDigitBits >= kMaxInt) return false;
  return again || reciprocal_pays(level_splits[j], j);
}

// The quotient is estimated from this many digits beyond its length, of
// both the part and the reciprocal.
constexpr std::int64_t kBarrettGuard = 2;

// q = floor(v / f), r = v - q f for f = fivepower(j) and v < f 10^(2^j),
// by Barrett's division (Modern Computer Arithmetic 2.4.1): with R =
// fivepower_reciprocal(j) ~ B^s / f from below, floor(v R / B^s) is at most
// a few below q. The digits of v and of R that lie more than kBarrettGuard
// digits below the quotient's length change that product by less than a
// unit each, so they are left out. The corrections make the result exact
// whatever the estimate; its accuracy only bounds their number.
void divide_by_reciprocal(const BigInt& v, int j, ZOwner& q, ZOwner& r) {
  const BigInt& f = fivepower(j);
  const BigInt& inv = fivepower_reciprocal(j);
  const std::int64_t len = v.len - f.len + 1;  // digits of the quotient, at most
  const std::int64_t drop_v = std::max<std::int64_t>(0, v.len - (len + kBarrettGuard));
  const std::int64_t drop_inv = std::max<std::int64_t>(0, inv.len - (len + kBarrettGuard));
  ZOwner wide, product;
  zmul(zhigh_digits(v, drop_v), zhigh_digits(inv, drop_inv), wide.out());
  zcopy(zhigh_digits(wide, fivepower_reciprocal_scale(j) - drop_v - drop_inv), q.out());
  zmul(q, f, product.out());
  zsub(v, product, r.out());
  while (zis_neg(r) || zrel(r, f) >= 0) {
    const bool low = zis_neg(r);
    ZOwner r2, q2;
    (low ? zadd : zsub)(r, f, r2.out());
    (low ? zsub : zadd)(q, zconst_one, q2.out());
    r.swap(r2);
    q.swap(q2);
  }
}

// part = quo * 10^h + rem, 0 <= rem < 10^h, for h = 2^j >= kDigitBits. As
// 10^h = 5^h 2^h, quo = floor((part >> h) / 5^h), and rem is the remainder
// of that division shifted back above part's low h bits: the division
// works on a divisor 30% shorter than 10^h, a quotient of the same length,
// and the shifts are whole digits.
void split_part(const BigInt& part, int j, bool again, ZOwner& quo, ZOwner& rem) {
  static_assert(kSmallWidth >= kDigitBits, "the split parts are shifted by whole digits");
  const std::int64_t low = (std::int64_t{1} << j) / kDigitBits;  // digits below the shift
  if (part.len <= low) {  // part < B^low <= 10^h
    quo.assign(zconst_zero);
    zcopy(part, rem.out());
    return;
  }
  const BigInt high{part.digits + low, static_cast<std::int32_t>(part.len - low), 0};
  ZOwner q, r;
  const BigInt& five = fivepower(j);
  if (five.len >= kBarrettDigits && zrel(high, five) >= 0 && use_reciprocal(j, again))
    divide_by_reciprocal(high, j, q, r);
  else
    zdiv(high, five, q.out(), r.out());
  DigitsOwner d(low + r->len);
  kn_copy(d.get(), part.digits, low);
  kn_copy(d.get() + low, r->digits, r->len);
  BigInt joined{d.release(), static_cast<std::int32_t>(low + r->len), 0};
  ztrim(&joined);
  rem.assign(joined);
  quo.swap(q);
}

// ------------------------------------------- decimal by a scaled remainder tree

// Values of at least 10^(2^(kScaledLevels - 1)) (those whose top is at
// least kScaledLevels) print through the scaled remainder tree
// (zprint_scaled_digits): one product by a kept reciprocal at the top, and
// then one product by a power of five at each split, where a division
// takes two (or zdiv's Newton steps below zprint_reciprocal_digits).
// Without a middle product, that product is whole, with a third more
// digits than the quotient, and the tree pays only where the transform
// makes the products. The sweep (print benchmark, ms, tree from top = 12,
// 17, 18, 19, 20 against none, some rounds interleaved): 10^4 digits 0.25,
// 0.11, 0.11, 0.10, 0.11 against 0.10-0.11; 10^5 digits 5.2, 5.1, 3.6,
// 3.6-3.8, 3.8 against 3.6-3.9; 4 10^5 digits 28.8, 27.0, 27.7,
// 26.8-30.1, 29.5 against 25.6-27.3; 10^6 digits 75.9, 74.5, 75.5,
// 75.1-88.6, 78.1-81.4 against 81.4-86.9. From top 20, three rounds
// interleaved at 10^6 digits: 1.67-1.69 x GMP against 1.77-1.82.
constexpr int kScaledLevels = zprint_scaled_levels;
static_assert(kScaledLevels > kSmallLevels);

// The digits of a fraction that carries a part of 2^j decimal digits.
std::int64_t scaled_precision(int j) {
  const double bits = std::ldexp(3.3219280948873623, j) + kFractionGuard;  // above 2^j log2(10) + guard
  return static_cast<std::int64_t>(bits) / kDigitBits + 1;
}

// Bits of 10^(2^j), from the power of five: floor(2^j log2(10)) + 1.
std::int64_t tenpower_bits(int j) { return std::int64_t{zhighbit(fivepower(j))} + 1 + (std::int64_t{1} << j); }

// The value of digit i of z, zero beyond its length.
Digit digit_at(const BigInt& z, std::int64_t i) { return i < z.len ? z.digits[i] : 0; }

// From this many digits in all (and an eighth of them in the shorter
// operand), the tree's products go to the transform, where zmul would cut
// the longer operand into pieces of the shorter's length. Per level of a
// 10^6-digit print (ms, zmul against the transform from 16000, 8000, 4000
// digits): 5^(2^16) 11.4 against 7.2, 7.1, 7.0; 5^(2^15) 8.0 against 7.7,
// 6.6, 6.8; 5^(2^14) 5.6 against 5.4, 5.4, 6.5.
constexpr std::int64_t kScaledTransformDigits = 8000;

void scaled_mul(const BigInt& a, const BigInt& b, BigInt* res) {
  if (std::int64_t{a.len} + b.len < kScaledTransformDigits || !ntt_fits(a.len, b.len) ||
      std::min(a.len, b.len) < kScaledTransformDigits / 8)
    return zmul(a, b, res);
  DigitsOwner d(std::int64_t{a.len} + b.len);
  const int len = digits_mul_ntt(a.digits, a.len, b.digits, b.len, d.get());
  BigInt r{d.release(), len, 0};
  ztrim(&r);
  *res = r;
}

// The low keep digits of non-negative z, as a view.
BigInt zlow_digits(const BigInt& z, std::int64_t keep) {
  if (keep >= z.len) return z;
  BigInt v{z.digits, static_cast<std::int32_t>(std::max<std::int64_t>(keep, 1)), 0};
  ztrim(&v);
  return v;
}

// Digits [from, from + count) of non-negative z as a value of its own.
void digit_window(const BigInt& z, std::int64_t from, std::int64_t count, ZOwner& res) {
  const std::int64_t have = std::min<std::int64_t>(count, z.len - from);
  if (have <= 0) {
    res.assign(zconst_zero);
    return;
  }
  DigitsOwner d(have);
  kn_copy(d.get(), z.digits + from, have);
  BigInt w{d.release(), static_cast<std::int32_t>(have), 0};
  ztrim(&w);
  res.assign(w);
}

// The 2^j digits of floor(x 10^(2^j)) for the fraction x = X / B^p of a
// leaf of the tree.
void scaled_leaf(const BigInt& x, std::int64_t p, int j, char* text) {
  constexpr int kLeafLimbs = fraction_limbs(kSmallWidth) + 1;
  static_assert(kWordBits == 2 * kDigitBits);
  Digit d[2 * kLeafLimbs] = {};
  const std::int64_t pe = p + (p & 1);  // a whole number of limbs, a zero digit below when p is odd
  kn_copy(d + (pe - p), x.digits, std::min<std::int64_t>(x.len, p));
  Word w[kLeafLimbs];
  const int len = pack_limbs(d, static_cast<int>(pe), w);
  fraction_text(w, len, 1 << j, text);
}

// The 2^j digits of floor(x 10^(2^j)) for the fraction x = X / B^p, with
// x 10^(2^j) = N + m and a margin m of at least 1/4 - eps (the scaled
// remainder tree: Bernstein, "Scaled remainder trees"; Modern Computer
// Arithmetic 1.7). With h = 2^(j-1), the upper half of the digits is
// floor(x 10^h) and the lower half floor(frac(x 10^h) 10^h): the lower
// part's fraction is the middle of the product X 5^h (10^h = 5^h 2^h, and
// 2^h is whole digits), where it keeps the margin m. The upper part keeps
// x, whose margin is then frac(x 10^h); below 1/4 (zeros follow) it is
// raised by 2^-e, 10^h 2^-e in [1/4, 1/2), which keeps it below 3/4. Both
// are truncated to the precision of a part of h digits; truncations only
// lower a margin, so one near 1 (nines follow) needs no move.
void scaled_part(const BigInt& x, std::int64_t p, int j, char* text) {
  const std::int64_t width = std::int64_t{1} << j;
  if (zis_zero(x) || std::int64_t{zhighbit(x)} + 1 + tenpower_bits(j) <= p * kDigitBits) {
    std::memset(text, '0', static_cast<std::size_t>(width));  // x < 10^-width
    return;
  }
  if (j <= kSmallLevels) {
    scaled_leaf(x, p, j, text);
    work_poll(static_cast<std::uint64_t>(width));
    return;
  }
  const std::int64_t h = width / 2;
  const std::int64_t hd = h / kDigitBits;
  const std::int64_t pc = scaled_precision(j - 1);
  ZOwner low, high;
  {
    // x's digits from p - hd up only add to the integer part of x 10^h.
    ZOwner z;
    scaled_mul(zlow_digits(x, p - hd), fivepower(j - 1), z.out());
    digit_window(z, p - hd - pc, pc, low);
    digit_window(x, p - pc, pc, high);
    if (digit_at(z, p - hd - 1) >> (kDigitBits - 2) == 0) {  // frac(x 10^h) < 1/4
      ZOwner step, moved;
      zbitvalue(static_cast<std::int32_t>(pc * kDigitBits - (tenpower_bits(j - 1) + 1)), step.out());
      zadd(high, step, moved.out());
      high.swap(moved);
    }
  }
  work_poll(static_cast<std::uint64_t>(p));
  scaled_part(low, pc, j - 1, text + h);
  scaled_part(high, pc, j - 1, text);
}

// Whether the tree for values below 10^(2^top) stays within the reach of
// the kept reciprocals and of the shifts.
bool use_scaled(int top) {
  return top < kTenPowers &&
         (fivepower_reciprocal_scale(top) + 1) * kDigitBits + (std::int64_t{1} << top) < kMaxInt;
}

// The tree needs the reciprocal of the top power, which costs more than
// the tree saves on one print (a 10^6-digit value printed once in a new
// process: 164 ms against 146 by the divisions, which leave the reciprocal
// of the level below made); so the first print of a length is divided.
std::atomic<int> tree_prints[kTenPowers];

// The layout of one decimal print: sign, padding, decimal point.
class DecimalWriter {
 public:
  DecimalWriter(bool neg, int places, int width, bool lead_zero)
      : neg_(neg), places_(places), width_(width), lead_zero_(lead_zero) {}

  bool started() const { return started_; }
  // While the leading part is being split, each nonzero quotient means the
  // remainder's digits all belong to the number.
  void count(std::int64_t digits) { digits_ += digits; }

  // The width digits of a part, leading zeros included. Before the first
  // digit the part is the leading one and its zeros are skipped (all but
  // the last).
  void part(const char* text, int width) {
    if (!started_) {
      int skip = 0;
      while (skip < width - 1 && text[skip] == '0') ++skip;
      text += skip;
      width -= skip;
      digits_ += width - 1;
      start();
    }
    for (int i = 0; i < width; ++i) {
      out_.put(text[i]);
      if (until_point_ > 0 && --until_point_ == 0) out_.put('.');
    }
  }

  void finish() { out_.flush(); }

 private:
  // Everything before the first digit, now that the digit count is known.
  void start() {
    started_ = true;
    const bool fraction_only = places_ > 0 && digits_ <= places_;
    const std::int64_t shown = digits_ > places_ ? digits_ : places_;
    const std::int64_t pad = width_ - (neg_ ? 1 : 0) - (places_ > 0 ? 1 : 0) - shown -
                             (lead_zero_ && fraction_only ? 1 : 0);
    if (pad > 0) out_fill("", static_cast<int>(pad));
    if (neg_) out_.put('-');
    if (fraction_only) {
      if (lead_zero_) out_.put('0');
      out_.put('.');
      for (std::int64_t i = digits_; i < places_; ++i) out_.put('0');
    } else if (places_ > 0) {
      until_point_ = digits_ - places_;
    }
  }

  Chunk out_;
  bool neg_;
  std::int64_t places_;
  std::int64_t width_;
  bool lead_zero_;
  bool started_ = false;
  std::int64_t digits_ = 1;       // decimal digits of |z|, known at the first digit
  std::int64_t until_point_ = 0;  // digits still to print before the point; 0: none
};

// Divide and conquer: |z| < 10^(2^top) is split by 10^(2^(top-1)) into a
// quotient and a remainder of 2^(top-1) digits each, and so on down to
// word-sized parts. The levels form an explicit stack holding the pending
// remainders of one path, so only those and the part being split are alive.
void print_decimal(BigInt z, int places, int width, bool lead_zero) {
  if (out_decimal_word(z, places, width, lead_zero)) return;  // a value of two machine words
  if (places < 0) places = 0;
  if (width < 0) width = 0;
  BigInt mag = z;
  mag.sign = 0;
  DecimalWriter out(z.sign != 0, places, width, lead_zero);

  // The smallest top with 10^(2^top) > |z|. 10^(2^t) = 2^(2^t log2 10) and
  // 2^b <= |z| < 2^(b + 1): the bit lengths decide unless they are within a
  // bit of each other, so a power is made (squared from the one below) only
  // when it is compared or split by, never just to be found too large.
  const double bits = zis_zero(mag) ? 0 : zhighbit(mag);
  int top = 0;
  for (;; ++top) {
    const double power_bits = std::ldexp(3.321928094887362, top);  // log2 10
    if (power_bits > bits + 1.5) break;
    if (power_bits < bits - 0.5) continue;
    const BigInt& power = tenpower(top);
    if (power.len >= mag.len && zrel(power, mag) > 0) break;
  }
  if (top >= kScaledLevels && use_scaled(top) && reciprocal_pays(tree_prints[top], top)) {
    const int n = 1 << top;
    QxArray<char> text(static_cast<std::size_t>(n));
    zprint_scaled_digits(mag, top, text.get());
    out.part(text.get(), n);
    out.finish();
    return;
  }

  struct Level {
    ZOwner value;    // the part being printed at this level
    ZOwner pending;  // the part to print after it, when has_pending
    bool has_pending = false;
  };
  Level level[kTenPowers + 1];
  int k = 0;
  BigInt part = mag;  // the part at level k; level 0 borrows z's digits
  for (;;) {
    while (top - k > kSmallLevels) {
      const int j = top - k - 1;
      ZOwner quo;
      ZOwner rem;
      split_part(part, j, j + 1 < top, quo, rem);
      level[k].value.assign(zconst_zero);
      Level& next = level[k + 1];
      if (!out.started() && zis_zero(quo)) {
        next.value.swap(rem);  // only leading zeros above the remainder
      } else {
        if (!out.started()) out.count(std::int64_t{1} << j);
        next.value.swap(quo);
        next.pending.swap(rem);
        next.has_pending = true;
      }
      part = level[++k].value;
    }
    char text[kSmallWidth];
    const int width = 1 << (top - k);
    small_part_text(part, width, text);
    out.part(text, width);
    work_poll(static_cast<std::uint64_t>(width));
    level[k].value.assign(zconst_zero);
    while (k > 0 && !level[k].has_pending) --k;
    if (k == 0) break;
    level[k].value.swap(level[k].pending);
    level[k].has_pending = false;
    part = level[k].value;
  }
  out.finish();
}

// ------------------------------------------------- hexadecimal, binary, octal

// The text of print(z, 0) placed in a field of width.
template <class Print>
void print_in_field(BigInt z, int width, Print print) {
  ScopedDiversion piece;
  print(z, 0);
  const OutText text = piece.take();
  out_fill(text.get(), width);
}

constexpr char kHexChars[] = "0123456789abcdef";
constexpr int kHexPerDigit = kDigitBits / 4;
static_assert(kDigitBits % 4 == 0, "a digit must be a whole number of hexadecimal places");

// The octal digit of |z| at bit offset 3k (it may straddle two digits).
int octal_digit(const BigInt& z, std::int64_t k) {
  const std::int64_t bit = 3 * k;
  const std::int64_t i = bit / kDigitBits;
  const int sh = static_cast<int>(bit % kDigitBits);
  DoubleDigit w = z.digits[i] >> sh;
  if (sh > kDigitBits - 3 && i + 1 < z.len) w |= DoubleDigit(z.digits[i + 1]) << (kDigitBits - sh);
  return static_cast<int>(w & 7);
}

}  // namespace

// The root fraction is (mag + 1/2) / 10^(2^top), which gives every part a
// margin of 1/2 less the truncations, from the kept reciprocal R of
// 5^(2^top) at scale s: (2 mag + 1) R / (2^(2^top + 1) B^s).
void zprint_scaled_digits(BigInt mag, int top, char* text) {
  if (top <= kSmallLevels || !use_scaled(top)) raise_error(kNoMemory);
  const BigInt& rec = fivepower_reciprocal(top);
  const std::int64_t s = fivepower_reciprocal_scale(top);
  const std::int64_t p = scaled_precision(top);
  ZOwner twice, odd, product, x;
  zshift(mag, 1, twice.out());
  zadd(twice, zconst_one, odd.out());
  // R's digits below B^(ten_len + 1 - odd.len), ten_len = s - 5^(2^top).len
  // - guard, change the fraction by less than 2^-64 units of its last
  // decimal place: a value shorter than 10^(2^top) needs fewer of them.
  const std::int64_t cut = std::max<std::int64_t>(
      0, s - fivepower(top).len - fivepower_reciprocal_guard + 1 - odd->len);
  scaled_mul(odd, zhigh_digits(rec, cut), product.out());
  const std::int64_t drop = (s - cut) * kDigitBits + (std::int64_t{1} << top) + 1 - p * kDigitBits;
  zshift(product, static_cast<std::int32_t>(-drop), x.out());
  work_poll(static_cast<std::uint64_t>(p));
  scaled_part(x, p, top, text);
}

void zprintval(BigInt z, int places, int width) { print_decimal(z, places, width, false); }

void zprintval0(BigInt z, int places, int width) { print_decimal(z, places, width, true); }

void zprintx(BigInt z, int width) {
  if (width != 0) return print_in_field(z, width, zprintx);
  if (z.sign) out_chr('-');
  if (z.len == 1 && z.digits[0] <= 9) return out_chr('0' + z.digits[0]);
  out_fmt("0x%x", static_cast<unsigned>(z.digits[z.len - 1]));
  Chunk out;
  for (std::int32_t i = z.len - 2; i >= 0; --i)
    for (int h = kHexPerDigit - 1; h >= 0; --h) out.put(kHexChars[(z.digits[i] >> (4 * h)) & 0xF]);
  out.flush();
}

void zprintb(BigInt z, int width) {
  if (width != 0) return print_in_field(z, width, zprintb);
  if (z.sign) out_chr('-');
  if (z.len == 1 && z.digits[0] <= 1) return out_chr('0' + z.digits[0]);
  Chunk out;
  out.put('0');
  out.put('b');
  bool seen_one = false;
  for (std::int32_t i = z.len - 1; i >= 0; --i) {
    for (int b = kDigitBits - 1; b >= 0; --b) {
      const bool bit = (z.digits[i] >> b) & 1;
      seen_one = seen_one || bit;
      if (seen_one) out.put(bit ? '1' : '0');
    }
  }
  out.flush();
}

void zprinto(BigInt z, int width) {
  if (width != 0) return print_in_field(z, width, zprinto);
  if (z.sign) out_chr('-');
  if (z.len == 1 && z.digits[0] <= 7) return out_chr('0' + z.digits[0]);
  // No division: each octal digit is three bits of the magnitude, from the
  // highest nonzero one down.
  const std::int64_t count = (std::int64_t{zhighbit(z)} + 3) / 3;
  Chunk out;
  out.put('0');
  for (std::int64_t k = count - 1; k >= 0; --k) out.put(static_cast<char>('0' + octal_digit(z, k)));
  out.flush();
}

}  // namespace qx
