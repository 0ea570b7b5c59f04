// Primality, coprimality and the modular inverse, against GMP.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "integer/integer.h"
#include "testing/bigint.h"
#include "numtheory/numtheory.h"

namespace qx {
namespace {

using testing::kScale;
using testing::error_of;
using testing::Mpz;
using testing::random_mpz;
using testing::same;
using testing::to_big;

int prime_of(const char* n, std::int32_t count) {
  ZOwner z(to_big(n));
  return zprimetest(z, count);
}

TEST(Prime, Table) {
  struct Case {
    const char* n;
    std::int32_t count;
    int want;
  } cases[] = {
      {"0", 10, 0},
      {"1", 10, 0},  // a unit, not a prime
      {"-1", 10, 0},
      {"1", 0, 0},
      {"2", 10, 1},
      {"-2", 10, 1},
      {"4", 10, 0},
      {"9", 10, 0},
      {"97", 10, 1},
      {"-7", 10, 1},
      {"10200", 10, 0},
      {"10201", 10, 0},  // 101^2: the gcd with the product of small primes
      {"10211", 10, 1},
      {"15015", 0, 0},   // the remainder screen alone
      {"25326001", 2, 1},  // a strong liar for the bases 3 and 5
      {"25326001", 3, 0},  // base 7 exposes it
      {"4294967297", 1, 0},  // 2^32 + 1 = 641 * 6700417
      {"2305843009213693951", 10, 1},  // 2^61 - 1
      {"2305843009213693951", 0, 1},   // screens only
      {"4294967297", 0, 1},            // screens only: its factors exceed 101
      {"3215031751", 4, 1},  // 151 * 751 * 28351 fools the bases 3, 5, 7, 9
      {"3215031751", 5, 0},  // but not 11
      {"170141183460469231731687303715884105727", 5, 1},  // 2^127 - 1
      {"170141183460469231731687303715884105729", 5, 0},  // 2^127 + 1
  };
  for (const auto& c : cases) EXPECT_EQ(prime_of(c.n, c.count), c.want) << c.n << " count " << c.count;
}

// One strong round for base b, computed by GMP.
bool strong_liar(mpz_srcptr n, unsigned long b) {
  Mpz d, x, n1;
  mpz_sub_ui(n1, n, 1);
  mpz_set(d, n1);
  const unsigned long s = mpz_scan1(d, 0);
  mpz_fdiv_q_2exp(d, d, s);
  Mpz base(b);
  mpz_powm(x, base, d, n);
  if (mpz_cmp_ui(x.get(), 1) == 0 || mpz_cmp(x, n1) == 0) return true;
  for (unsigned long j = 1; j < s; ++j) {
    mpz_powm_ui(x, x, 2, n);
    if (mpz_cmp(x, n1) == 0) return true;
  }
  return false;
}

// Composites with every prime factor above 101 decide in the rounds: the
// answer must follow the rounds base by base.
TEST(Prime, RoundsFollowTheStrongTest) {
  const char* composites[] = {"25326001", "3215031751", "2152302898747", "3474749660383",
                              "341550071728321", "3825123056546413051", "4294967297"};
  for (const char* text : composites) {
    Mpz n(text);
    ZOwner z(to_big(n));
    bool all_liars = true;
    for (std::int32_t count = 1; count <= 12; ++count) {
      all_liars = all_liars && strong_liar(n, 2 * count + 1);
      EXPECT_EQ(zprimetest(z, count), all_liars ? 1 : 0) << text << " count " << count;
    }
  }
}

// GMP's verdict where it is certain (2 proven prime, 0 composite).
TEST(Prime, AgreesWithGmpWhereCertain) {
  std::mt19937_64 rng(4301);
  Mpz n, p, q;
  int checked = 0;
  for (int i = 0; i < 3000 / kScale; ++i) {
    const unsigned long bits = 2 + rng() % 70;
    random_mpz(rng, bits, rng() % 8 == 0, n);
    // Half the draws are products of two primes, so that composites with
    // only large factors come up as often as small-factor ones.
    if (i % 2 == 1 && bits > 16) {
      random_mpz(rng, bits / 2, false, p);
      mpz_nextprime(p, p);
      random_mpz(rng, bits - bits / 2, false, q);
      mpz_nextprime(q, q);
      mpz_mul(n, p, q);
    }
    Mpz abs_n;
    mpz_abs(abs_n, n);
    const int gmp = mpz_probab_prime_p(abs_n, 30);
    if (gmp == 1) continue;
    ZOwner z(to_big(n));
    EXPECT_EQ(zprimetest(z, 20), gmp == 2 ? 1 : 0) << abs_n.str();
    ++checked;
  }
  EXPECT_GT(checked, 2500 / kScale);
}

TEST(Prime, LargePrimesAndComposites) {
  std::mt19937_64 rng(977);
  Mpz p, q, n;
  for (int i = 0; i < 12 / kScale; ++i) {
    random_mpz(rng, 200 + rng() % 600, false, p);
    mpz_nextprime(p, p);  // probable prime to GMP's 25 rounds
    ZOwner zp(to_big(p));
    EXPECT_EQ(zprimetest(zp, 10), 1) << p.str();
    random_mpz(rng, 100 + rng() % 300, false, q);
    mpz_nextprime(q, q);
    mpz_mul(n, p, q);
    ZOwner zn(to_big(n));
    EXPECT_EQ(zprimetest(zn, 10), 0) << n.str();
  }
  const unsigned mersenne[] = {521, 607, 1279};
  for (unsigned k : mersenne) {
    mpz_set_ui(n, 0);
    mpz_setbit(n, k);
    mpz_sub_ui(n, n, 1);
    ZOwner z(to_big(n));
    EXPECT_EQ(zprimetest(z, 3), 1) << "2^" << k << " - 1";
  }
}

// The product of the small primes is built once, on whichever thread comes
// first; every thread must see it complete.
TEST(Prime, ConcurrentFirstUse) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      const char* cases[][2] = {{"10201", "0"}, {"10211", "1"}, {"1018081", "0"}, {"1000003", "1"}};
      for (int round = 0; round < 50; ++round)
        for (const auto& c : cases)
          if (prime_of(c[0], 5) != c[1][0] - '0') ++wrong[t];
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(RelPrime, Table) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"0", "0", 0},   {"0", "1", 1},   {"0", "5", 0},   {"2", "9", 1},   {"4", "6", 0},
      {"6", "9", 0},   {"34", "51", 0}, {"-4", "9", 1},  {"6", "35", 1},  {"-1", "0", 1},
      {"2", "2", 0},   {"-2", "-3", 1}, {"169", "13", 0}, {"529", "-23", 0},
      {"10201", "303", 0},  // common factor 101: only the gcd sees it
      {"340282366920938463463374607431768211457", "18446744073709551617", 1},  // Fermat numbers
  };
  for (const auto& c : cases) {
    ZOwner a(to_big(c.a));
    ZOwner b(to_big(c.b));
    EXPECT_EQ(zrelprime(a, b), c.want) << c.a << ", " << c.b;
    EXPECT_EQ(zrelprime(b, a), c.want) << c.b << ", " << c.a;
  }
}

