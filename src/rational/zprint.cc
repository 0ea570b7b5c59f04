// Printing BigInts in decimal (with a decimal point and a field width),
// hexadecimal, binary and octal.
#include <cstdint>

#include "binding/escape.h"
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

// Parts that stand for at most 2^kWordLevels = 16 decimal digits are below
// 10^16 < 2^64: they are printed from a machine word instead of being split
// further by BigInt divisions.
constexpr int kWordLevels = 4;
constexpr bool word_holds_part() {
  std::uint64_t limit = 1;
  for (int i = 0; i < (1 << kWordLevels); ++i) {
    if (limit > UINT64_MAX / 10) return false;
    limit *= 10;
  }
  return true;
}
static_assert(word_holds_part(), "a word-sized part must fit a machine word");

std::uint64_t word_of(const BigInt& z) {
  std::uint64_t x = 0;
  for (std::int32_t i = z.len - 1; i >= 0; --i) x = (x << kDigitBits) | z.digits[i];
  return x;
}

int decimal_length(std::uint64_t x) {
  int n = 1;
  while (x >= 10) {
    x /= 10;
    ++n;
  }
  return n;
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

  // The digits of a part standing for `width` decimal digits. Before the
  // first digit the part is the leading one and its zeros are skipped.
  void part(std::uint64_t x, int width) {
    if (!started_) {
      width = decimal_length(x);
      digits_ += width - 1;
      start();
    }
    char tmp[20];
    for (int i = width - 1; i >= 0; --i) {
      tmp[i] = static_cast<char>('0' + x % 10);
      x /= 10;
    }
    for (int i = 0; i < width; ++i) {
      out_.put(tmp[i]);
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

  if (top <= kWordLevels) {  // a single word: nothing to split
    out.part(word_of(mag), 1 << top);
    out.finish();
    return;
  }
  if (top == kWordLevels + 1) {
    // Below 10^32 < 2^107: the one split by 10^16 below, in 128 bits. The
    // quotient is not zero, since |z| >= 10^16.
    unsigned __int128 v = 0;
    for (std::int32_t i = mag.len; i-- > 0;) v = (v << kDigitBits) | mag.digits[i];
    const auto split = static_cast<unsigned __int128>(word_of(tenpower(kWordLevels)));
    out.count(std::int64_t{1} << kWordLevels);
    out.part(static_cast<std::uint64_t>(v / split), 1 << kWordLevels);
    out.part(static_cast<std::uint64_t>(v % split), 1 << kWordLevels);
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
    while (top - k > kWordLevels) {
      const int j = top - k - 1;
      ZOwner quo;
      ZOwner rem;
      zdiv(part, tenpower(j), quo.out(), rem.out());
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
    out.part(word_of(part), 1 << (top - k));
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
