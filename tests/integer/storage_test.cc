// BigInt storage: constants, conversions, bit queries, in-place shifts.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/escape.h"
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

// Digit patterns are written from the width constants: kTop is the top bit
// of a digit, kAll a digit of all ones.
constexpr Digit kTop = kDigitTopBit;
constexpr Digit kAll = Digit(kDigitMask);

// Digits needed for a magnitude of m (at least one).
int digits_for(std::uint32_t m) {
  int bits = 0;
  for (; m != 0; m >>= 1) ++bits;
  return bits <= kDigitBits ? 1 : (bits + kDigitBits - 1) / kDigitBits;
}

TEST(Storage, ItozLengths) {
  struct Case {
    std::int32_t in;
    std::uint32_t mag;
    std::int32_t sign;
  } cases[] = {
      {65535, 65535, 0},
      {65536, 65536, 0},
      {-2147483647 - 1, 2147483648u, 1},
      {2147483647, 2147483647, 0},
  };
  for (const auto& c : cases) {
    ZOwner z;
    itoz(c.in, z.out());
    EXPECT_TRUE(testing::same(BigInt{z->digits, z->len, 0}, std::to_string(c.mag).c_str())) << c.in;
    EXPECT_EQ(z->sign, c.sign) << c.in;
    EXPECT_EQ(z->len, digits_for(c.mag)) << c.in;
    zcheck(z);
  }
}

TEST(Storage, ZtoiSaturates) {
  ZOwner two31, neg31, fits;
  zbitvalue(31, two31.out());
  zbitvalue(31, neg31.out());
  neg31.assign(BigInt{neg31.release().digits, kInt32Digits, 1});
  ZOwner three(make({1, 2, 3}, 1));
  itoz(-2147483647, fits.out());
  EXPECT_EQ(ztoi(two31), 2147483647);
  EXPECT_EQ(ztoi(neg31), -2147483647);
  EXPECT_EQ(ztoi(three), -2147483647);
  EXPECT_EQ(ztoi(fits), -2147483647);
  EXPECT_EQ(ztoi(zconst_ten), 10);
  // A digit with its top bit set is a magnitude of 2^31 or more whenever
  // the digit reaches bit 31.
  ZOwner top(make({kTop}));
  EXPECT_EQ(ztoi(top), kDigitBits >= 32 ? 2147483647 : static_cast<std::int32_t>(kTop));
  EXPECT_EQ(zfits_int31(top), kDigitBits < 32);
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
  EXPECT_EQ(zlowbit(big), kDigitBits);
  EXPECT_EQ(zhighbit(zconst_one), 0);
  EXPECT_EQ(zhighbit(big), kDigitBits);
  EXPECT_EQ(zhighbit(zconst_zero), kDigitBits);
  EXPECT_EQ(zlowbit(zconst_ten), 1);
  EXPECT_EQ(zhighbit(zconst_ten), 3);
  ZOwner top(make({kTop}));
  EXPECT_EQ(zhighbit(top), kDigitBits - 1);
  EXPECT_EQ(zlowbit(top), kDigitBits - 1);
}

TEST(Storage, Bitvalue) {
  ZOwner a, b, c, d;
  zbitvalue(-5, a.out());
  zbitvalue(kDigitBits, b.out());
  zbitvalue(0, c.out());
  zbitvalue(kDigitBits - 1, d.out());
  EXPECT_EQ(digits_of(a), std::vector<Digit>{1});
  EXPECT_EQ(digits_of(b), (std::vector<Digit>{0, 1}));
  EXPECT_EQ(digits_of(d), std::vector<Digit>{kTop});
  EXPECT_FALSE(zis_static(c->digits));  // 1 from zbitvalue is never shared
}

