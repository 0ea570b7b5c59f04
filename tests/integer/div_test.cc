// BigInt division: sign rules, shared results, the quotient estimate and
// add-back of the long division, and the shortcuts of zmod.
#include <gtest/gtest.h>

#include <vector>

#include "binding/escape.h"
#include "testing/bigint.h"

namespace qx {
namespace {

using testing::error_of;
using testing::same;
using testing::to_big;

TEST(Div, QuotientAndRemainder) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    const char* q;
    const char* r;
  } cases[] = {
      {"negative divisor", "7", "-2", "-3", "1"},
      {"negative dividend", "-7", "2", "-3", "1"},
      {"small negative dividend keeps its sign", "-1", "2", "0", "-1"},
      {"exact negative", "-6", "3", "-2", "0"},
      {"divisor -1 takes the long division", "-0x123456789", "-1", "0x123456789", "0"},
      {"one-digit divisor", "0x123456789abcdef0123", "0x1234", "0x10004c016906b2d0", "0xee3"},
      {"quotient with zero digits", "0x100000000000000000000", "0x10001",
       "0xffff0000ffff0000", "0x10000"},
  };
  for (const auto& c : cases) {
    ZOwner a(to_big(c.a)), b(to_big(c.b)), q, r;
    zdiv(a, b, q.out(), r.out());
    EXPECT_TRUE(same(q, c.q)) << c.name;
    EXPECT_TRUE(same(r, c.r)) << c.name;
    zquo(a, b, q.out());
    EXPECT_TRUE(same(q, c.q)) << c.name;
  }
}

// The digit patterns of the quotient estimate, written at the digit width
// (T the top bit of a digit, M the largest digit, base B).
TEST(Div, QuotientEstimateAtTheDigitWidth) {
  constexpr Digit T = kDigitTopBit;
  constexpr Digit M = Digit(kDigitMask);
  struct Case {
    const char* name;
    std::vector<Digit> a, b, q, r;
  } cases[] = {
      // The top remainder digit equals the divisor's: the estimate is B - 1
      // and must be exact.
      {"estimate B - 1", {0, 0, T}, {1, T}, {M}, {1, T - 1}},
      // The estimate is one too large and needs the add-back.
      {"add-back", {0, 0, T, T - 1}, {1, 0, T}, {M - 1}, {2, M, T - 1}},
  };
  for (const auto& c : cases) {
    ZOwner a(testing::make(c.a)), b(testing::make(c.b)), q, r;
    zdiv(a, b, q.out(), r.out());
    EXPECT_EQ(testing::digits_of(q), c.q) << c.name;
    EXPECT_EQ(testing::digits_of(r), c.r) << c.name;
  }
}

TEST(Div, SharedResults) {
  ZOwner x(to_big("0x123456789")), five(to_big("5")), seven(to_big("7")), q, r;
  zdiv(x, zconst_one, q.out(), r.out());
  EXPECT_TRUE(same(q, "0x123456789"));
  EXPECT_NE(q->digits, x->digits);
  EXPECT_EQ(r->digits, digits_zero);
  zdiv(zconst_zero, x, q.out(), r.out());
  EXPECT_EQ(q->digits, digits_zero);
  EXPECT_EQ(r->digits, digits_zero);
  zquo(five, seven, q.out());
  EXPECT_EQ(q->digits, digits_zero);
  zmod(five, zconst_one, r.out());
  EXPECT_EQ(r->digits, digits_zero);
}

TEST(Div, Errors) {
  ZOwner x(to_big("12")), minus3(to_big("-3")), q, r;
  EXPECT_EQ(error_of([&] { zdiv(x, zconst_zero, q.out(), r.out()); }), "Division by zero");
  EXPECT_EQ(error_of([&] { zquo(x, zconst_zero, q.out()); }), "Division by zero");
  EXPECT_EQ(error_of([&] { zmod(x, zconst_zero, r.out()); }), "Division by zero");
  EXPECT_EQ(error_of([&] { zmod(x, minus3, r.out()); }), "Non-positive modulus");
  EXPECT_EQ(error_of([&] { zdivi(x, 0, q.out()); }), "Division by zero");
  EXPECT_EQ(error_of([&] { zmodi(x, 0); }), "Division by zero");
  EXPECT_EQ(error_of([&] { zmodi(x, -5); }), "Non-positive modulus");
}

TEST(Div, Mod) {
  struct Case {
    const char* name;
    const char* z;
    const char* m;
    const char* want;
  } cases[] = {
      {"negative", "-7", "3", "2"},
      {"negative exact", "-6", "3", "0"},
      {"modulus 1", "5", "1", "0"},
      {"modulus 2 of a negative", "-5", "2", "1"},
      {"power of two, negative", "-70000", "65536", "61072"},
      {"power of two inside a digit", "0x123456789", "0x400", "0x389"},
      {"power of two, masked to zero", "0x1230000", "0x10000", "0"},
      {"fold", "0x10000000005", "0xffffffff", "0x105"},
      {"fold of the modulus itself", "0xffffffff", "0xffffffff", "0"},
      {"fold of a multiple", "0x1fffffffe", "0xffffffff", "0"},
      {"fold below the modulus", "0x1fffe", "0x1ffff", "0x1fffe"},
      {"fold, negative", "-0x10000000005", "0xffffffff", "0xfffffefa"},
      {"below the modulus, negative", "-5", "0x123456789", "0x123456784"},
      {"between m and 2m", "0x1c0000000", "0x100000001", "0xbfffffff"},
  };
  for (const auto& c : cases) {
    ZOwner z(to_big(c.z)), m(to_big(c.m)), r;
    zmod(z, m, r.out());
    EXPECT_TRUE(same(r, c.want)) << c.name;
  }
}

TEST(Div, MachineIntegers) {
  ZOwner x(to_big("0x123456789abcdef")), r;
  zmuli(x, -2147483647 - 1, r.out());
  EXPECT_TRUE(same(r, "-0x91a2b3c4d5e6f780000000"));
  zmuli(x, 65536, r.out());
  EXPECT_EQ(r->len, x->len + 1);
  zmuli(x, 0, r.out());
  EXPECT_EQ(r->digits, digits_zero);

  struct Case {
    const char* z;
    std::int32_t n;
    const char* q;
    std::int32_t rem;
  } cases[] = {
      {"-5", 7, "0", 5},
      {"-7", 2, "-3", 1},
      {"7", -2, "-3", 1},
      {"0x123456789abcdef", 65536 * 3, "0x6117228339", 0xcdef},
      {"-0x123456789abcdef", -2147483647 - 1, "0x2468acf", 0x9abcdef},
  };
  for (const auto& c : cases) {
    ZOwner z(to_big(c.z)), q;
    EXPECT_EQ(zdivi(z, c.n, q.out()), c.rem) << c.z << " / " << c.n;
    EXPECT_TRUE(same(q, c.q)) << c.z << " / " << c.n;
  }
  ZOwner m6(to_big("-6")), m7(to_big("-7")), big(to_big("-0x123456789abcdef"));
  EXPECT_EQ(zmodi(m6, 3), 0);
  EXPECT_EQ(zmodi(m7, 3), 2);
  EXPECT_EQ(zmodi(big, 196608), 196608 - 0xcdef);
  EXPECT_EQ(zmodi(zconst_one, 10), 1);
}

}  // namespace
}  // namespace qx
