// The digit kernel: operations on magnitudes given as (pointer, length)
// digit ranges, least significant digit first. Nothing here allocates,
// raises or looks at signs; the signed operations, the long division, the
// products and Montgomery reduction are built on these.
//
// Aliasing rule (for every function below): a result range may be exactly
// an operand range (same pointer), or must not overlap it at all. The one
// exception are the shifts and kn_copy: kn_lshift may write at or above
// its source (it walks from the top), kn_rshift at or below it (it walks
// from the bottom), and kn_copy is a memmove. Lengths may be 0 unless a
// function says otherwise.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/wide.h"
#include "integer/digit.h"

namespace qx {

using DigitCount = std::int64_t;

// The sums and differences run two digits at a time as one 64-bit word
// where the digits are laid out as such a word (a carry chain half as
// long); the word is read before it is written, so exact aliasing holds.
inline constexpr bool kn_digit_pairs = std::endian::native == std::endian::little && kDigitBits == 32;
using KnPairSum = UWide128;
inline std::uint64_t kn_load_pair(const Digit* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
inline void kn_store_pair(Digit* p, KnPairSum w) {
  const auto lo = static_cast<std::uint64_t>(w);
  std::memcpy(p, &lo, sizeof lo);
}

// r = a + b over n digits; returns the carry out (0 or 1).
inline Digit kn_add_n(Digit* r, const Digit* a, const Digit* b, DigitCount n) {
  DoubleDigit c = 0;
  DigitCount i = 0;
  if constexpr (kn_digit_pairs) {
    for (; i + 2 <= n; i += 2) {
      const KnPairSum s = KnPairSum(kn_load_pair(a + i)) + kn_load_pair(b + i) + c;
      kn_store_pair(r + i, s);
      c = static_cast<DoubleDigit>(s >> 64);
    }
  }
  for (; i < n; ++i) {
    const DoubleDigit s = DoubleDigit(a[i]) + b[i] + c;
    r[i] = static_cast<Digit>(s);
    c = s >> kDigitBits;
  }
  return static_cast<Digit>(c);
}

// r = a + c over n digits (c a digit); returns the carry out.
inline Digit kn_add_1(Digit* r, const Digit* a, DigitCount n, Digit c) {
  DigitCount i = 0;
  for (; c != 0 && i < n; ++i) {
    const Digit s = a[i] + c;
    c = s < c ? 1 : 0;
    r[i] = s;
  }
  if (r != a)
    for (; i < n; ++i) r[i] = a[i];
  return c;
}

// r = a + b, na >= nb, over na digits; returns the carry out.
inline Digit kn_add(Digit* r, const Digit* a, DigitCount na, const Digit* b, DigitCount nb) {
  const Digit c = kn_add_n(r, a, b, nb);
  return kn_add_1(r + nb, a + nb, na - nb, c);
}

// r = a - b over n digits; returns the borrow out (0 or 1).
inline Digit kn_sub_n(Digit* r, const Digit* a, const Digit* b, DigitCount n) {
  DoubleDigit br = 0;
  DigitCount i = 0;
  if constexpr (kn_digit_pairs) {
    for (; i + 2 <= n; i += 2) {
      const KnPairSum d = KnPairSum(kn_load_pair(a + i)) - kn_load_pair(b + i) - br;
      kn_store_pair(r + i, d);
      br = static_cast<DoubleDigit>(d >> 64) & 1;
    }
  }
  for (; i < n; ++i) {
    const DoubleDigit d = DoubleDigit(a[i]) - b[i] - br;
    r[i] = static_cast<Digit>(d);
    br = (d >> kDigitBits) & 1;
  }
  return static_cast<Digit>(br);
}

// r = a - c over n digits (c a digit); returns the borrow out.
inline Digit kn_sub_1(Digit* r, const Digit* a, DigitCount n, Digit c) {
  DigitCount i = 0;
  for (; c != 0 && i < n; ++i) {
    const Digit x = a[i];
    r[i] = x - c;
    c = x < c ? 1 : 0;
  }
  if (r != a)
    for (; i < n; ++i) r[i] = a[i];
  return c;
}

// r = a - b, na >= nb, over na digits; returns the borrow out.
inline Digit kn_sub(Digit* r, const Digit* a, DigitCount na, const Digit* b, DigitCount nb) {
  const Digit c = kn_sub_n(r, a, b, nb);
  return kn_sub_1(r + nb, a + nb, na - nb, c);
}

// r = a * d over n digits; returns the digit above. Two digits a step
// where they make a word: the carry chain is then half as long.
inline Digit kn_mul_1(Digit* r, const Digit* a, DigitCount n, Digit d) {
  DoubleDigit c = 0;
  DigitCount i = 0;
  if constexpr (kn_digit_pairs) {
    for (; i + 2 <= n; i += 2) {
      const KnPairSum x = KnPairSum(kn_load_pair(a + i)) * d + c;
      kn_store_pair(r + i, x);
      c = static_cast<DoubleDigit>(x >> 64);
    }
  }
  for (; i < n; ++i) {
    const DoubleDigit x = DoubleDigit(a[i]) * d + c;
    r[i] = static_cast<Digit>(x);
    c = x >> kDigitBits;
  }
  return static_cast<Digit>(c);
}

// r += a * d over n digits; returns the digit carried out.
inline Digit kn_addmul_1(Digit* r, const Digit* a, DigitCount n, Digit d) {
  DoubleDigit c = 0;
  for (DigitCount i = 0; i < n; ++i) {
    const DoubleDigit x = DoubleDigit(a[i]) * d + r[i] + c;
    r[i] = static_cast<Digit>(x);
    c = x >> kDigitBits;
  }
  return static_cast<Digit>(c);
}

// r -= a * d over n digits; returns the digit borrowed out.
inline Digit kn_submul_1(Digit* r, const Digit* a, DigitCount n, Digit d) {
  DoubleDigit c = 0;
  for (DigitCount i = 0; i < n; ++i) {
    const DoubleDigit p = DoubleDigit(a[i]) * d + c;
    const Digit lo = static_cast<Digit>(p);
    const Digit x = r[i];
    r[i] = x - lo;
    c = (p >> kDigitBits) + (x < lo ? 1 : 0);
  }
  return static_cast<Digit>(c);
}

// 1, -1 or 0 as a > b, a < b or a == b over n digits.
inline int kn_cmp(const Digit* a, const Digit* b, DigitCount n) {
  for (DigitCount i = n - 1; i >= 0; --i)
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  return 0;
}

inline void kn_copy(Digit* r, const Digit* a, DigitCount n) {
  if (n > 0) std::memmove(r, a, static_cast<std::size_t>(n) * sizeof(Digit));
}

inline void kn_zero(Digit* r, DigitCount n) {
  if (n > 0) std::memset(r, 0, static_cast<std::size_t>(n) * sizeof(Digit));
}

// The length of a without its leading zero digits, at least 1 (n >= 1).
inline DigitCount kn_strip(const Digit* a, DigitCount n) {
  while (n > 1 && a[n - 1] == 0) --n;
  return n;
}

// r = a << s over n digits, 0 < s < kDigitBits; returns the bits shifted out.
inline Digit kn_lshift(Digit* r, const Digit* a, DigitCount n, int s) {
  Digit out = 0;
  for (DigitCount i = n - 1; i >= 0; --i) {
    const Digit x = a[i];
    if (i == n - 1) out = x >> (kDigitBits - s);
    r[i] = static_cast<Digit>(x << s) | (i > 0 ? a[i - 1] >> (kDigitBits - s) : 0);
  }
  return out;
}

// r = a >> s over n digits, 0 < s < kDigitBits; returns the bits shifted
// out at the bottom, in the top s bits of the digit.
inline Digit kn_rshift(Digit* r, const Digit* a, DigitCount n, int s) {
  if (n == 0) return 0;
  const Digit out = static_cast<Digit>(a[0] << (kDigitBits - s));
  for (DigitCount i = 0; i < n; ++i) {
    const Digit hi = i + 1 < n ? static_cast<Digit>(a[i + 1] << (kDigitBits - s)) : 0;
    r[i] = (a[i] >> s) | hi;
  }
  return out;
}

// q = a / d over n digits (d nonzero); returns the remainder.
inline Digit kn_divrem_1(Digit* q, const Digit* a, DigitCount n, Digit d) {
  DoubleDigit r = 0;
  for (DigitCount i = n - 1; i >= 0; --i) {
    const DoubleDigit x = (r << kDigitBits) | a[i];
    q[i] = static_cast<Digit>(x / d);
    r = x % d;
  }
  return static_cast<Digit>(r);
}

// The number of leading zero bits of a nonzero digit.
inline int kn_leading_zeros(Digit d) { return std::countl_zero(d); }

}  // namespace qx