TEST(RelPrime, AgreesWithGcd) {
  std::mt19937_64 rng(31337);
  Mpz a, b, f, g;
  const unsigned long factors[] = {1, 3, 5, 13, 17, 23, 29, 101, 65537};
  for (int i = 0; i < 3000; ++i) {
    random_mpz(rng, 1 + rng() % 200, rng() % 2 == 0, a);
    random_mpz(rng, 1 + rng() % 200, rng() % 2 == 0, b);
    const unsigned long k = factors[rng() % std::size(factors)];
    mpz_mul_ui(a, a, k);
    mpz_mul_ui(b, b, k);
    if (rng() % 10 == 0) mpz_set_ui(a, rng() % 3);
    mpz_gcd(g, a, b);
    ZOwner za(to_big(a));
    ZOwner zb(to_big(b));
    EXPECT_EQ(zrelprime(za, zb), mpz_cmp_ui(g.get(), 1) == 0 ? 1 : 0) << a.str() << ", " << b.str();
  }
}

TEST(ModInv, Table) {
  struct Case {
    const char* a;
    const char* m;
    int ret;
    const char* inverse;
  } cases[] = {
      {"3", "7", 0, "5"},
      {"-3", "7", 0, "2"},
      {"10", "7", 0, "5"},
      {"2", "4", 1, nullptr},
      {"0", "7", 1, nullptr},
      {"12345", "1", 0, "0"},
      {"-12345", "1", 0, "0"},
      {"1", "2", 0, "1"},
      {"12345678901234567890", "1000000000000000000000000000057", 0,
       "144958541975015589114052575232"},
      {"4294967295", "4294967296", 0, "4294967295"},
      {"65536", "4294967296", 1, nullptr},
  };
  for (const auto& c : cases) {
    ZOwner a(to_big(c.a));
    ZOwner m(to_big(c.m));
    ZOwner inv;
    EXPECT_EQ(zmodinv(a, m, inv.out()), c.ret) << c.a << " mod " << c.m;
    if (c.inverse != nullptr) {
      Mpz want(c.inverse);
      EXPECT_TRUE(same(inv, want)) << c.a << " mod " << c.m;
    } else {
      EXPECT_TRUE(zis_zero(inv)) << "nothing is written without an inverse";
    }
  }
}

