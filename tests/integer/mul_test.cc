// BigInt multiplication and squaring: sharing of trivial results, the
// schoolbook/split threshold, and the shapes that stress the split.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "base/escape.h"
#include "testing/bigint.h"

namespace qx {
namespace {

using testing::Mpz;
using testing::same;
using testing::to_mpz;

void check_mul(BigInt a, BigInt b, const char* what) {
  Mpz ma, mb, want;
  to_mpz(a, ma);
  to_mpz(b, mb);
  mpz_mul(want, ma, mb);
  ZOwner r;
  zmul(a, b, r.out());
  EXPECT_TRUE(same(r, want)) << what << " " << a.len << "x" << b.len;
  mpz_mul(want, ma, ma);
  zsquare(a, r.out());
  EXPECT_TRUE(same(r, want)) << what << " square " << a.len;
}

TEST(Mul, TrivialResultsShareConstants) {
  ZOwner x(testing::to_big("0x123456789abcdef")), r;
  zmul(zconst_zero, x, r.out());
  EXPECT_EQ(r->digits, digits_zero);
  zmul(x, zconst_zero, r.out());
  EXPECT_EQ(r->digits, digits_zero);
  const BigInt minus_one{digits_one, 1, 1};
  zmul(minus_one, x, r.out());
  EXPECT_TRUE(same(r, "-0x123456789abcdef"));
  zmul(zconst_one, minus_one, r.out());
  EXPECT_EQ(r->digits, digits_one);
  EXPECT_EQ(r->sign, 1);
  zsquare(minus_one, r.out());
  EXPECT_EQ(r->digits, digits_one);
  EXPECT_EQ(r->sign, 0);
  zsquare(zconst_zero, r.out());
  EXPECT_EQ(r->digits, digits_zero);
}

TEST(Mul, SignsAndAliasing) {
  ZOwner a(testing::to_big("-0x1234567890abcdef1234567890")), r;
  zmul(a, a, r.out());
  Mpz ma, want;
  to_mpz(a, ma);
  mpz_mul(want, ma, ma);
  EXPECT_TRUE(same(r, want));
  ZOwner b(testing::to_big("0x99"));
  zmul(a, b, r.out());
  EXPECT_EQ(r->sign, 1);
}

// Views of a value's low digits, with leading zero digits, are accepted.
TEST(Mul, OperandsWithLeadingZeroDigits) {
  ZOwner x(testing::to_big("0x123456789abcdef")), r;
  ZOwner zeros(testing::make({0, 0, 0})), one(testing::make({1, 0, 0})), five(testing::make({5, 0}));
  zmul(zeros, x, r.out());
  EXPECT_EQ(r->digits, digits_zero);
  zmul(x, one, r.out());
  EXPECT_TRUE(same(r, "0x123456789abcdef"));
  zmul(five, five, r.out());
  EXPECT_TRUE(same(r, "25"));
  zsquare(five, r.out());
  EXPECT_TRUE(same(r, "25"));
  zsquare(zeros, r.out());
  EXPECT_EQ(r->digits, digits_zero);
  std::vector<Digit> padded(60, 0);
  for (int i = 0; i < 30; ++i) padded[static_cast<size_t>(i)] = static_cast<Digit>(0x9000 + i);
  ZOwner long_view(testing::make(padded)), trimmed(testing::make(std::vector<Digit>(padded.begin(), padded.begin() + 30)));
  ZOwner want;
  zmul(long_view, long_view, r.out());
  zmul(trimmed, trimmed, want.out());
  EXPECT_EQ(zcmp(r, want), 0);
  EXPECT_EQ(r->len, want->len);
}

// Exact division by 3 against GMP: quotients whose digits make 3 q carry
// into a zero digit of the dividend (0x55555555 after a digit of a third of
// the base or more), random ones, both signs.
TEST(Mul, ExactDivisionByThree) {
  testing::RandomInts rnd(3);
  const Digit third = Digit(kDigitMask / 3);
  const std::vector<std::vector<Digit>> quotients = {
      {third + 1, third},           {Digit(kDigitMask), third, third, 7},
      {2 * third + 2, third, 0, 1}, {1},
      {third, third, third},        {Digit(kDigitMask), Digit(kDigitMask)},
  };
  for (int round = 0; round < 12; ++round) {
    ZOwner q(round < 6 ? testing::make(quotients[static_cast<size_t>(round)]) : rnd.value(1 + round * 5));
    ZOwner z, back;
    zmuli(q, round % 2 ? -3 : 3, z.out());
    zdivexact_3(z, back.out());
    Mpz mq, mz, want;
    to_mpz(q, mq);
    to_mpz(z, mz);
    mpz_divexact_ui(want, mz, 3);
    EXPECT_TRUE(same(back, want)) << round;
  }
}

// Every length pair around the threshold, odd and even, in both orders.
TEST(Mul, AroundTheSplitThreshold) {
  testing::RandomInts rnd(20261222);
  constexpr int t = mul_split_digits;
  for (int na = 1; na <= 2 * t + 5; ++na)
    for (int nb : {1, 2, 5, t - 2, t - 1, t, t + 1, t + 2, 2 * t - 1, 2 * t, 2 * t + 1}) {
      ZOwner a(rnd.value(na)), b(rnd.value(nb));
      check_mul(a, b, "threshold");
      check_mul(b, a, "threshold swapped");
      // All-ones digits give the largest column sums of the schoolbook.
      ZOwner ones_a(testing::make(std::vector<Digit>(static_cast<size_t>(na), Digit(kDigitMask))));
      ZOwner ones_b(testing::make(std::vector<Digit>(static_cast<size_t>(nb), Digit(kDigitMask))));
      check_mul(ones_a, ones_b, "threshold all ones");
      check_mul(ones_a, ones_a, "threshold all ones square");
    }
}

TEST(Mul, SplitShapes) {
  // Equal halves: (kDigitBase^s + 1)^2 gives a zero difference at every level.
  for (int s : {10, 11, 16, 50}) {
    std::vector<Digit> d(static_cast<size_t>(2 * s), 0);
    d[0] = 1;
    d[static_cast<size_t>(s)] = 1;
    ZOwner a(testing::make(d));
    check_mul(a, a, "equal halves");
  }
  // Low halves with leading zero digits (a[s - 1] = 0 and more).
  for (int n : {20, 21, 40, 64, 101}) {
    std::vector<Digit> d(static_cast<size_t>(n), Digit(kDigitMask));
    for (int i = n / 4; i < (n + 1) / 2; ++i) d[static_cast<size_t>(i)] = 0;
    ZOwner a(testing::make(d));
    std::vector<Digit> e(static_cast<size_t>(n), 0x1234);
    e[static_cast<size_t>((n + 1) / 2 - 1)] = 0;
    ZOwner b(testing::make(e));
    check_mul(a, b, "zeros in a0 and b0");
  }
  // Unbalanced at the top: 1000 digits times 25.
  testing::RandomInts rnd(7);
  ZOwner a(rnd.value(1000)), b(rnd.value(25));
  check_mul(a, b, "unbalanced");
  // All-ones digits maximise every carry.
  std::vector<Digit> ones(300, Digit(kDigitMask));
  ZOwner o(testing::make(ones)), p(testing::make(std::vector<Digit>(177, Digit(kDigitMask))));
  check_mul(o, p, "all ones");
  check_mul(o, o, "all ones square");
}

// The transforms' baseline build, which a processor without AVX2 runs, for
// the life of the record.
struct BaselineTransforms {
  BaselineTransforms() { ntt_allow_avx2(false); }
  ~BaselineTransforms() { ntt_allow_avx2(true); }
  BaselineTransforms(const BaselineTransforms&) = delete;
  BaselineTransforms& operator=(const BaselineTransforms&) = delete;
};

// Both sides of the Toom-3, Toom-4 and transform thresholds, for products
// and squares: random values, all-ones digits (the largest coefficients the
// transform must hold exactly), the shortest operands that Toom-3 takes
// three parts of and Toom-4 four, and views with leading zero digits. The
// transform thresholds are those of the build in use.
void check_around_thresholds(testing::RandomInts& rnd) {
  const int toom = std::min(toom3_mul_digits, toom3_square_digits);
  const int ntt = std::min(ntt_mul_threshold(), ntt_square_threshold());
  const int ntt_high = std::max(ntt_mul_threshold(), ntt_square_threshold());
  // Lengths of n digits act as ceil(n / 2) limbs: toom4 - 2 is the last one
  // below Toom-4.
  const int toom4 = std::min(toom4_mul_digits, toom4_square_digits);
  for (int n : {toom - 1, toom, toom + 1, toom3_mul_digits + 2, toom3_square_digits + 3, 3 * toom + 2, toom4 - 2,
                toom4, std::max(toom4_mul_digits, toom4_square_digits) + 1, ntt - 1, ntt, ntt_high, ntt_high + 1}) {
    ZOwner a(rnd.value(n)), b(rnd.value(n + static_cast<int>(rnd.below(5)))), c(rnd.value(2 * n + 1));
    check_mul(a, b, "random");
    check_mul(c, a, "unbalanced");
    // b just long enough (and just too short) for three parts of c.
    const int k = (2 * n + 3) / 3;
    ZOwner d(rnd.value(2 * k + 1)), e(rnd.value(2 * k));
    check_mul(c, d, "three parts");
    check_mul(c, e, "two parts");
    // And for four parts of c, counted in limbs of two digits.
    const int k4 = ((2 * n + 2) / 2 + 3) / 4;
    ZOwner f(rnd.value(2 * (3 * k4 + 1))), g(rnd.value(2 * 3 * k4));
    check_mul(c, f, "four parts");
    check_mul(c, g, "three of four parts");
    ZOwner ones(testing::make(std::vector<Digit>(static_cast<size_t>(n), Digit(kDigitMask))));
    check_mul(ones, ones, "all ones");
    // Sparse digits: the interpolation then meets runs of zero digits with
    // borrows to take through them.
    std::vector<Digit> sparse(static_cast<size_t>(n), 0), other(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; i += 7) sparse[static_cast<size_t>(i)] = 1 + static_cast<Digit>(rnd.below(3));
    for (int i = 3; i < n; i += 11) other[static_cast<size_t>(i)] = Digit(kDigitMask) - static_cast<Digit>(rnd.below(2));
    sparse[static_cast<size_t>(n - 1)] = other[static_cast<size_t>(n - 1)] = 1;
    ZOwner sa(testing::make(sparse)), sb(testing::make(other));
    check_mul(sa, sb, "sparse");
    check_mul(sb, sa, "sparse swapped");
    std::vector<Digit> padded(static_cast<size_t>(n) + 9, 0);
    for (int i = 0; i < n; ++i) padded[static_cast<size_t>(i)] = static_cast<Digit>(rnd.digit());
    padded[static_cast<size_t>(n - 1)] |= 1;
    ZOwner view(testing::make(padded)), trimmed(testing::make(std::vector<Digit>(padded.begin(), padded.begin() + n)));
    ZOwner r, want;
    zmul(view, c, r.out());
    zmul(trimmed, c, want.out());
    EXPECT_EQ(zcmp(r, want), 0) << n;
    zsquare(view, r.out());
    zsquare(trimmed, want.out());
    EXPECT_EQ(zcmp(r, want), 0) << n;
  }
}

// The vector builds take the transform far lower than the baseline, where
// Toom-4 is then never reached: both sets of thresholds on every machine.
TEST(Mul, AroundTheToomAndTransformThresholds) {
  testing::RandomInts rnd(99);
  check_around_thresholds(rnd);
  BaselineTransforms baseline;
  EXPECT_EQ(ntt_mul_threshold(), ntt_mul_digits);
  EXPECT_EQ(ntt_square_threshold(), ntt_square_digits);
  check_around_thresholds(rnd);
}

// A long transform product of all-ones digits: its middle coefficients,
// about n 2^64, are the largest the three primes must tell apart; at
// lengths 2^k and 3 2^k.
TEST(Mul, LongTransformOfAllOnes) {
  for (int n : {1 << 18, 3 << 16}) {
    ZOwner ones(testing::make(std::vector<Digit>(static_cast<size_t>(n), Digit(kDigitMask))));
    check_mul(ones, ones, "long all ones");
  }
}

// Products whose lengths just fill, and just overflow, a transform of
// length 3 2^k and one of length 2^k (the two families of lengths).
TEST(Mul, AroundTheTransformLengths) {
  testing::RandomInts rnd(41);
  const int half = std::max({ntt_mul_digits, ntt_square_digits, 1 << 12});
  int p = 1;
  while (p < half) p *= 2;
  for (int total : {3 * p / 2, 3 * p / 2 + 1, 2 * p, 2 * p + 1, 3 * p, 3 * p + 1}) {
    ZOwner a(rnd.value(total / 2)), b(rnd.value(total - total / 2));
    check_mul(b, a, "random");
    ZOwner ones(testing::make(std::vector<Digit>(static_cast<size_t>(total - total / 2), Digit(kDigitMask))));
    check_mul(ones, ones, "all ones");
  }
}

// The baseline build of the transforms, which a processor without AVX2
// runs, on this one: products and squares at transform lengths 2^k and
// 3 2^k.
TEST(Mul, TransformBaselineBuild) {
  BaselineTransforms baseline;
  testing::RandomInts rnd(43);
  const int half = std::max({ntt_mul_digits, ntt_square_digits, 1 << 12});
  int p = 1;
  while (p < half) p *= 2;
  for (int total : {2 * p, 2 * p + 1, 3 * p, 3 * p + 1}) {
    ZOwner a(rnd.value(total / 2)), b(rnd.value(total - total / 2));
    check_mul(b, a, "baseline random");
    ZOwner ones(testing::make(std::vector<Digit>(static_cast<size_t>(total - total / 2), Digit(kDigitMask))));
    check_mul(ones, ones, "baseline all ones");
  }
}

TEST(Mul, ProductLengths) {
  testing::RandomInts rnd(11);
  for (int n : {3, 19, 20, 57, 200}) {
    ZOwner a(rnd.value(n, false)), b(rnd.value(n + 7, false)), r;
    zmul(a, b, r.out());
    EXPECT_TRUE(r->len == 2 * n + 7 || r->len == 2 * n + 6);
    zsquare(a, r.out());
    EXPECT_TRUE(r->len == 2 * n || r->len == 2 * n - 1);
  }
}

TEST(Mul, DigitsMulWithoutReservedScratch) {
  // A caller that reserved too little scratch still gets the exact product.
  testing::RandomInts rnd(5);
  ZOwner a(rnd.value(300, false)), b(rnd.value(280, false));
  zscratch(1);
  std::vector<Digit> out(300 + 280 + 1);
  const int len = digits_mul(a->digits, a->len, b->digits, b->len, out.data());
  BigInt r{out.data(), len, 0};
  Mpz ma, mb, want;
  to_mpz(a, ma);
  to_mpz(b, mb);
  mpz_mul(want, ma, mb);
  EXPECT_TRUE(same(r, want));
}

TEST(Mul, ScratchAreaSurvivesAFailedGrowth) {
  try {
    zscratch(std::int64_t{1} << 40);
    FAIL() << "no error";
  } catch (const ArithError& e) {
    EXPECT_STREQ(e.message, "No memory for temp buffer");
  }
  testing::RandomInts rnd(3);
  ZOwner a(rnd.value(500)), b(rnd.value(400));
  check_mul(a, b, "after a failed growth");
}

// Products on several threads at once, each with its own scratch area,
// agree with the same products computed on this thread.
TEST(Mul, ThreadsAgreeWithOneThread) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 40;
  std::vector<std::vector<std::string>> want(kThreads);
  auto work = [](int id, std::vector<std::string>* out) {
    testing::RandomInts rnd(1000 + id);
    for (int i = 0; i < kRounds; ++i) {
      ZOwner a(rnd.value(static_cast<int>(20 + rnd.below(600)))), b(rnd.value(static_cast<int>(20 + rnd.below(600)))), p, s;
      zmul(a, b, p.out());
      zsquare(a, s.out());
      out->push_back(testing::hex(p) + testing::hex(s));
    }
  };
  for (int t = 0; t < kThreads; ++t) work(t, &want[t]);
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t, &got[t]);
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], want[t]) << "thread " << t;
}

}  // namespace
}  // namespace qx
