// Reading number texts: the well-formedness check, the digit reader and the
// exact conversion of decimal fractions with exponents.
#include <cstdint>
#include <new>

#include "base/escape.h"
#include "numtheory/numtheory.h"
#include "rational/ascii.h"
#include "rational/rational.h"

namespace qx {
namespace {

// Exponents above this are refused: 10^1000000 already has a million digits.
constexpr std::int64_t kMaxExponent = 1000000;

// Plain ASCII tests: number texts never depend on the locale.
constexpr bool is_oct(char c) { return c >= '0' && c <= '7'; }
constexpr bool is_bin(char c) { return c == '0' || c == '1'; }
constexpr bool is_hex_letter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr bool is_hex(char c) { return is_digit(c) || is_hex_letter(c); }
constexpr bool is_sign(char c) { return c == '+' || c == '-'; }
constexpr bool is_x(char c) { return c == 'x' || c == 'X'; }
constexpr bool is_b(char c) { return c == 'b' || c == 'B'; }
constexpr bool is_o(char c) { return c == 'o' || c == 'O'; }
constexpr bool is_e(char c) { return c == 'e' || c == 'E'; }

template <class Pred>
const char* skip(const char* p, Pred pred) {
  while (pred(*p)) ++p;
  return p;
}

// The decimal number s (a sign, digits with at most one point) times
// 10^exponent, in machine words: null when s is a radix number or its
// mantissa has more than 19 digits or the power of ten passes 10^19.
Rational* word_decimal(const char* s, std::int64_t fraction, std::int64_t exponent) {
  const char* p = s;
  const bool negative = *p == '-';
  if (is_sign(*p)) ++p;
  if (p[0] == '0' && (is_oct(p[1]) || is_x(p[1]) || is_b(p[1]) || is_o(p[1]))) return nullptr;
  std::uint64_t m = 0;
  int digits = 0;
  for (; is_digit(*p) || *p == '.'; ++p) {
    if (*p == '.') continue;
    if (++digits > kWordTenMax) return nullptr;
    m = m * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  const std::int64_t k = exponent - fraction;  // the value is m 10^k
  if (k > kWordTenMax || k < -kWordTenMax) return nullptr;
  if (k >= 0) return qdecimal_words(negative, UWide{m} * kWordTens[k], 0);
  return qdecimal_words(negative, m, static_cast<int>(-k));
}

}  // namespace

int qparsecheck(const char* text) {
  const char* p = text;
  if (is_sign(*p)) {
    ++p;
    if (is_sign(*p)) return -1;
  }
  if (p[0] == '0' && is_x(p[1])) {
    p = skip(p + 2, is_hex);
  } else if (p[0] == '0' && is_b(p[1])) {
    p = skip(p + 2, is_bin);
  } else if (p[0] == '0' && is_o(p[1])) {
    p = skip(p + 2, is_oct);
  } else if (p[0] == '0' && is_digit(p[1])) {
    p = skip(p + 1, is_oct);
  } else {
    p = skip(p, is_digit);
    if (*p == '.') p = skip(p + 1, is_digit);
    if (is_e(*p)) {
      ++p;
      if (is_sign(*p)) {
        ++p;
        if (is_sign(*p)) return -1;
      }
      p = skip(p, is_digit);
    }
  }
  if (*p == '.' || is_digit(*p) || is_letter(*p)) return -1;
  return static_cast<int>(p - text);
}

void atoz(const char* text, BigInt* res) {
  const char* p = text;
  bool neg = false;
  if (*p == '+') {
    ++p;
  } else if (*p == '-') {
    neg = true;
    ++p;
  }
  int bits = 0;  // 0: decimal
  if (*p == '0') {
    ++p;
    if (is_oct(*p)) {
      bits = 3;
    } else if (is_x(*p)) {
      bits = 4;
      ++p;
    } else if (is_b(*p)) {
      bits = 1;
      ++p;
    } else if (is_o(*p)) {
      bits = 3;
      ++p;
    }
  }
  ZOwner value;
  zread_digits(p, bits, true, value.out());
  BigInt v = value.release();
  ztrim(&v);
  v.sign = neg && !zis_zero(v) ? 1 : 0;
  *res = v;
}

Rational* atoq(const char* text, const char** end) {
  // Leading zeros are passed over before any sign, so that real literals
  // with leading zeros (007.25) read as decimals. A whole unsigned radix
  // number (0x1f, 0b101, 0o17, 017) reads in its radix, as it does with a
  // sign and in an expression. A text that begins with a letter (x5, b10)
  // is no number.
  // A word such as a name or a string (only e and E may begin a number
  // text among the letters): no number, at once.
  if (is_letter(text[0]) && !is_e(text[0])) {
    *end = text;
    return qlink(qzero);
  }
  const char* s = text;
  const bool radix =
      text[0] == '0' && (is_x(text[1]) || is_b(text[1]) || is_o(text[1]) || is_digit(text[1]));
  if (!radix || qparsecheck(text) <= 0) {
    while (*s == '0') ++s;
  }
  const int n = qparsecheck(s);
  if (n <= 0) {
    *end = text;
    return qlink(qzero);
  }
  *end = s + n;

  const char* p = s;
  if (is_sign(*p)) ++p;
  bool hex = false;
  if (p[0] == '0' && is_x(p[1])) {
    hex = true;
    p += 2;
  }
  p = hex ? skip(p, is_hex) : skip(p, is_digit);
  std::int64_t fraction = 0;
  std::int64_t exponent = 0;
  bool negative_exponent = false;
  if (!hex) {
    if (*p == '.') {
      const char* q = skip(p + 1, is_digit);
      fraction = q - (p + 1);
      p = q;
    }
    if (is_e(*p)) {
      ++p;
      if (*p == '+') {
        ++p;
      } else if (*p == '-') {
        negative_exponent = true;
        ++p;
      }
      for (; is_digit(*p); ++p) {
        exponent = exponent * 10 + (*p - '0');
        if (exponent > kMaxExponent) raise_error(ErrorClass::kOverflow, "Exponent too large");
      }
    }
  }

  if (!hex) {
    if (Rational* q = word_decimal(s, fraction, negative_exponent ? -exponent : exponent)) return q;
  }
  ZOwner num, den;
  atoz(s, num.out());
  if (zis_zero(num)) return qlink(qzero);
  if (fraction > 0) ztenpow(static_cast<std::int32_t>(fraction), den.out()); else den.assign(zconst_one);
  if (exponent > 0) {
    ZOwner power, scaled;
    ztenpow(static_cast<std::int32_t>(exponent), power.out());
    zmul(negative_exponent ? den : num, power, scaled.out());
    (negative_exponent ? den : num).swap(scaled);
  }
  if (!zis_unit(num) && !zis_one(den)) {
    ZOwner g;
    zgcd(num, den, g.out());
    if (!zis_one(g)) {
      ZOwner rn, rd;
      zquo(num, g, rn.out());
      zquo(den, g, rd.out());
      num.swap(rn);
      den.swap(rd);
    }
  }
  return qmake(num, den);
}

}  // namespace qx