TEST(ModInv, BadModulus) {
  ZOwner a(to_big("5"));
  ZOwner zero(to_big("0"));
  ZOwner neg(to_big("-5"));
  ZOwner big_neg(to_big("-123456789012345678901234567890"));
  BigInt res = zconst_zero;
  EXPECT_EQ(error_of([&] { zmodinv(a, zero, &res); }), "Division by zero");
  EXPECT_EQ(error_of([&] { zmodinv(zero, zero, &res); }), "Division by zero");
  EXPECT_EQ(error_of([&] { zmodinv(a, neg, &res); }), "Non-positive modulus");
  EXPECT_EQ(error_of([&] { zmodinv(a, big_neg, &res); }), "Non-positive modulus");
}

// Random sizes around the digit and Lehmer word boundaries, negative and
// oversized operands, and moduli with common factors.
TEST(ModInv, AgreesWithGmp) {
  std::mt19937_64 rng(2718);
  Mpz a, m, want, g;
  int none = 0;
  for (int i = 0; i < 4000 / kScale; ++i) {
    const unsigned long mbits = 1 + rng() % (i < 2000 / kScale ? 70 : 1200);
    random_mpz(rng, mbits, false, m);
    const unsigned long abits = 1 + rng() % (mbits + 40);
    random_mpz(rng, abits, rng() % 4 == 0, a);
    if (i % 5 == 0) {  // force a common factor now and then
      mpz_gcd(g, a, m);
      if (mpz_cmp_ui(g.get(), 1) == 0) {
        mpz_mul_ui(a, a, 3);
        mpz_mul_ui(m, m, 3);
      }
    }
    ZOwner za(to_big(a));
    ZOwner zm(to_big(m));
    ZOwner inv;
    const int ret = zmodinv(za, zm, inv.out());
    const bool exists = mpz_invert(want, a, m) != 0 || mpz_cmp_ui(m.get(), 1) == 0;
    if (mpz_cmp_ui(m.get(), 1) == 0) mpz_set_ui(want, 0);
    ASSERT_EQ(ret, exists ? 0 : 1) << a.str() << " mod " << m.str();
    if (exists)
      EXPECT_TRUE(same(inv, want)) << a.str() << " mod " << m.str();
    else
      ++none;
  }
  EXPECT_GT(none, 500 / kScale);
}

}  // namespace
}  // namespace qx
