// The shared digit reader under atoz and strtoz, against GMP: lengths on
// both sides of the chunk and leaf sizes and of several splits, leading
// zeros, every radix, and the lenient reading of atoz.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rational/rational.h"
#include "testing/bigint.h"

namespace qx {
namespace {

using testing::Mpz;
using testing::same;

struct Radix {
  int bits;
  int base;
  const char* alphabet;
};
constexpr Radix kRadices[] = {{0, 10, "0123456789"}, {4, 16, "0123456789abcdef"}, {3, 8, "01234567"}, {1, 2, "01"}};

// Digit counts around the chunk, the leaf and the first splits of each
// radix, and around the longest texts read into a machine word (strictly
// and leniently, with up to 15 in every place).
std::vector<int> lengths_for(const Radix& r) {
  const int chunk = r.bits == 0 ? zread_decimal_chunk : zread_radix_chunk_bits / r.bits;
  const int leaf = chunk * zread_leaf_chunks;
  const int word = r.bits == 0 ? 19 : 64 / r.bits;
  const int lenient_word = r.bits == 0 ? 19 : 60 / r.bits;
  return {1, chunk - 1, chunk, chunk + 1, word, word + 1, lenient_word, lenient_word + 1, leaf - 1, leaf,
          leaf + 1, 2 * leaf + 3, 4 * leaf - 1, 37 * leaf + 5, 20011};
}

TEST(ReadDigits, AgreesWithGmpInEveryRadix) {
  std::mt19937 gen(11);
  for (const Radix& r : kRadices) {
    for (int n : lengths_for(r)) {
      // Random digits; a third of them leading zeros; all the radix's top
      // digit, so that every combining step carries.
      for (int k = 0; k < 3; ++k) {
        std::string text;
        for (int i = 0; i < n; ++i) text += r.alphabet[gen() % static_cast<unsigned>(r.base)];
        if (k == 1) text.replace(0, std::min(n, 1 + n / 3), std::string(std::min(n, 1 + n / 3), '0'));
        if (k == 2) text.assign(static_cast<size_t>(n), r.alphabet[r.base - 1]);
        const std::string with_end = text + "+1";
        ZOwner z;
        const char* end = zread_digits(with_end.c_str(), r.bits, false, z.out());
        EXPECT_EQ(end, with_end.c_str() + n) << r.base << " " << n;
        zcheck(z);
        Mpz want;
        mpz_set_str(want, text.c_str(), r.base);
        ASSERT_TRUE(same(z, want)) << r.base << " " << n << " " << k;
        // The lenient reading agrees where every digit is in the radix, and
        // in decimal with points strewn among the digits.
        zread_digits(with_end.c_str(), r.bits, true, z.out());
        ASSERT_TRUE(same(z, want)) << "lenient " << r.base << " " << n;
        if (r.bits == 0) {
          std::string dotted;
          for (int i = 0; i < n; ++i) dotted += (i % 7 == 3 ? "." : "") + text.substr(static_cast<size_t>(i), 1);
          end = zread_digits(dotted.c_str(), 0, true, z.out());
          EXPECT_EQ(end, dotted.c_str() + dotted.size()) << n;
          ASSERT_TRUE(same(z, want)) << "points " << n;
        }
      }
    }
  }
}

// atoz passes over points and takes decimal digits and hexadecimal letters
// above the radix at their face value: sum of d_i * radix^(n - 1 - i).
TEST(ReadDigits, LenientDigitsAboveTheRadix) {
  std::mt19937 gen(12);
  const char* alphabet = "0123456789abcdefABCDEF.";
  for (const Radix& r : kRadices) {
    if (r.bits == 0) continue;
    for (int n : lengths_for(r)) {
      if (n > 5000) continue;
      std::string text;
      Mpz want(0L);
      for (int i = 0; i < n; ++i) {
        const char c = alphabet[gen() % 23];
        text += c;
        if (c == '.') continue;
        const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        mpz_mul_ui(want, want, static_cast<unsigned long>(r.base));
        mpz_add_ui(want, want, static_cast<unsigned long>(d));
      }
      ZOwner z;
      const char* end = zread_digits(text.c_str(), r.bits, true, z.out());
      EXPECT_EQ(end, text.c_str() + n);
      ASSERT_TRUE(same(z, want)) << r.base << " " << n;
    }
  }
}

TEST(ReadDigits, StopsAtTheFirstNonDigit) {
  struct Case {
    const char* text;
    int bits;
    bool lenient;
    const char* value;
    int length;
  } cases[] = {
      {"", 0, false, "0", 0},          {"x", 4, false, "0", 0},      {"129", 3, false, "10", 2},
      {"129", 3, true, "89", 3},       {"1.5", 0, false, "1", 1},    {"1.5", 0, true, "15", 3},
      {"1012", 1, false, "5", 3},      {"ff.g", 4, true, "255", 3},  {"1a", 0, true, "1", 1},
      {"00012", 0, false, "12", 5},
  };
  for (const auto& c : cases) {
    ZOwner z;
    const char* end = zread_digits(c.text, c.bits, c.lenient, z.out());
    EXPECT_EQ(end - c.text, c.length) << c.text;
    EXPECT_TRUE(same(z, c.value)) << c.text;
  }
}

}  // namespace
}  // namespace qx
