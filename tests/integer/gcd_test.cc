// gcd, lcm and reduction: signs, shared results, the common power of two and
// the Euclidean steps for operands of very different lengths.
#include <gtest/gtest.h>

#include "binding/escape.h"
#include "testing/bigint.h"

namespace qx {
namespace {

using testing::same;
using testing::to_big;

TEST(Gcd, Table) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    const char* want;
  } cases[] = {
      {"both zero", "0", "0", "0"},
      {"zero and negative", "0", "-12", "12"},
      {"mixed signs", "-12", "18", "6"},
      {"common power of two", "0x10000000000000000000000000", "0x3000000000000000", "0x1000000000000000"},
      {"equal values", "-0x123456789abcdef", "0x123456789abcdef", "0x123456789abcdef"},
      {"coprime", "0x10000000000000001", "0x10000000000000000", "1"},
      // 40 digits against 2: Euclidean steps first.
      {"far apart", "0x3000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000009",
       "0x3", "3"},
  };
  for (const auto& c : cases) {
    ZOwner a(to_big(c.a)), b(to_big(c.b)), r;
    zgcd(a, b, r.out());
    EXPECT_TRUE(same(r, c.want)) << c.name;
    zgcd(b, a, r.out());
    EXPECT_TRUE(same(r, c.want)) << c.name << " swapped";
  }
  ZOwner x(to_big("0x123456789")), r;
  const BigInt minus_one{digits_one, 1, 1};
  zgcd(minus_one, x, r.out());
  EXPECT_EQ(r->digits, digits_one);
  zgcd(x, zconst_one, r.out());
  EXPECT_EQ(r->digits, digits_one);
  zgcd(x, x, r.out());
  EXPECT_TRUE(same(r, "0x123456789"));
}

// The Euclidean steps must not change the answer: compare a far-apart pair
// with the same pair brought within the gap by hand.
TEST(Gcd, EuclideanStepsAgree) {
  testing::RandomInts rnd(9);
  for (int i = 0; i < 50; ++i) {
    ZOwner c(rnd.value(2, false)), x(rnd.value(40, false)), y(rnd.value(2, false)), a, b, r, reduced, r2;
    zmul(x, c, a.out());
    zmul(y, c, b.out());
    zgcd(a, b, r.out());
    zmod(a, b, reduced.out());
    zgcd(b, reduced, r2.out());
    EXPECT_EQ(zcmp(r, r2), 0) << i;
    ZOwner ra, rb;
    zmod(a, r, ra.out());
    zmod(b, r, rb.out());
    EXPECT_TRUE(zis_zero(ra) && zis_zero(rb)) << i;
  }
}

TEST(Gcd, LcmAndReduce) {
  struct Case {
    const char* a;
    const char* b;
    const char* lcm;
  } lcms[] = {{"-4", "6", "-12"}, {"4", "-6", "-12"}, {"-4", "-6", "12"}, {"0", "5", "0"}};
  for (const auto& c : lcms) {
    ZOwner a(to_big(c.a)), b(to_big(c.b)), r;
    zlcm(a, b, r.out());
    EXPECT_TRUE(same(r, c.lcm)) << c.a << " " << c.b;
  }
  ZOwner r;
  EXPECT_THROW(zlcm(zconst_zero, zconst_zero, r.out()), ArithError);

  struct Reduce {
    const char* a;
    const char* b;
    const char* ra;
    const char* rb;
  } reduces[] = {{"0", "6", "0", "6"}, {"4", "6", "2", "3"}, {"-4", "6", "-2", "3"},
                 {"-1", "6", "-1", "6"}, {"35", "-12", "35", "-12"}};
  for (const auto& c : reduces) {
    ZOwner a(to_big(c.a)), b(to_big(c.b)), r1, r2;
    zreduce(a, b, r1.out(), r2.out());
    EXPECT_TRUE(same(r1, c.ra)) << c.a << " " << c.b;
    EXPECT_TRUE(same(r2, c.rb)) << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace qx
