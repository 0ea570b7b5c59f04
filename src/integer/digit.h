// The one place that fixes the width of a BigInt digit.
#pragma once

#include <cstdint>

namespace qx {

using Digit = std::uint32_t;        // one base-2^32 digit
using DoubleDigit = std::uint64_t;  // a digit product plus two digits
using SignedDoubleDigit = std::int64_t;

inline constexpr int kDigitBits = 32;
inline constexpr DoubleDigit kDigitBase = DoubleDigit{1} << kDigitBits;
inline constexpr DoubleDigit kDigitMask = kDigitBase - 1;
inline constexpr Digit kDigitTopBit = Digit(kDigitBase >> 1);

// Every digit loop of the integer layer accumulates a product and two carries.
static_assert(DoubleDigit(kDigitMask) * kDigitMask + kDigitMask + kDigitMask ==
                  static_cast<DoubleDigit>(~DoubleDigit{0}),
              "a DoubleDigit must hold a digit product plus two digits");
static_assert(sizeof(DoubleDigit) == 2 * sizeof(Digit));

// Digits that a 32-bit magnitude needs (a machine int as a BigInt).
inline constexpr int kInt32Digits = (32 + kDigitBits - 1) / kDigitBits;

}  // namespace qx
