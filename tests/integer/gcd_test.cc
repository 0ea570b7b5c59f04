// gcd, lcm and reduction: signs, shared results, the common power of two and
// the Euclidean steps for operands of very different lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "base/escape.h"
#include "testing/bigint.h"

namespace qx {
namespace {

using testing::Mpz;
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

// Against GMP, for operand pairs that reach every path of the word-level
// method: values of one 64-bit word (finished by the binary method), of a
// few words, and of many; length differences on both sides of the
// Euclidean gap; large common factors, common powers of two, huge single
// quotients (one value a shifted multiple of the other plus a little) that
// the leading bits cannot decide, consecutive Fibonacci numbers (every
// quotient 1) and equal or nearly equal values.
TEST(Gcd, MatchesGmp) {
  constexpr int kDigitsPerWord = 64 / kDigitBits;
  testing::RandomInts rnd(20);
  std::mt19937_64 rng(21);
  Mpz want, ma, mb;
  auto check = [&](BigInt a, BigInt b, const char* what, int i) {
    ZOwner r;
    zgcd(a, b, r.out());
    testing::to_mpz(a, ma);
    testing::to_mpz(b, mb);
    mpz_gcd(want, ma, mb);
    ASSERT_TRUE(same(r, want)) << what << " " << i << ": " << a.len << ", " << b.len << " " << testing::dec(a) << " " << testing::dec(b);
    zgcd(b, a, r.out());
    ASSERT_TRUE(same(r, want)) << what << " swapped " << i;
  };
  const int max_len = 6 * kDigitsPerWord + 2 * gcd_euclid_gap_digits;
  for (int i = 0; i < 3000 / testing::kScale; ++i) {
    const int la = 1 + static_cast<int>(rnd.below(max_len));
    int lb = la - static_cast<int>(rnd.below(2 * gcd_euclid_gap_digits + 3));
    if (lb < 1) lb = 1 + static_cast<int>(rnd.below(la));
    ZOwner a(rnd.value(la)), b(rnd.value(lb));
    switch (i % 4) {
      case 0:
        check(a, b, "random", i);
        break;
      case 1: {  // a common factor
        ZOwner c(rnd.value(1 + static_cast<int>(rnd.below(3 * kDigitsPerWord)))), ac, bc;
        zmul(a, c, ac.out());
        zmul(b, c, bc.out());
        check(ac, bc, "common factor", i);
        break;
      }
      case 2: {  // a common power of two and more twos on one side
        const auto k = static_cast<std::int32_t>(rnd.below(200));
        ZOwner as, bs;
        zshift(a, k, as.out());
        zshift(b, k + static_cast<std::int32_t>(rnd.below(70)), bs.out());
        check(as, bs, "powers of two", i);
        break;
      }
      default: {  // a = b * 2^k + small: one huge quotient, then small ones
        ZOwner bs, small(rnd.value(1 + static_cast<int>(rnd.below(2)))), as;
        zshift(b, static_cast<std::int32_t>(rnd.below(300)), bs.out());
        zadd(bs, small, as.out());
        check(as, b, "huge quotient", i);
        break;
      }
    }
  }
  // Long operands, with a factor in common, and a value with itself plus one
  // (the difference is 1).
  for (int len : {100, 1000, 4000 / testing::kScale}) {
    Mpz c, x, y;
    testing::random_mpz(rng, static_cast<unsigned long>(len) * kDigitBits / 2, false, c);
    testing::random_mpz(rng, static_cast<unsigned long>(len) * kDigitBits / 2, false, x);
    testing::random_mpz(rng, static_cast<unsigned long>(len) * kDigitBits / 2 - 7, false, y);
    mpz_mul(x, x, c);
    mpz_mul(y, y, c);
    ZOwner a(to_big(x.get())), b(to_big(y.get()));
    check(a, b, "long", len);
    mpz_add_ui(x, x, 1);
    ZOwner a1(to_big(x.get()));
    check(a, a1, "neighbours", len);
    check(a, a, "equal", len);
  }
  // Around the length where the steps change from one-word to double-word
  // leading bits (every such gcd also crosses it on the way down).
  for (int i = 0; i < 60 / testing::kScale; ++i) {
    const int words = std::max(2, gcd_wide_lehmer_words - 3 + i % 7);
    const int la = words * kDigitsPerWord - static_cast<int>(rnd.below(kDigitsPerWord));
    ZOwner a(rnd.value(la)), b(rnd.value(la - static_cast<int>(rnd.below(3)))), c(rnd.value(1 + static_cast<int>(rnd.below(40))));
    ZOwner ac, bc;
    zmul(a, c, ac.out());
    zmul(b, c, bc.out());
    check(ac, bc, "double-word steps", i);
  }
  // Consecutive Fibonacci numbers: the longest quotient sequence, all 1.
  for (unsigned long n : {90ul, 91ul, 92ul, 93ul, 94ul, 500ul, 5000ul, 200000ul / testing::kScale}) {
    Mpz f1, f2;
    mpz_fib2_ui(f1, f2, n);
    ZOwner a(to_big(f1.get())), b(to_big(f2.get()));
    check(a, b, "fibonacci", static_cast<int>(n));
  }
}

// Against GMP for operands on both sides of gcd_hgcd_digits, where zgcd
// turns to the half-gcd, and of lengths whose top parts fall on both sides
// of hgcd_base_bits, where its recursion ends: random pairs, a large common
// factor, a common factor of all but a few digits, lengths a few digits
// apart, one value a multiple of the other, a huge single quotient, common
// powers of two, and values close together.
TEST(Gcd, HalfGcdMatchesGmp) {
  std::mt19937_64 rng(31);
  // zgcd's first reduction works on the top half of the values: from twice
  // and four times the base length on, its recursion starts on each side
  // of hgcd_base_bits, once or twice removed. From four times
  // ntt_mul_digits on, its matrix entries are long enough for the
  // transform.
  const int base_digits = static_cast<int>(hgcd_base_bits / kDigitBits);
  std::vector<int> lengths = {gcd_hgcd_digits - 1, gcd_hgcd_digits, gcd_hgcd_digits + 3};
  for (int len : {2 * base_digits - 2, 2 * base_digits + 2, 4 * base_digits - 2, 4 * base_digits + 2,
                  4 * gcd_hgcd_digits, 20000 / testing::kScale, (4 * ntt_mul_digits + 200) / testing::kScale})
    if (len > gcd_hgcd_digits + 3) lengths.push_back(len);
  Mpz want, got, a, b, c, t;
  auto check = [&](mpz_srcptr x, mpz_srcptr y, const char* what, int len) {
    ZOwner zx(to_big(x)), zy(to_big(y)), r;
    mpz_gcd(want, x, y);
    zgcd(zx, zy, r.out());
    ASSERT_TRUE(same(r, want)) << what << " " << len;
    zgcd(zy, zx, r.out());
    ASSERT_TRUE(same(r, want)) << what << " swapped " << len;
  };
  auto random_digits = [&](int digits, mpz_ptr out) {
    testing::random_mpz(rng, static_cast<unsigned long>(std::max(1, digits)) * kDigitBits, false, out);
  };
  for (int len : lengths) {
    const int rounds = len > 4 * gcd_hgcd_digits ? 1 : 3;
    for (int round = 0; round < rounds; ++round) {
      random_digits(len, a);
      random_digits(len, b);
      check(a, b, "random", len);
      // A common factor of half the length, and of all but a few digits.
      for (int cl : {len / 2, len - 3}) {
        random_digits(cl, c);
        random_digits(len - cl, a);
        random_digits(len - cl, b);
        mpz_mul(a, a, c);
        mpz_mul(b, b, c);
        check(a, b, "common factor", len);
      }
      // Lengths up to the Euclidean gap apart, with a factor in common.
      random_digits(len / 3, c);
      random_digits(len - len / 3, a);
      random_digits(len - len / 3 - gcd_euclid_gap_digits + round, b);
      mpz_mul(a, a, c);
      mpz_mul(b, b, c);
      check(a, b, "lengths apart", len);
      // One value a multiple of the other, by a short and a long factor.
      random_digits(len, b);
      for (int fl : {1, len / 2}) {
        random_digits(fl, c);
        mpz_mul(a, b, c);
        check(a, b, "multiple", len);
      }
      // a = b 2^k + small: one huge quotient, within the gap.
      random_digits(len - gcd_euclid_gap_digits, b);
      mpz_mul_2exp(a, b, static_cast<mp_bitcnt_t>(rng() % (gcd_euclid_gap_digits * kDigitBits)));
      mpz_add_ui(a, a, static_cast<unsigned long>(rng() & 0xFFFF));
      check(a, b, "huge quotient", len);
      // Common powers of two, more on one side.
      random_digits(len, a);
      random_digits(len, b);
      mpz_mul_2exp(t, a, 100);
      mpz_mul_2exp(b, b, 100 + static_cast<mp_bitcnt_t>(rng() % 70));
      check(t, b, "powers of two", len);
      // Values that agree in their top fifth: the first top part reduces
      // nothing, and two exact steps come before the second.
      random_digits(len, a);
      random_digits(len * 13 / 16, c);
      mpz_add(b, a, c);
      check(a, b, "close values", len);
      // A value and itself plus one, and the value itself.
      mpz_add_ui(b, a, 1);
      check(a, b, "neighbours", len);
      check(a, a, "equal", len);
    }
  }
}

// The result record may be either operand's: one word, and many words.
TEST(Gcd, ResultMayAliasOperand) {
  for (const char* pair : {"12 18 6", "0x123456789abcdef0123456789000 0x3456789abcdef012345678900 0x300"}) {
    char a[64], b[64], want[64];
    ASSERT_EQ(std::sscanf(pair, "%63s %63s %63s", a, b, want), 3);
    for (int into = 0; into < 2; ++into) {
      BigInt x = to_big(a);
      BigInt y = to_big(b);
      const BigInt old = into == 0 ? x : y;
      zgcd(x, y, into == 0 ? &x : &y);
      EXPECT_TRUE(same(into == 0 ? x : y, want)) << pair << " into " << into;
      zfree(old);
      zfree(x);
      zfree(y);
    }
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
