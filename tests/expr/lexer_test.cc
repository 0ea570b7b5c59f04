// Integer literals: the integer-literal test and strtoz, with GMP as the
// oracle for long digit strings in every base.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "expr/expr.h"
#include "testing/bigint.h"

namespace qx {
namespace {

using testing::Mpz;
using testing::to_mpz;

// Checks how text is recognised as an integer and turned into a big number. Small tables fix the
// verdict, the value and the number of characters consumed, then random digit strings are compared
// with GMP's reading of the same digits. Numbers from strtoz go through zcheck before to_mpz
// converts them for the comparison.
TEST(LexerTest, IsIntLiteral) {
  // Trailing letters do not matter, as in "12abc", but a decimal point or an exponent does, as in
  // "1e3".
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"12", true},    {"  -7", true},  {"0x1F", true}, {"0b101", true}, {"017", true},
      {"12abc", true}, {"+3", true},    {"1.5", false}, {"1e3", false},  {"2E9", false},
      {".5", false},   {"abc", false},  {"", false},    {"- 5", false},  {"--5", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_int_literal(c.text), c.expected) << c.text;
}

TEST(LexerTest, StrtozSmallCases) {
  // Parsing stops at the first character that is no digit of the base: "08" consumes only the 0,
  // and "0b102" gives 2 after four characters. Blanks after a sign count as consumed, so "- \t12"
  // takes five.
  const struct {
    const char* text;
    long value;
    int consumed;
  } cases[] = {
      {"0", 0, 1},      {"0x", 0, 2},     {"08", 0, 1},    {"0b102", 2, 4}, {"0x1F", 31, 4},
      {"017", 15, 3},   {"-0", 0, 2},     {"- \t12", -12, 5}, {"+7)", 7, 2}, {"0XfF", 255, 4},
      {"0o17", 15, 4},  {"-0O7", -7, 4},  {"0o8", 0, 2},
      {"0B11", 3, 4},   {"123456789", 123456789, 9}, {"1234567890", 1234567890, 10},
  };
  for (const auto& c : cases) {
    ZOwner z;
    const char* end = nullptr;
    strtoz(c.text, z.out(), &end);
    zcheck(z.get());
    Mpz got, want(c.value);
    to_mpz(z.get(), got);
    EXPECT_EQ(mpz_cmp(got, want), 0) << c.text;
    EXPECT_EQ(end - c.text, c.consumed) << c.text;
    // GMP has no negative zero, so the sign of "-0" is checked on the number itself.
    if (c.value == 0) {
      EXPECT_EQ(z->sign, 0) << c.text;
    }
  }
}

// Lengths around the word-sized chunks (9 decimal, 7 hexadecimal, 10 octal
// and 30 binary digits at a time), and long ones.
TEST(LexerTest, StrtozAgreesWithGmp) {
  std::mt19937 rng(20240611);
  const struct {
    const char* prefix;
    int base;
  } bases[] = {{"", 10}, {"0x", 16}, {"0", 8}, {"0b", 2}};
  const char* digits = "0123456789abcdef";
  for (const auto& b : bases) {
    for (int length : {1, 6, 7, 8, 9, 10, 11, 18, 29, 30, 31, 61, 200, 2000}) {
      for (int negative = 0; negative < 2; ++negative) {
        // The first digit is never 0, which keeps the value at its full length and stops a decimal
        // body from being read as octal.
        std::string body(1, digits[1 + rng() % (b.base - 1)]);
        while (static_cast<int>(body.size()) < length) body += digits[rng() % b.base];
        std::string text = std::string(negative ? "-" : "") + b.prefix + body;
        ZOwner z;
        const char* end = nullptr;
        strtoz(text.c_str(), z.out(), &end);
        zcheck(z.get());
        Mpz got, want;
        to_mpz(z.get(), got);
        mpz_set_str(want, body.c_str(), b.base);
        if (negative) mpz_neg(want, want);
        EXPECT_EQ(mpz_cmp(got, want), 0) << text;
        EXPECT_EQ(*end, '\0') << text;
      }
    }
  }
}

}  // namespace
}  // namespace qx