TEST(Storage, OneBitAndAllBits) {
  struct Case {
    std::vector<Digit> d;
    int sign;
    int onebit, allbits;
  } cases[] = {
      {{1}, 0, 1, 1},          {{4}, 1, 0, 0},          {{6}, 0, 0, 0},
      {{kAll}, 0, 0, 1},       {{kAll, 1}, 0, 0, 1},    {{0, 1}, 0, 1, 0},
      {{0}, 0, 0, 0},          {{3}, 0, 0, 1},          {{kAll, kAll}, 0, 0, 1},
      {{kTop}, 0, 1, 0},       {{kAll, kTop}, 0, 0, 0}, {{0, kAll}, 0, 0, 0},
      {{0, 0, 0, 0, 0, 0, 0x80}, 0, 1, 0},
      {{kAll, kAll, kAll, kAll, kAll, kAll - 1, 0x1}, 0, 0, 0},
      {{kAll, kAll, kAll, kAll, kAll, kAll, 0x7}, 0, 0, 1},
  };
  for (const auto& c : cases) {
    ZOwner z(make(c.d, c.sign));
    EXPECT_EQ(zisonebit(z), c.onebit) << ::testing::PrintToString(c.d);
    EXPECT_EQ(zisallbits(z), c.allbits) << ::testing::PrintToString(c.d);
  }
}

TEST(Storage, ShiftRightPastEverything) {
  BigInt z = make({1, 2, 3});
  zshiftr(&z, kDigitBits * 3);
  EXPECT_EQ(digits_of(z), (std::vector<Digit>{0, 0, 0}));
  zfree(z);
}

TEST(Storage, ShiftsMoveBitsAcrossDigits) {
  // (kTop + 1) + base, shifted by a digit and a bit: the top bit of the low
  // digit moves two digits up.
  BigInt z = make({kTop + 1, 1, 0, 0});
  zshiftl(&z, kDigitBits + 1);
  EXPECT_EQ(digits_of(z), (std::vector<Digit>{0, 2, 3, 0}));
  zshiftr(&z, kDigitBits + 1);
  EXPECT_EQ(digits_of(z), (std::vector<Digit>{kTop + 1, 1, 0, 0}));
  ztrim(&z);
  EXPECT_EQ(z.len, 2);
  zfree(z);
}

TEST(Storage, ViewOfMachineWord) {
  for (std::uint32_t m : {0u, 1u, 65535u, 65536u, 2147483648u, 4294967295u}) {
    Digit d[kInt32Digits];
    const BigInt z = zview_u32(m, d);
    zcheck(z);
    EXPECT_TRUE(testing::same(z, std::to_string(m).c_str())) << m;
  }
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
  // A value of 2^31 bits can never be made, at any digit width.
  EXPECT_THROW(zalloc((std::int64_t{1} << 31) / kDigitBits), ArithError);
}

// Short arrays are cells of the thread's own list: a freed one is the next
// one handed out, a longer array is not a cell, and every cell holds the
// digits it was asked for.
TEST(Storage, ShortArraysAreReusedCells) {
  Digit* a = zalloc(kCellArrayDigits - 1);
  for (int i = 0; i < kCellArrayDigits; ++i) a[i] = static_cast<Digit>(i + 1);
  Digit* b = zalloc(0);
  b[0] = 7;
  EXPECT_EQ(a[kCellArrayDigits - 1], static_cast<Digit>(kCellArrayDigits));
  zfree_digits(a);
  Digit* c = zalloc(2);
  EXPECT_EQ(c, a);
  Digit* big = zalloc(kCellArrayDigits);  // one digit too many for a cell
  for (int i = 0; i <= kCellArrayDigits; ++i) big[i] = 0;
  zfree_digits(big);
  zfree_digits(c);
  EXPECT_EQ(b[0], 7u);
  zfree_digits(b);
}

// The cells of ended threads, and those freed by a thread-exit destructor
// after the thread's list was handed on, are used again: thread after
// thread needs no new slab.
TEST(Storage, CellsOfEndedThreadsAreUsedAgain) {
  auto work = [] {
    // Made before the thread's first cell, so destroyed after its list has
    // been handed on; more values than a slab has cells.
    thread_local std::vector<ZOwner> late(3000);
    std::vector<ZOwner> values(300);
    for (std::size_t i = 0; i < values.size(); ++i) itoz(static_cast<std::int32_t>(i) + 2, values[i].out());
    for (std::size_t i = 0; i < late.size(); ++i) itoz(static_cast<std::int32_t>(i) + 2, late[i].out());
  };
  std::thread(work).join();
  const int slabs = zcell_slabs();
  for (int t = 0; t < 20; ++t) std::thread(work).join();
  EXPECT_EQ(zcell_slabs(), slabs);
}

}  // namespace
}  // namespace qx
