// Integer roots, decimal logarithm and digit count, factor removal and the
// small-factor search, against GMP.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "testing/bigint.h"
#include "numtheory/numtheory.h"

namespace qx {
namespace {

using testing::Mpz;
using testing::dec;
using testing::error_of;
using testing::same;
using testing::to_big;

TEST(Roots, Errors) {
  struct Case {
    const char* name;
    std::function<void()> op;
    const char* message;
  } cases[] = {
      {"sqrt(-1)", [] { ZOwner r; zsqrt(ZOwner(to_big("-1")), r.out()); }, "Square root of negative number"},
      {"iroot(-8, 2)", [] { ZOwner r; zroot(ZOwner(to_big("-8")), ZOwner(to_big("2")), r.out()); },
       "Even root of negative number"},
      {"iroot(-8, 0)", [] { ZOwner r; zroot(ZOwner(to_big("-8")), ZOwner(to_big("0")), r.out()); },
       "Even root of negative number"},
      {"iroot(-8, -4)", [] { ZOwner r; zroot(ZOwner(to_big("-8")), ZOwner(to_big("-4")), r.out()); },
       "Even root of negative number"},
      {"iroot(8, 0)", [] { ZOwner r; zroot(ZOwner(to_big("8")), ZOwner(to_big("0")), r.out()); },
       "Non-positive root"},
      {"iroot(8, -3)", [] { ZOwner r; zroot(ZOwner(to_big("8")), ZOwner(to_big("-3")), r.out()); },
       "Non-positive root"},
      {"iroot(-8, -3)", [] { ZOwner r; zroot(ZOwner(to_big("-8")), ZOwner(to_big("-3")), r.out()); },
       "Non-positive root"},
      {"log10(0)", [] { zlog10(ZOwner(to_big("0"))); }, "Non-positive number for log10"},
      {"log10(-5)", [] { zlog10(ZOwner(to_big("-5"))); }, "Non-positive number for log10"},
      {"log10(-10^30)", [] { zlog10(ZOwner(to_big("-1000000000000000000000000000000"))); },
       "Non-positive number for log10"},
      {"facrem(7, 1)", [] { ZOwner r; zfacrem(ZOwner(to_big("7")), ZOwner(to_big("1")), r.out()); },
       "Bad argument for facrem"},
      {"facrem(7, 0)", [] { ZOwner r; zfacrem(ZOwner(to_big("7")), ZOwner(to_big("0")), r.out()); },
       "Bad argument for facrem"},
      {"facrem(7, -1)", [] { ZOwner r; zfacrem(ZOwner(to_big("7")), ZOwner(to_big("-1")), r.out()); },
       "Bad argument for facrem"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.op), c.message) << c.name;
}

TEST(Roots, SquareRootEdges) {
  struct Case {
    const char* z;
    const char* root;
    int exact;
  } cases[] = {
      {"0", "0", 1},
      {"1", "1", 1},
      {"2", "1", 0},
      {"3", "1", 0},
      {"4", "2", 1},
      {"15", "3", 0},
      {"16", "4", 1},
      {"17", "4", 0},
      {"65535", "255", 0},
      {"65536", "256", 1},
      {"4294967295", "65535", 0},
      {"4294967296", "65536", 1},
      {"18446744073709551615", "4294967295", 0},
      {"18446744073709551616", "4294967296", 1},
      {"10000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
       "100000000000000000000000000000000000000000000000000", 1},
  };
  for (const auto& c : cases) {
    ZOwner r;
    EXPECT_EQ(zsqrt(ZOwner(to_big(c.z)), r.out()), c.exact) << c.z;
    EXPECT_EQ(dec(r), c.root) << c.z;
  }
}

// zsqrt(z) against mpz_sqrtrem: the root and whether it is exact.
::testing::AssertionResult sqrt_matches_gmp(Mpz& z) {
  ZOwner zz(to_big(z)), r;
  const int exact = zsqrt(zz, r.out());
  Mpz root, rem;
  mpz_sqrtrem(root, rem, z);
  auto result = same(r, root);
  if (!result) return result << " sqrt(" << dec(zz) << ")";
  if (exact != (mpz_sgn(rem.get()) == 0)) return ::testing::AssertionFailure() << "exactness of sqrt(" << dec(zz) << ")";
  return ::testing::AssertionSuccess();
}

// sqrt of random values of many lengths, of perfect squares and of their
// neighbours.
TEST(Roots, SquareRootMatchesGmp) {
  std::mt19937_64 rng(3);
  for (int round = 0; round < 400; ++round) {
    Mpz z;
    testing::random_mpz(rng, 1 + rng() % (round < 300 ? 300 : 3000), false, z);
    if (round % 4 != 0) {  // s^2 - 1, s^2 or s^2 + 1
      mpz_mul(z, z, z);
      if (round % 3 == 0) mpz_sub_ui(z, z, 1);
      if (round % 3 == 1) mpz_add_ui(z, z, 1);
    }
    EXPECT_TRUE(sqrt_matches_gmp(z));
  }
}

// Long radicands, whose top-level division runs recursively and whose
// products reach the transform: squares, neighbours and random values.
TEST(Roots, LongSquareRootMatchesGmp) {
  std::mt19937_64 rng(23);
  const unsigned long longest = 4ul * kDigitBits * ntt_mul_digits + 1000;
  for (unsigned long bits : {4ul * kDigitBits * div_split_digits + 7, 8ul * kDigitBits * toom3_mul_digits - 5,
                             longest}) {
    for (int shape = 0; shape < 3; ++shape) {
      Mpz z;
      testing::random_mpz(rng, shape == 0 ? bits : bits / 2, false, z);
      if (shape != 0) {
        mpz_mul(z, z, z);
        if (shape == 2) mpz_add_ui(z, z, 1);
      }
      ASSERT_TRUE(sqrt_matches_gmp(z)) << bits << " bits";
    }
  }
}

// Both sides of the sizes where the square root's base cases and its
// recursion change: every radicand length up to a few words, the limits of
// the double-word root and of Newton's method, and the lengths near
// 2 sqrt_word_root_bits 2^s where the recursion takes one more level; squares, their neighbours and random
// values of each length.
TEST(Roots, SquareRootAtEveryStartSize) {
  std::mt19937_64 rng(13);
  std::vector<unsigned long> lengths;
  for (unsigned long b = 1; b <= 4 * sqrt_word_root_bits + 8; ++b) lengths.push_back(b);
  for (long delta = -3; delta <= 3; ++delta) {
    lengths.push_back(2 * sqrt_wide_root_bits + delta);
    lengths.push_back(sqrt_newton_bits + delta);
  }
  for (unsigned long step = 2; step <= 64; step *= 2)
    for (long delta = -3; delta <= 3; ++delta) lengths.push_back(2 * sqrt_word_root_bits * step + delta);
  for (unsigned long bits : lengths) {
    for (int shape = 0; shape < 4; ++shape) {
      Mpz z;
      if (shape == 0) {
        testing::random_mpz(rng, bits, false, z);
      } else {
        testing::random_mpz(rng, (bits + 1) / 2, false, z);
        mpz_mul(z, z, z);
        if (shape == 2) mpz_sub_ui(z, z, 1);
        if (shape == 3) mpz_add_ui(z, z, 1);
      }
      ASSERT_TRUE(sqrt_matches_gmp(z));
    }
  }
}

// The n-th root on both sides of root_direct_bits (the floating-point start
// against the recursion on the leading part), and two and three levels of
// recursion (and a root of five levels), for perfect powers, their
// neighbours and random values; the root without its last check within two
// of it.
TEST(Roots, NthRootAroundTheDirectSize) {
  std::mt19937_64 rng(17);
  for (unsigned long n : {2ul, 3ul, 5ul, 17ul, 1000ul}) {
    for (long root_bits : {long{root_direct_bits} - 2, long{root_direct_bits} - 1, long{root_direct_bits},
                           long{root_direct_bits} + 1, long{root_direct_bits} + 2, 2L * root_direct_bits + 5,
                           5L * root_direct_bits, 40L * root_direct_bits}) {
      if (n * static_cast<unsigned long>(root_bits) > 100000) continue;  // keep the long powers out
      for (int shape = 0; shape < 3; ++shape) {
        Mpz z;
        if (shape == 0) {
          testing::random_mpz(rng, static_cast<unsigned long>(root_bits) * n - rng() % n, false, z);
        } else {
          Mpz base;
          testing::random_mpz(rng, static_cast<unsigned long>(root_bits), false, base);
          mpz_pow_ui(z, base, n);
          if (shape == 2) mpz_sub_ui(z, z, 1);
        }
        ZOwner zz(to_big(z)), zn, r;
        itoz(static_cast<std::int32_t>(n), zn.out());
        zroot(zz, zn, r.out());
        Mpz want;
        mpz_root(want, z, n);
        ASSERT_TRUE(same(r, want)) << "iroot(" << dec(zz) << ", " << n << ")";
        // Without its last check the root is the floor or up to two above it.
        ZOwner near;
        zroot_near(zz, static_cast<std::int32_t>(n), near.out());
        Mpz up, up2;
        mpz_add_ui(up, want, 1);
        mpz_add_ui(up2, want, 2);
        ASSERT_TRUE(same(near, want) || same(near, up) || same(near, up2))
            << "zroot_near(" << dec(zz) << ", " << n << ")";
      }
    }
  }
}

// The roots write their result record only at the end, so it may be the
// radicand's.
TEST(Roots, ResultMayAliasOperand) {
  BigInt z = to_big("1" + std::string(79, '0') + "1");  // 10^80 + 1
  BigInt old = z;
  EXPECT_EQ(zsqrt(z, &z), 0);
  EXPECT_EQ(dec(z), "1" + std::string(40, '0'));
  zfree(old);
  zfree(z);
  z = to_big("1" + std::string(227, '0') + "1");  // 10^228 + 1
  BigInt n = to_big("3");
  old = z;
  zroot(z, n, &z);
  EXPECT_EQ(dec(z), "1" + std::string(76, '0'));
  zfree(old);
  zfree(z);
  zfree(n);
}

TEST(Roots, NthRootEdges) {
  struct Case {
    const char* z;
    const char* n;
    const char* root;
  } cases[] = {
      {"27", "3", "3"},
      {"28", "3", "3"},
      {"26", "3", "2"},
      {"-27", "3", "-3"},
      {"-28", "3", "-3"},
      {"-26", "3", "-2"},
      {"7", "100", "1"},
      {"-7", "101", "-1"},
      {"0", "5", "0"},
      {"0", "4", "0"},
      {"123456789012345678901234567890", "1", "123456789012345678901234567890"},
      {"-123456789012345678901234567890", "1", "-123456789012345678901234567890"},
      {"1099511627776", "2147483648", "1"},
      {"-1099511627776", "2147483649", "-1"},
      {"1099511627776", "40", "2"},
      {"1099511627775", "40", "1"},
      {"125", "3", "5"},
      {"124", "3", "4"},
  };
  for (const auto& c : cases) {
    ZOwner r;
    zroot(ZOwner(to_big(c.z)), ZOwner(to_big(c.n)), r.out());
    zcheck(r);
    EXPECT_EQ(dec(r), c.root) << "iroot(" << c.z << ", " << c.n << ")";
  }
}

TEST(Roots, NthRootMatchesGmp) {
  std::mt19937_64 rng(5);
  for (int round = 0; round < 300; ++round) {
    // Mostly small n; every tenth round a large one on a long value, where
    // the root has few bits and a poor start would take many steps.
    const unsigned long n = round % 10 == 9 ? 100 + rng() % 3000 : 2 + rng() % (round % 3 == 0 ? 60 : 8);
    const bool neg = n % 2 == 1 && rng() % 2;
    Mpz z;
    testing::random_mpz(rng, round % 10 == 9 ? 20000 : 1 + rng() % 600, neg, z);
    if (round % 2 == 0) {  // a perfect power or a neighbour
      Mpz base;
      mpz_root(base, z, n);
      mpz_pow_ui(z, base, n);
      if (round % 4 == 0) mpz_sub_ui(z, z, 1);
    }
    ZOwner zz(to_big(z)), zn, r;
    itoz(static_cast<std::int32_t>(n), zn.out());
    zroot(zz, zn, r.out());
    Mpz want;
    mpz_root(want, z, n);  // truncates toward zero, as for negative odd roots
    EXPECT_TRUE(same(r, want)) << "iroot(" << dec(zz) << ", " << n << ")";
  }
}

TEST(Roots, DecimalSize) {
  struct Case {
    const char* z;
    int log10;  // -1 where log10 fails
    int digits;
  } cases[] = {
      {"0", -1, 1},
      {"1", 0, 1},
      {"9", 0, 1},
      {"10", 1, 2},
      {"99", 1, 2},
      {"65535", 4, 5},
      {"65536", 4, 5},
      {"-12345678901", -1, 11},
      {"10000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
       100, 101},
      {"9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999",
       99, 100},
  };
  for (const auto& c : cases) {
    ZOwner z(to_big(c.z));
    if (c.log10 >= 0) {
      EXPECT_EQ(zlog10(z), c.log10) << c.z;
    }
    EXPECT_EQ(zdigits(z), c.digits) << c.z;
  }
}

// Powers of ten and their neighbours, then random values, against the length
// of GMP's decimal text.
TEST(Roots, DecimalSizeMatchesGmp) {
  std::vector<std::string> texts;
  Mpz p(1);
  for (int k = 0; k <= 700; ++k) {
    for (int off : {-1, 0, 1}) {
      Mpz v;
      if (off < 0)
        mpz_sub_ui(v, p, 1);
      else
        mpz_add_ui(v, p, static_cast<unsigned long>(off));
      texts.push_back(v.str());
    }
    mpz_mul_ui(p, p, 10);
  }
  std::mt19937_64 rng(9);
  for (int i = 0; i < 300; ++i) {
    Mpz v;
    testing::random_mpz(rng, 1 + rng() % 5000, rng() % 2, v);
    texts.push_back(v.str());
  }
  for (const auto& text : texts) {
    ZOwner z(to_big(text.c_str()));
    const int want = static_cast<int>(text.size()) - (text[0] == '-' ? 1 : 0);
    EXPECT_EQ(zdigits(z), want) << text;
    if (ztest(z) > 0) {
      EXPECT_EQ(zlog10(z), want - 1) << text;
    }
  }
}

TEST(Roots, FactorRemovalEdges) {
  struct Case {
    const char* z;
    const char* f;
    int count;
    const char* rem;
  } cases[] = {
      {"540", "3", 3, "20"},
      {"-540", "3", 3, "20"},
      {"540", "-3", 3, "20"},
      {"48", "4", 2, "3"},
      {"48", "2", 4, "3"},
      {"7", "2", 0, "7"},
      {"-7", "2", 0, "7"},
      {"0", "3", 0, "0"},
      {"0", "1000000000000000000000", 0, "0"},
      {"3802951800684688204490109616128", "2", 100, "3"},  // 2^100 * 3
      {"3802951800684688204490109616128", "16", 25, "3"},
      {"3802951800684688204490109616128", "8", 33, "6"},
      {"65536", "65536", 1, "1"},
      {"65535", "65537", 0, "65535"},
  };
  for (const auto& c : cases) {
    ZOwner r;
    EXPECT_EQ(zfacrem(ZOwner(to_big(c.z)), ZOwner(to_big(c.f)), r.out()), c.count) << c.z << " / " << c.f;
    zcheck(r);
    EXPECT_EQ(dec(r), c.rem) << c.z << " / " << c.f;
  }
}

// z = m * f^k for random m, f and k, so that every path of the square table
// (climbing, stopping on a remainder, stopping on length, walking back) is
// taken; the count comes from GMP.
TEST(Roots, FactorRemovalMatchesGmp) {
  std::mt19937_64 rng(13);
  for (int round = 0; round < 300; ++round) {
    Mpz f, m, z;
    if (round % 3 == 0)
      mpz_set_ui(f, 2 + rng() % 30);
    else
      testing::random_mpz(rng, 2 + rng() % 80, false, f);
    testing::random_mpz(rng, 1 + rng() % 200, rng() % 2, m);
    mpz_pow_ui(z, f, rng() % 70);
    mpz_mul(z, z, m);
    ZOwner zz(to_big(z)), zf(to_big(f)), r;
    const int count = zfacrem(zz, zf, r.out());
    Mpz abs_z, want;
    mpz_abs(abs_z, z);
    const unsigned long want_count = mpz_remove(want, abs_z, f);
    EXPECT_EQ(static_cast<unsigned long>(count), want_count) << dec(zz) << " / " << dec(zf);
    EXPECT_TRUE(same(r, want)) << dec(zz) << " / " << dec(zf);
  }
}

TEST(Roots, GcdRemoval) {
  struct Case {
    const char* a;
    const char* b;
    const char* want;
  } cases[] = {
      {"540", "6", "5"},
      {"7", "5", "7"},
      {"-7", "5", "-7"},
      {"-12", "4", "3"},
      {"12", "0", "1"},
      {"0", "0", "0"},
      {"0", "1", "0"},
      {"0", "-1", "0"},
      {"0", "6", "0"},  // would loop for ever: gcd(0, 6) stays 6
      {"0", "-1000000000000000000000", "0"},
      {"12", "6", "1"},
      {"72", "12", "1"},
      {"1000000000000000000000000000007", "10", "1000000000000000000000000000007"},
      {"-7", "-7", "1"},
  };
  for (const auto& c : cases) {
    ZOwner r;
    zgcdrem(ZOwner(to_big(c.a)), ZOwner(to_big(c.b)), r.out());
    zcheck(r);
    EXPECT_EQ(dec(r), c.want) << "gcdrem(" << c.a << ", " << c.b << ")";
  }
}

TEST(Roots, GcdRemovalMatchesGmp) {
  std::mt19937_64 rng(17);
  for (int round = 0; round < 200; ++round) {
    // Values built from a few shared small primes so that factors repeat.
    Mpz a, b, g;
    testing::random_mpz(rng, 1 + rng() % 60, false, a);
    testing::random_mpz(rng, 1 + rng() % 60, false, b);
    static const unsigned long kPrimes[] = {2, 3, 5, 7, 65521};
    for (unsigned long p : kPrimes) {
      for (unsigned long e = rng() % 4; e > 0; --e) mpz_mul_ui(a, a, p);
      if (rng() % 2) mpz_mul_ui(b, b, p);
    }
    if (rng() % 2) mpz_neg(b, b);
    ZOwner za(to_big(a)), zb(to_big(b)), r;
    zgcdrem(za, zb, r.out());
    // Oracle: divide out the gcd until nothing is shared.
    Mpz want;
    mpz_set(want, a);
    for (;;) {
      mpz_gcd(g, want, b);
      if (mpz_cmp_ui(g.get(), 1) == 0) break;
      mpz_divexact(want, want, g);
    }
    EXPECT_TRUE(same(r, want)) << "gcdrem(" << dec(za) << ", " << dec(zb) << ")";
  }
}

TEST(Roots, LowFactor) {
  struct Case {
    const char* z;
    std::int32_t count;
    int want;
  } cases[] = {
      {"91", 10, 7},
      {"91", 3, 1},  // only 2, 3 and 5 are tried
      {"91", 4, 7},
      {"12", 0, 1},
      {"12", -2147483647 - 1, 1},
      {"0", 5, 1},
      {"10", 1, 2},
      {"-15", 5, 3},
      {"1", 100, 1},
      {"-1", 100, 1},
      {"49", 4, 7},
      {"49", 3, 1},
      {"4294967297", 200, 641},  // 2^32 + 1
      {"4294967297", 115, 0},    // 641 is the 116th prime
      {"1000000000000000000000000000007", 5, 1},
  };
  for (const auto& c : cases) {
    const int want = c.want == 0 ? 1 : c.want;
    EXPECT_EQ(zlowfactor(ZOwner(to_big(c.z)), c.count), want) << "lfactor(" << c.z << ", " << c.count << ")";
  }
}

TEST(Roots, LowFactorMatchesTrialDivision) {
  std::mt19937_64 rng(19);
  for (int round = 0; round < 200; ++round) {
    Mpz z;
    testing::random_mpz(rng, 2 + rng() % 40, rng() % 2, z);
    const std::int32_t count = static_cast<std::int32_t>(rng() % 300);
    // The first count primes in order, the first one dividing z.
    int want = 1;
    Mpz p(2);
    for (std::int32_t i = 0; i < count; ++i, mpz_nextprime(p, p)) {
      if (mpz_divisible_p(z, p)) {
        want = static_cast<int>(mpz_get_ui(p));
        break;
      }
    }
    ZOwner zz(to_big(z));
    EXPECT_EQ(zlowfactor(zz, count), want) << "lfactor(" << dec(zz) << ", " << count << ")";
  }
}

TEST(Roots, SmallPrimeTest) {
  for (std::uint32_t i = 3; i < 20000; i += 2) {
    Mpz v(i);
    EXPECT_EQ(odd_is_prime(i), mpz_probab_prime_p(v, 30) != 0) << i;
  }
}

}  // namespace
}  // namespace qx
