// BigInt storage: constants, conversions, bit queries, in-place shifts.
#include <gtest/gtest.h>

#include <vector>

#include "binding/escape.h"
#include "integer/integer.h"
#include "testing/bigint.h"

namespace qx {
namespace {

using testing::digits_of;
using testing::make;

TEST(Storage, ItozSharesZeroAndUnits) {
  struct Case {
    std::int32_t in;
    const Digit* shared;
    std::int32_t sign;
  } cases[] = {{0, digits_zero, 0}, {1, digits_one, 0}, {-1, digits_one, 1}};
  for (const auto& c : cases) {
    BigInt z;
    itoz(c.in, &z);
    EXPECT_EQ(z.digits, c.shared) << c.in;
    EXPECT_EQ(z.sign, c.sign) << c.in;
    EXPECT_EQ(z.len, 1);
  }
}

TEST(Storage, ItozLengths) {
  struct Case {
    std::int32_t in;
    std::vector<Digit> digits;
    std::int32_t sign;
  } cases[] = {
      {65535, {0xFFFF}, 0},
      {65536, {0, 1}, 0},
      {-2147483647 - 1, {0, 0x8000}, 1},
      {2147483647, {0xFFFF, 0x7FFF}, 0},
  };
  for (const auto& c : cases) {
    ZOwner z;
    itoz(c.in, z.out());
    EXPECT_EQ(digits_of(z), c.digits) << c.in;
    EXPECT_EQ(z->sign, c.sign) << c.in;
    zcheck(z);
  }
}

TEST(Storage, ZtoiSaturates) {
  ZOwner two31(make({0, 0x8000}));
  ZOwner neg31(make({0, 0x8000}, 1));
  ZOwner three(make({1, 2, 3}, 1));
  ZOwner fits(make({0xFFFF, 0x7FFF}, 1));
  EXPECT_EQ(ztoi(two31), 2147483647);
  EXPECT_EQ(ztoi(neg31), -2147483647);
  EXPECT_EQ(ztoi(three), -2147483647);
  EXPECT_EQ(ztoi(fits), -2147483647);
  EXPECT_EQ(ztoi(zconst_ten), 10);
}

TEST(Storage, ZtestIgnoresSignOfZeroDigits) {
  ZOwner z(make({0, 0, 0}, 1));
  EXPECT_EQ(ztest(z), 0);
  ZOwner n(make({5}, 1));
  EXPECT_EQ(ztest(n), -1);
  EXPECT_EQ(ztest(zconst_one), 1);
}

TEST(Storage, BitIndexes) {
  ZOwner big(make({0, 1}));
  EXPECT_EQ(zlowbit(zconst_zero), 0);
  EXPECT_EQ(zlowbit(big), 16);
  EXPECT_EQ(zhighbit(zconst_one), 0);
  EXPECT_EQ(zhighbit(big), 16);
  EXPECT_EQ(zhighbit(zconst_zero), 16);
  EXPECT_EQ(zlowbit(zconst_ten), 1);
  EXPECT_EQ(zhighbit(zconst_ten), 3);
}

TEST(Storage, Bitvalue) {
  ZOwner a, b, c;
  zbitvalue(-5, a.out());
  zbitvalue(16, b.out());
  zbitvalue(0, c.out());
  EXPECT_EQ(digits_of(a), std::vector<Digit>{1});
  EXPECT_EQ(digits_of(b), (std::vector<Digit>{0, 1}));
  EXPECT_FALSE(zis_static(c->digits));  // 1 from zbitvalue is never shared
}

TEST(Storage, OneBitAndAllBits) {
  struct Case {
    std::vector<Digit> d;
    int sign;
    int onebit, allbits;
  } cases[] = {
      {{1}, 0, 1, 1},          {{4}, 1, 0, 0},          {{6}, 0, 0, 0},
      {{0xFFFF}, 0, 0, 1},     {{0xFFFF, 1}, 0, 0, 1},  {{0, 1}, 0, 1, 0},
      {{0}, 0, 0, 0},          {{3}, 0, 0, 1},          {{0xFFFF, 0xFFFF}, 0, 0, 1},
      {{0, 0, 0, 0, 0, 0, 0x80}, 0, 1, 0},
      {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFE, 0x1}, 0, 0, 0},
      {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x7}, 0, 0, 1},
  };
  for (const auto& c : cases) {
    ZOwner z(make(c.d, c.sign));
    EXPECT_EQ(zisonebit(z), c.onebit) << ::testing::PrintToString(c.d);
    EXPECT_EQ(zisallbits(z), c.allbits) << ::testing::PrintToString(c.d);
  }
}

TEST(Storage, ShiftRightPastEverything) {
  BigInt z = make({1, 2, 3});
  zshiftr(&z, 16 * 3);
  EXPECT_EQ(digits_of(z), (std::vector<Digit>{0, 0, 0}));
  zfree(z);
}

TEST(Storage, ShiftsMoveBitsAcrossDigits) {
  BigInt z = make({0x8001, 0x0001, 0, 0});
  zshiftl(&z, 17);  // 0x18001 << 17 = 0x300020000
  EXPECT_EQ(digits_of(z), (std::vector<Digit>{0, 0x0002, 0x0003, 0}));
  zshiftr(&z, 17);
  EXPECT_EQ(digits_of(z), (std::vector<Digit>{0x8001, 0x0001, 0, 0}));
  ztrim(&z);
  EXPECT_EQ(z.len, 2);
  zfree(z);
}

TEST(Storage, CopySharesUnits) {
  BigInt minus_one{digits_one, 1, 1};
  BigInt c;
  zcopy(minus_one, &c);
  EXPECT_EQ(c.digits, digits_one);
  EXPECT_EQ(c.sign, 1);
  zfree(c);  // nothing to release
  ZOwner big(make({7, 9}, 1));
  ZOwner copy;
  zcopy(big, copy.out());
  EXPECT_NE(copy->digits, big->digits);
  EXPECT_EQ(digits_of(copy), digits_of(big));
  EXPECT_EQ(copy->sign, 1);
}

TEST(Storage, Iigcd) {
  struct Case {
    std::int32_t a, b, g;
  } cases[] = {{0, 7, 7}, {-12, 0, 12}, {0, 0, 0}, {-12, 18, 6}, {17, 5, 1}};
  for (const auto& c : cases) EXPECT_EQ(iigcd(c.a, c.b), c.g) << c.a << " " << c.b;
}

TEST(Storage, ZallocRefusesImpossibleSizes) {
  EXPECT_THROW(zalloc(-1), ArithError);
  EXPECT_THROW(zalloc(std::int64_t{1} << 40), ArithError);
}

}  // namespace
}  // namespace qx
