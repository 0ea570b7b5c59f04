// Rational printers: fixed point with its per-thread power cache,
// exponential form, fractions, integer parts and radix forms.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "rational/print_helpers.h"
#include "rational/rational.h"
#include "testing/rational.h"

namespace qx {
namespace {

using namespace print_test;
using testing::text_of;

// Checks printer output against literal tables and against digits worked out with GMP. Each test
// builds a rational, runs a printer inside a lambda handed to printed, and compares the captured
// text exactly, so padding, signs and prefixes all count. Fixed point truncates while the
// exponential form rounds, so expected digits cannot be carried from one table to the other.
class RationalPrint : public BufferTest {};

// The printers differ in the zero before the point: 2/3 at 3 places is .666 or 0.666. At 0 places
// there is no point and both give the bare integer part. The minus sign stays even when all
// printed digits are zero, as in -.00 for -1/1000 at 2 places.
TEST_F(RationalPrint, FixedPoint) {
  struct Case {
    const char* num;
    const char* den;
    int width;
    int places;
    const char* plain;  // qprintff
    const char* zero;   // qprintff0
  } cases[] = {
      {"1", "3", 0, 5, ".33333", "0.33333"},
      {"1", "3", 0, 0, "0", "0"},
      {"2", "3", 0, 3, ".666", "0.666"},  // truncated
      {"-1", "1000", 0, 2, "-.00", "-0.00"},
      {"-1", "1000", 8, 2, "    -.00", "   -0.00"},
      {"-1", "3", 0, 0, "-0", "-0"},
      {"7", "1", 0, 2, "7.00", "7.00"},
      {"-7", "2", 0, 1, "-3.5", "-3.5"},
      {"-7", "2", 0, 0, "-3", "-3"},
      {"0", "1", 0, 3, ".000", "0.000"},
      {"22", "7", 10, 4, "    3.1428", "    3.1428"},
      {"123456789", "1", 0, 0, "123456789", "123456789"},
      {"1", "7", 0, 40, ".1428571428571428571428571428571428571428",
       "0.1428571428571428571428571428571428571428"},
      {"5", "2", 0, -2, "2", "2"},  // negative places count as 0
  };
  for (const auto& c : cases) {
    TestQ q(c.num, c.den);
    EXPECT_EQ(printed([&] { qprintff(q, c.width, c.places); }), c.plain) << c.num << "/" << c.den;
    EXPECT_EQ(printed([&] { qprintff0(q, c.width, c.places); }), c.zero) << c.num << "/" << c.den;
  }
}

TEST_F(RationalPrint, FixedPointPowerCacheFollowsPlaces) {
  // Each thread keeps 10^places of its last print; switching places, going
  // back, and starting on a fresh thread at 0 places all print right. The
  // value, 10^40 + 22/7, is too long for the printing in machine words.
  TestQ q("70000000000000000000000000000000000000022", "7");
  // The value is 10^40 + 3 + 1/7, so the integer part ends in 3 and the decimals repeat 142857.
  const std::string whole = "1" + std::string(39, '0') + "3";
  const std::string want[] = {whole, whole + ".142857", whole + ".14", whole + ".142857", whole,
                              whole + ".14285714285714285714"};
  // The order matters: the count of places grows, shrinks, returns to an earlier value, drops to 0
  // and then jumps, so a power left over from the previous print would show up as wrong digits.
  const int places[] = {0, 6, 2, 6, 0, 20};
  auto run = [&] {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(printed([&] { qprintff0(q, 0, places[i]); }), want[i]) << i;
  };
  run();
  // The lambda holds q, want and places by reference, so the thread must be joined before they go
  // out of scope.
  std::thread fresh(run);
  fresh.join();
}

// The fixed-point printers in machine words (numerators of 128 bits,
// denominators of 64, up to kRealTextPlaces places) against the digits of
// q 10^places truncated, from GMP, in both layouts and with widths.
TEST_F(RationalPrint, FixedPointFromWordsMatchesGmp) {
  testing::RandomRationals gen(20261227);
  testing::Mpq m;
  const int widths[] = {0, 7, 45, -5};
  for (int k = 0; k < 3000 / testing::kScale; ++k) {
    gen.next_edge(m.v);
    // Every seventh round uses kRealTextPlaces or one less, the top of the range; the others use 0
    // to 41 places.
    const int places = k % 7 == 0 ? kRealTextPlaces - gen.pick(2) : gen.pick(42);
    const int width = widths[gen.pick(4)];
    testing::Mpz t, ten;
    mpz_ui_pow_ui(ten.v, 10, static_cast<unsigned long>(places));
    mpz_mul(t.v, mpq_numref(m.v), ten.v);
    mpz_tdiv_q(t.v, t.v, mpq_denref(m.v));
    // The sign is dropped here and taken from the rational instead, because a small negative value
    // truncates to 0 and would lose it: -1/1000 at 2 places must give -0, not 0.
    mpz_abs(t.v, t.v);
    const std::string digits = (mpq_sgn(m.v) < 0 ? "-" : "") + t.str();
    const std::string zero = fixed_text(digits, places, width);
    // Without the leading zero: ".5" for "0.5", "-.5" for "-0.5".
    std::string plain = fixed_text(digits, places, 0);
    const std::size_t point = plain.find("0.");
    // The zero goes only when it is the whole integer part. In 10.5 the text "0." is also found at
    // index 1, but the first character is not a minus sign, so it stays.
    if (places > 0 && (point == 0 || (point == 1 && plain[0] == '-'))) plain.erase(point, 1);
    // Padding comes after the erase, so the dropped zero does not cost a column. The cast keeps
    // the comparison signed: against an unsigned size, width -5 would become huge and ask for
    // padding.
    if (static_cast<int>(plain.size()) < width) plain = std::string(width - plain.size(), ' ') + plain;
    QRef q(testing::from_mpq(m.v));
    ASSERT_EQ(printed([&] { qprintff0(q, width, places); }), zero) << testing::str(q) << " at " << places;
    ASSERT_EQ(printed([&] { qprintff(q, width, places); }), plain) << testing::str(q) << " at " << places;
  }
}

// Ties go to the even digit, and a carry out of the top digit raises the exponent, as 9.9996 at 3
// places becomes 1.000e1. An exponent of 0 is left out, and zero prints as 0.0 whatever the
// places.
TEST_F(RationalPrint, Exponential) {
  struct Case {
    const char* num;
    const char* den;
    int places;
    const char* want;
  } cases[] = {
      {"12345", "1", 3, "1.234e4"},  // 1234.5 goes to the even 1234
      {"12355", "1", 3, "1.236e4"},
      {"-5", "1", 3, "-5.000"},
      {"1", "800", 3, "1.250e-3"},
      {"0", "1", 3, "0.0"},
      {"0", "1", 0, "0.0"},
      {"1", "1", 0, "1"},
      {"99999", "1", 2, "1.00e5"},
      {"99996", "10000", 3, "1.000e1"},  // 9.9996 rounds up to 10
      {"-99996", "10000", 3, "-1.000e1"},
      {"-12345", "100000000", 3, "-1.234e-4"},
      {"12355", "100000000", 3, "1.236e-4"},
      {"1", "3", 4, "3.3333e-1"},
      {"2", "3", 2, "6.67e-1"},
      {"10", "1", 2, "1.00e1"},
      {"1", "10", 1, "1.0e-1"},
      {"1", "9", 0, "1e-1"},
      {"7", "2", -1, "4"},  // negative places count as 0; 3.5 goes to 4
  };
  for (const auto& c : cases) {
    TestQ q(c.num, c.den);
    EXPECT_EQ(printed([&] { qprintfe(q, 0, c.places); }), c.want) << c.num << "/" << c.den;
  }
  TestQ q("12345");
  EXPECT_EQ(printed([&] { qprintfe(q, 20, 3); }), "1.234e4") << "width is ignored";
  // A long mantissa: 2^200 (61 digits) to 30 places, rounded by GMP.
  mpz_t m, scale, rem;
  mpz_inits(m, scale, rem, nullptr);
  mpz_ui_pow_ui(m, 2, 200);
  // The text must be taken now, since the division below overwrites m with its quotient.
  TestQ big(text_of(m));
  mpz_ui_pow_ui(scale, 10, 30);
  mpz_tdiv_qr(m, rem, m, scale);
  // Comparing twice the remainder with the divisor tells whether the dropped part exceeds one half
  // without leaving integers.
  mpz_mul_2exp(rem, rem, 1);
  if (mpz_cmp(rem, scale) > 0) mpz_add_ui(m, m, 1);  // never a tie: 5 does not divide 2^200
  const std::string digits = text_of(m);
  // One digit before the point and 30 after it. A round-up that carried into a 32nd digit would
  // make the fixed e60 below wrong.
  ASSERT_EQ(digits.size(), 31u);
  EXPECT_EQ(printed([&] { qprintfe(big, 0, 30); }), digits.substr(0, 1) + "." + digits.substr(1) + "e60");
  mpz_clears(m, scale, rem, nullptr);
}

// In qprintfr the width applies to numerator and denominator separately, so -3/4 at width 4 is "
// -3/   4"; a nonzero always flag keeps the denominator 1. qprintfd truncates toward zero and
// prints -1/2 as plain 0, without the sign that qprintff keeps.
TEST_F(RationalPrint, FractionAndIntegerPart) {
  struct Case {
    const char* num;
    const char* den;
    int width;
    int always;
    const char* fraction;  // qprintfr
    const char* integer;   // qprintfd
  } cases[] = {
      {"3", "4", 0, 0, "3/4", "0"},
      {"-3", "4", 0, 0, "-3/4", "0"},
      {"-3", "4", 4, 0, "  -3/   4", "   0"},
      {"5", "1", 0, 0, "5", "5"},
      {"5", "1", 0, 1, "5/1", "5"},
      {"-7", "2", 0, 0, "-7/2", "-3"},
      {"-1", "2", 0, 0, "-1/2", "0"},
      {"100000000000000000001", "3", 0, 0, "100000000000000000001/3", "33333333333333333333"},
  };
  for (const auto& c : cases) {
    TestQ q(c.num, c.den);
    EXPECT_EQ(printed([&] { qprintfr(q, c.width, c.always); }), c.fraction) << c.num << "/" << c.den;
    EXPECT_EQ(printed([&] { qprintfd(q, c.width); }), c.integer) << c.num << "/" << c.den;
  }
}

// A part that is a single digit below the radix has no prefix, hence 9/0xa but 011/012. In hex and
// octal the width pads the numerator alone, on the right when negative; the binary form ignores
// it.
TEST_F(RationalPrint, RadixRationals) {
  struct Case {
    const char* num;
    const char* den;
    int width;
    const char* hex;
    const char* bin;
    const char* oct;
  } cases[] = {
      {"10", "1", 0, "0xa", "0b1010", "012"},
      {"1", "10", 0, "1/0xa", "1/0b1010", "1/012"},
      {"9", "10", 0, "9/0xa", "0b1001/0b1010", "011/012"},
      {"255", "16", 0, "0xff/0x10", "0b11111111/0b10000", "0377/020"},
      {"-1", "2", 0, "-1/2", "-1/0b10", "-1/2"},
      {"255", "16", 6, "  0xff/0x10", "0b11111111/0b10000", "  0377/020"},
      {"255", "16", -6, "0xff  /0x10", "0b11111111/0b10000", "0377  /020"},
  };
  for (const auto& c : cases) {
    TestQ q(c.num, c.den);
    EXPECT_EQ(printed([&] { qprintfx(q, c.width); }), c.hex) << c.num << "/" << c.den;
    EXPECT_EQ(printed([&] { qprintfb(q, c.width); }), c.bin) << c.num << "/" << c.den;
    EXPECT_EQ(printed([&] { qprintfo(q, c.width); }), c.oct) << c.num << "/" << c.den;
  }
}

}  // namespace
}  // namespace qx
