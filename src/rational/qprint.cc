// Printing rationals: fixed point, exponential form, fraction, integer part
// and the hexadecimal, binary and octal forms of numerator and denominator.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "numtheory/numtheory.h"
#include "rational/rational.h"

namespace qx {

namespace {

// 10^places of the last fixed-point print on this thread: results are
// printed at the same number of places again and again. A null digit
// pointer means no power is held; that stands for 10^0 only when places is
// 0 (a fresh thread), otherwise the power must be computed again (its
// computation failed after the old one was released).
struct FixedPointCache {
  int places = 0;
  BigInt power = {nullptr, 0, 0};
  ~FixedPointCache() { drop(); }
  void drop() noexcept {
    if (power.digits != nullptr) zfree(power);
    power = {nullptr, 0, 0};
  }
};
thread_local FixedPointCache fixed_point;

// The cached 10^places, or null for "multiply by nothing".
const BigInt* power_for(int places) {
  FixedPointCache& c = fixed_point;
  if (places != c.places || (c.power.digits == nullptr && places > 0)) {
    c.drop();
    BigInt power;
    ztenpow(places, &power);
    c.power = power;
    c.places = places;
  }
  return c.power.digits != nullptr ? &c.power : nullptr;
}

}  // namespace

void qprint_swap_power(FixedPointPower* other) noexcept {
  std::swap(fixed_point.places, other->places);
  std::swap(fixed_point.power, other->power);
}

namespace {

constexpr int kWordPlaces = kWordTenMax;

// |q| = whole + decimals (places digits, truncated) + rest / den, straight
// from machine words: false unless |num| fits 128 bits, 0 <= places <=
// kRealTextPlaces, and den fits 64 bits or is a power of two below 2^125
// (the results of the real functions at precisions up to about 37). The
// decimals come by long division, as many at a time as rest * 10^count
// stays within 128 bits (19 for a den of 64 bits: each quotient fits a
// word); a power of two divides by shifts.
struct WordDecimals {
  UWide whole;
  UWide rest;
  UWide den;
};
bool word_decimals(const Rational* q, int places, char* decimals, WordDecimals* out) {
  UWide n, d;
  std::uint64_t d64;
  if (places < 0 || places > kRealTextPlaces || !zmag_u128(q->num, &n)) return false;
  int shift = -1;  // den = 2^shift, or -1
  int most = kWordPlaces;  // decimals per division
  if (zmag_u64(q->den, &d64)) {
    d = d64;
    if (zword_onebit(d64)) shift = std::countr_zero(d64);
  } else {
    constexpr int kMaxShift = 124;  // leaves room for one decimal at a time
    if (!zmag_u128(q->den, &d) || !zisonebit(q->den) || (shift = zlowbit(q->den)) > kMaxShift) return false;
    const UWide room = UWide{1} << (128 - shift);  // rest * 10^count < 2^shift * room
    most = 1;
    while (most < kWordPlaces && kWordTens[most + 1] < room) ++most;
  }
  auto quotient = [&](UWide x) { return shift >= 0 ? x >> shift : x / d; };
  const UWide whole = quotient(n);
  UWide rest = n - whole * d;
  for (int at = 0; at < places;) {
    const int count = std::min(most, places - at);
    const UWide x = rest * kWordTens[count];
    const auto chunk = static_cast<std::uint64_t>(quotient(x));
    rest = x - UWide{chunk} * d;
    zword_digits(chunk, count, decimals + at);
    at += count;
  }
  *out = WordDecimals{whole, rest, d};
  return true;
}

// print_fixed from machine words when word_decimals can.
bool word_fixed(const Rational* q, int width, int places, bool lead_zero) {
  char decimals[kRealTextPlaces];
  WordDecimals w;
  if (!word_decimals(q, places, decimals, &w)) return false;
  char whole[kWideDigits];
  const int n = w.whole != 0 ? static_cast<int>(zwide_digits(w.whole, whole) - whole) : 0;
  out_fixed(qis_neg(q), whole, n, decimals, places, width, lead_zero);
  return true;
}

void print_fixed(const Rational* q, int width, int places, bool lead_zero) {
  if (word_fixed(q, width, places, lead_zero)) return;
  ZOwner scaled;
  BigInt s = q->num;
  if (const BigInt* power = power_for(places)) {
    zmul(q->num, *power, scaled.out());
    s = scaled;
  }
  if (!zis_one(q->den)) {
    ZOwner quo;
    zquo(s, q->den, quo.out());  // truncates: the digits beyond places are dropped
    scaled.swap(quo);
    s = scaled;
  }
  // A negative value that truncates to zero keeps its sign: the decimal
  // printer shows the sign of a zero record too.
  if (zis_zero(s) && qis_neg(q)) s.sign = 1;
  if (lead_zero)
    zprintval0(s, places, width);
  else
    zprintval(s, places, width);
}

// Numerator with the field width, then "/" and the denominator without one.
template <class Print>
void print_num_den(const Rational* q, int width, Print print) {
  print(q->num, width);
  if (zis_one(q->den)) return;
  out_chr('/');
  print(q->den, 0);
}

}  // namespace

void qprintff(const Rational* q, int width, int places) { print_fixed(q, width, places, false); }

void qprintff0(const Rational* q, int width, int places) { print_fixed(q, width, places, true); }

void qprintfe(const Rational* q, int /*width*/, int places) {
  if (qis_zero(q)) return out_str("0.0");
  if (places < 0) places = 0;
  BigInt n = q->num;
  n.sign = 0;
  BigInt d = q->den;
  // Equal digit counts put n/d between 1/10 and 10; one factor ten more
  // makes it at least 1.
  long e = static_cast<long>(zdigits(n)) - zdigits(d);
  ZOwner n_own;
  ZOwner d_own;
  if (e != 0) {
    ZOwner power;
    ztenpow(static_cast<std::int32_t>(e > 0 ? e : -e), power.out());
    if (e > 0) {
      zmul(d, power, d_own.out());
      d = d_own;
    } else {
      zmul(n, power, n_own.out());
      n = n_own;
    }
  }
  if (zrel(n, d) < 0) {
    ZOwner ten_n;
    zmuli(n, 10, ten_n.out());
    n_own.swap(ten_n);
    n = n_own;
    --e;
  }
  // The mantissa is a record of this frame: rounding takes fractions that
  // are not in lowest terms, and the reference held here keeps it alive
  // even if the rounding hands it back.
  Rational mantissa{n, d, 1};
  mantissa.num.sign = q->num.sign;
  QRef r(qround(&mantissa, places));
  if (qreli(r, 10) >= 0 || qreli(r, -10) <= 0) {  // 9.9996 at three places is 10.000
    r.reset(qdivi(r, 10));
    ++e;
  }
  qprintff(r, 0, places);
  if (e != 0) out_fmt("e%ld", e);
}

bool qreal_text(const Rational* q, int places, char (&buf)[kRealTextSize]) {
  char decimals[kRealTextPlaces];
  WordDecimals w;
  if (!word_decimals(q, places, decimals, &w)) return false;
  UWide whole = w.whole;
  const UWide d = w.den;
  // To nearest, ties to the even last place: a carry runs through the 9s
  // and may reach the whole part. (rest < den < 2^125: twice fits.)
  const UWide twice = w.rest * 2;
  const bool odd = places > 0 ? (decimals[places - 1] - '0') % 2 != 0 : (whole & 1) != 0;
  if (twice > d || (twice == d && odd)) {
    int k = places;
    while (k > 0 && decimals[k - 1] == '9') decimals[--k] = '0';
    if (k > 0) {
      ++decimals[k - 1];
    } else {
      ++whole;  // no overflow: d >= 2 when there is a rest
    }
  }
  int used = places;
  while (used > 0 && decimals[used - 1] == '0') --used;
  char* p = buf;
  if (qis_neg(q) && (whole != 0 || used > 0)) *p++ = '-';
  p = zwide_digits(whole, p);
  *p++ = '.';
  if (used == 0) {
    *p++ = '0';
  } else {
    std::memcpy(p, decimals, static_cast<std::size_t>(used));
    p += used;
  }
  *p = '\0';
  return true;
}

void qprintfr(const Rational* q, int width, int always) {
  zprintval(q->num, 0, width);
  if (zis_one(q->den) && !always) return;
  out_chr('/');
  zprintval(q->den, 0, width);
}

void qprintfd(const Rational* q, int width) {
  if (zis_one(q->den)) return zprintval(q->num, 0, width);
  ZOwner quo;
  zquo(q->num, q->den, quo.out());
  zprintval(quo, 0, width);
}

void qprintfx(const Rational* q, int width) { print_num_den(q, width, zprintx); }

void qprintfb(const Rational* q, int width) { print_num_den(q, width, zprintb); }

void qprintfo(const Rational* q, int width) { print_num_den(q, width, zprinto); }

}  // namespace qx
