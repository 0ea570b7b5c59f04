// Printing BigInts in decimal (with a decimal point and a field width),
// hexadecimal, binary and octal.
#include <cstdint>

#include "binding/escape.h"
#include "integer/kernel.h"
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

// Parts that stand for at most 2^kSmallLevels = 128 decimal digits (14
// BigInt digits) are converted on a local copy by repeated division by
// 10^9 instead of being split further by BigInt divisions: 15 short
// divisions replace the 15 BigInt divisions of the three levels below.
constexpr int kSmallLevels = 7;
constexpr int kSmallWidth = 1 << kSmallLevels;
static_assert(kSmallWidth == zprint_small_digits);
constexpr int kChunkWidth = 9;
constexpr Digit kChunkPower = 1000000000;  // 10^9 < 2^32
// 10^128 < 2^426: fourteen 32-bit digits.
constexpr int kSmallDigits = (kSmallWidth * 3322 / 1000 + kDigitBits) / kDigitBits + 1;

// The width decimal digits of part (below 10^width), leading zeros
// included, into text.
void small_part_text(const BigInt& part, int width, char* text) {
  Digit d[kSmallDigits];
  DigitCount len = part.len;
  kn_copy(d, part.digits, len);
  int at = width;
  while (at > 0 && !(len == 1 && d[0] == 0)) {
    Digit r = kn_divrem_1(d, d, len, kChunkPower);
    len = kn_strip(d, len);
    for (int i = 0; i < kChunkWidth && at > 0; ++i, r /= 10) text[--at] = static_cast<char>('0' + r % 10);
  }
  while (at > 0) text[--at] = '0';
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
  zdiv(high, fivepower(j), q.out(), r.out());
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
  if (places < 0) places = 0;
  if (width < 0) width = 0;
  BigInt mag = z;
  mag.sign = 0;
  DecimalWriter out(z.sign != 0, places, width, lead_zero);

  int top = 0;  // smallest top with 10^(2^top) > |z|
  for (;;) {
    const BigInt& power = tenpower(top);
    if (power.len >= mag.len && zrel(power, mag) > 0) break;
    ++top;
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
