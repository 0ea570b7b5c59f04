// The digit kernel's sums and differences, which run two digits at a time
// where they can, against a digit-at-a-time reference: every length up to
// a few words, odd and even, carries and borrows across every pair
// boundary, and results written over either operand.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "integer/kernel.h"

namespace qx {
namespace {

struct Sum {
  std::vector<Digit> r;
  Digit carry;
};

Sum reference(const std::vector<Digit>& a, const std::vector<Digit>& b, bool subtract) {
  Sum s{std::vector<Digit>(a.size()), 0};
  DoubleDigit c = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const DoubleDigit x = subtract ? DoubleDigit(a[i]) - b[i] - c : DoubleDigit(a[i]) + b[i] + c;
    s.r[i] = static_cast<Digit>(x);
    c = subtract ? (x >> kDigitBits) & 1 : x >> kDigitBits;
  }
  s.carry = static_cast<Digit>(c);
  return s;
}

TEST(Kernel, SumsAndDifferencesMatchTheDigitLoop) {
  std::mt19937 gen(5);
  const Digit patterns[] = {0, 1, Digit(kDigitMask), kDigitTopBit};
  for (int n = 0; n <= 9; ++n) {
    for (int shape = 0; shape < 6; ++shape) {
      std::vector<Digit> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        // Shapes 0-3: a fixed digit against random ones; 4: all-ones
        // against one (a carry through everything); 5: random.
        a[static_cast<size_t>(i)] = shape < 4 ? patterns[shape] : shape == 4 ? Digit(kDigitMask) : gen();
        b[static_cast<size_t>(i)] = shape == 4 ? (i == 0 ? 1 : 0) : gen();
      }
      for (bool subtract : {false, true}) {
        const Sum want = reference(a, b, subtract);
        for (int alias = 0; alias < 3; ++alias) {  // a fresh result, r == a, r == b
          std::vector<Digit> x = a, y = b, out(static_cast<size_t>(n) + 1, 0);
          Digit* r = alias == 0 ? out.data() : alias == 1 ? x.data() : y.data();
          const Digit c = subtract ? kn_sub_n(r, x.data(), y.data(), n) : kn_add_n(r, x.data(), y.data(), n);
          EXPECT_EQ(std::vector<Digit>(r, r + n), want.r) << n << " " << shape << " " << subtract << " " << alias;
          EXPECT_EQ(c, want.carry) << n << " " << shape << " " << subtract << " " << alias;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qx
