// Printing BigInts in decimal (with a decimal point and a field width),
// hexadecimal, binary and octal.
#include <algorithm>
#include <atomic>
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
// on a local copy in 64-bit words by repeated division by 10^19, instead of
// being split further by BigInt divisions. A sweep of 128, 256, 512 and
// 1024 (best of several prints of 3^1000 to 3^1000000 on a busy machine)
// put 512 ahead: 3^1000 in 2.1 us (3.8 with the former 128-digit parts
// divided by 10^9 in 32-bit digits), 3^20000 in 0.22 ms (0.26 and 0.28
// with 256 and 1024), the largest within the noise.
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
// included, into text.
void small_part_text(const BigInt& part, int width, char* text) {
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

// From this many digits of the power of five on (5^(2^17), for parts of
// more than 262144 decimal digits), a part is divided by it with its
// reciprocal (Barrett) instead of zdiv, once the process has split that
// level before: the reciprocal, with those of the levels below that it is
// made from, costs one or two such splits by zdiv. Measured on
// random parts of the printer's shape (best of seven, ms): 5^(2^16), 4756
// digits: zdiv 6.6, Barrett 6.2, reciprocal 5.7; 5^(2^17), 9511 digits:
// 18.5, 11.8, 11.1; 5^(2^18), 19022 digits: 34.0, 16.6, 23.0.
constexpr std::int64_t kBarrettDigits = zprint_reciprocal_digits;
constexpr int kReciprocalSplits = 2;
std::atomic<int> level_splits[kTenPowers];

bool use_reciprocal(int j) {
  if (fivepower_reciprocal_scale(j) * kDigitBits >= kMaxInt) return false;
  return fivepower_reciprocal_cached(j) ||
         level_splits[j].fetch_add(1, std::memory_order_relaxed) + 1 >= kReciprocalSplits;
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
void split_part(const BigInt& part, int j, ZOwner& quo, ZOwner& rem) {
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
  if (five.len >= kBarrettDigits && zrel(high, five) >= 0 && use_reciprocal(j))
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
      split_part(part, j, quo, rem);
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
