// BigInt addition, subtraction, bit operations, shifts and comparisons:
// the shapes where sharing, trimming or signs can go wrong.
#include <gtest/gtest.h>

#include "testing/bigint.h"

namespace qx {
namespace {

using testing::same;
using testing::to_big;

enum class Op { kAdd, kSub, kOr, kAnd, kXor };

// Runs one table row. The or, and and xor cases expect results from the magnitudes alone, so -5 or
// 3 gives 7, while add and sub honour the signs.
void apply(Op op, BigInt a, BigInt b, BigInt* r) {
  switch (op) {
    case Op::kAdd: zadd(a, b, r); break;
    case Op::kSub: zsub(a, b, r); break;
    case Op::kOr: zor(a, b, r); break;
    case Op::kAnd: zand(a, b, r); break;
    case Op::kXor: zxor(a, b, r); break;
  }
}

TEST(AddBits, Table) {
  struct Case {
    const char* name;
    Op op;
    const char* a;
    const char* b;
    const char* want;
  } cases[] = {
      {"carry into a new digit", Op::kAdd, "65535", "1", "65536"},
      {"negative carry", Op::kAdd, "-65535", "-1", "-65536"},
      {"mixed signs", Op::kAdd, "-10", "3", "-7"},
      {"long carry run", Op::kAdd, "0xffffffffffffffffffff", "1", "0x100000000000000000000"},
      {"same negatives", Op::kSub, "-3", "-5", "2"},
      {"smaller minus larger", Op::kSub, "3", "5", "-2"},
      {"different signs add", Op::kSub, "-3", "5", "-8"},
      {"equal top digits cancel", Op::kSub, "0x10001", "0x10000", "1"},
      {"borrow through zeros", Op::kSub, "0x1000000000000", "1", "0xffffffffffff"},
      {"or ignores signs", Op::kOr, "-5", "3", "7"},
      {"and ignores signs", Op::kAnd, "-6", "3", "2"},
      {"and trims", Op::kAnd, "0x10000", "1", "0"},
      {"xor of equals", Op::kXor, "-5", "5", "0"},
      {"xor trims equal tops", Op::kXor, "0x10001", "0x10000", "1"},
      {"xor different lengths", Op::kXor, "0x123456789", "0xffff", "0x123459876"},
  };
  for (const auto& c : cases) {
    // The result owner is new for each row, so a row can't pass on a value left by the one before.
    ZOwner a(to_big(c.a)), b(to_big(c.b)), r;
    apply(c.op, a, b, r.out());
    EXPECT_TRUE(same(r, c.want)) << c.name;
  }
}

TEST(AddBits, ZeroResultsAreShared) {
  ZOwner five(to_big("5")), minus_five(to_big("-5")), big(to_big("0x123456789abcdef"));
  ZOwner r;
  zadd(five, minus_five, r.out());
  // Compares the pointer, not the value: the sum 5 + -5 has to hand back the static zero array
  // instead of a fresh one holding 0.
  EXPECT_EQ(r->digits, digits_zero);
  zsub(big, big, r.out());  // aliasing operands: nothing allocated
  EXPECT_EQ(r->digits, digits_zero);
  zand(big, zconst_zero, r.out());
  EXPECT_TRUE(same(r, "0"));
  zxor(minus_five, five, r.out());
  // The magnitudes of -5 and 5 cancel, leaving one digit and a cleared sign; a sign kept from the
  // first operand would make a negative zero.
  EXPECT_EQ(r->len, 1);
  EXPECT_EQ(r->sign, 0);
}

// Equal top digits cancel: the difference is trimmed to the digits that differ.
TEST(AddBits, SubOfEqualLengthsKeepsOnlyTheDifferingDigits) {
  ZOwner a(to_big("0x7000000000001")), b(to_big("0x7000000000000")), r;
  zsub(a, b, r.out());
  EXPECT_TRUE(same(r, "1"));
  EXPECT_EQ(r->len, 1);
}

TEST(AddBits, StaticOperandsAreNotWritten) {
  ZOwner r;
  zadd(zconst_one, zconst_one, r.out());
  EXPECT_TRUE(same(r, "2"));
  zsub(zconst_zero, zconst_one, r.out());
  EXPECT_TRUE(same(r, "-1"));
  zshift(zconst_one, 3, r.out());
  EXPECT_TRUE(same(r, "8"));
  // Reading the static digits after the three operations shows that no carry, borrow or shift was
  // done in place; a changed constant would corrupt later users of it.
  EXPECT_EQ(digits_one[0], 1);
  EXPECT_EQ(digits_zero[0], 0);
}

// A shift works on the magnitude and puts the sign back, so it rounds toward zero: -5 by -1 gives
// -2, not the -3 of an arithmetic shift, and -1 by -1 gives a plain 0. The count -2147483647 - 1
// is the smallest int32, whose negation doesn't fit, so the code can't simply flip it.
TEST(AddBits, Shift) {
  struct Case {
    const char* z;
    std::int32_t n;
    const char* want;
  } cases[] = {
      {"-5", -1, "-2"},
      {"-1", -1, "0"},
      {"3", -2, "0"},
      {"7", -2147483647 - 1, "0"},
      {"-1", 20, "-0x100000"},
      {"0", 5, "0"},
      {"0x123456789", 0, "0x123456789"},
      {"0x123456789", 16, "0x1234567890000"},
      {"0x123456789", 37, "0x2468acf12000000000"},
      {"0x123456789", -16, "0x12345"},
      {"-0x123456789", -19, "-0x2468"},
      {"0x123456789", -36, "0"},
      {"0xffff", 1, "0x1fffe"},
  };
  for (const auto& c : cases) {
    ZOwner z(to_big(c.z)), r;
    zshift(z, c.n, r.out());
    EXPECT_TRUE(same(r, c.want)) << c.z << " by " << c.n;
  }
  // The value has 33 bits, so a right shift by 40 leaves none.
  ZOwner big(to_big("0x123456789")), r;
  zshift(big, -40, r.out());
  EXPECT_EQ(r->digits, digits_zero);  // a zero result is the shared zero
}

TEST(AddBits, Relations) {
  struct Case {
    const char* a;
    const char* b;
    int rel;
  } cases[] = {
      {"0", "-1", 1},         {"-2", "-3", 1},         {"-3", "-2", -1},
      {"5", "5", 0},          {"0x10000", "0xffff", 1}, {"-0x10000", "-0xffff", -1},
      {"0x12345", "0x12346", -1},
  };
  for (const auto& c : cases) {
    ZOwner a(to_big(c.a)), b(to_big(c.b));
    EXPECT_EQ(zrel(a, b), c.rel) << c.a << " " << c.b;
    // Swapping the operands must flip the answer, which catches a comparison that handles a sign
    // or length on one side only.
    EXPECT_EQ(zrel(b, a), -c.rel) << c.a << " " << c.b;
    // zcmp only tells equal (0) from different (1); it gives no order.
    EXPECT_EQ(zcmp(a, b), c.rel != 0 ? 1 : 0) << c.a << " " << c.b;
  }
  // Three digits against one: comparing lengths without skipping the zeros would call the padded 7
  // larger.
  ZOwner padded(testing::make({7, 0, 0}));  // leading zeros are tolerated
  ZOwner seven(to_big("7"));
  EXPECT_EQ(zrel(padded, seven), 0);
  ZOwner two(to_big("2")), minus_two(to_big("-2"));
  // Equal digits with opposite signs must still count as different.
  EXPECT_EQ(zcmp(two, minus_two), 1);
}

}  // namespace
}  // namespace qx
