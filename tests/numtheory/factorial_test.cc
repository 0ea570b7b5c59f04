// Factorials, prime products, permutations, combinations, Fibonacci numbers,
// integer powers and powers of ten, against GMP.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "testing/bigint.h"
#include "numtheory/numtheory.h"

namespace qx {
namespace {

using testing::Mpz;
using testing::dec;
using testing::error_of;
using testing::same;
using testing::to_big;

// Runs op on decimal operands and gives the decimal result.
std::string run1(void (*op)(BigInt, BigInt*), const char* a) {
  // The operands are owned for the length of the call, so they are released even if op throws or
  // zcheck fails.
  ZOwner x(to_big(a)), r;
  op(x, r.out());
  // zcheck gets the digit record itself before it becomes text: a decimal string reads the same
  // whether or not the digits carry leading zeros.
  zcheck(r);
  return dec(r);
}
// Two-operand twin of run1. Operand order is kept, so run2(zperm, "5", "2") is perm(5, 2) = 5 * 4
// = 20.
std::string run2(void (*op)(BigInt, BigInt, BigInt*), const char* a, const char* b) {
  ZOwner x(to_big(a)), y(to_big(b)), r;
  op(x, y, r.out());
  zcheck(r);
  return dec(r);
}

// Several cases break two rules at once and so pin which check comes first: -2^40 is both negative
// and too large for fact, and must be reported as negative. For comb and perm it is the count that
// is too large, not n. comb(2^32, 2^31) sits exactly at half of n, so swapping k for n - k cannot
// bring it below the limit.
TEST(Factorial, Errors) {
  struct Case {
    const char* name;
    // The operands are built inside the closure, so nothing is evaluated, and nothing can throw,
    // until error_of runs it.
    std::function<void(BigInt*)> op;
    const char* message;
  } cases[] = {
      {"fact(-1)", [](BigInt* r) { zfact(ZOwner(to_big("-1")), r); }, "Negative argument for factorial"},
      {"fact(2^31)", [](BigInt* r) { zfact(ZOwner(to_big("2147483648")), r); }, "Very large factorial"},
      {"fact(-2^40)", [](BigInt* r) { zfact(ZOwner(to_big("-1099511627776")), r); },
       "Negative argument for factorial"},
      {"pfact(-5)", [](BigInt* r) { zpfact(ZOwner(to_big("-5")), r); }, "Negative argument for factorial"},
      {"pfact(2^31)", [](BigInt* r) { zpfact(ZOwner(to_big("2147483648")), r); }, "Very large factorial"},
      {"perm(-1, 0)", [](BigInt* r) { zperm(ZOwner(to_big("-1")), ZOwner(to_big("0")), r); },
       "Negative argument for permutation"},
      {"perm(5, -1)", [](BigInt* r) { zperm(ZOwner(to_big("5")), ZOwner(to_big("-1")), r); },
       "Negative argument for permutation"},
      {"perm(3, 5)", [](BigInt* r) { zperm(ZOwner(to_big("3")), ZOwner(to_big("5")), r); },
       "Second arg larger than first in permutation"},
      {"perm(2^40, 2^31)",
       [](BigInt* r) { zperm(ZOwner(to_big("1099511627776")), ZOwner(to_big("2147483648")), r); },
       "Very large permutation"},
      {"comb(-1, 0)", [](BigInt* r) { zcomb(ZOwner(to_big("-1")), ZOwner(to_big("0")), r); },
       "Negative argument for combinatorial"},
      {"comb(3, 5)", [](BigInt* r) { zcomb(ZOwner(to_big("3")), ZOwner(to_big("5")), r); },
       "Second arg larger than first for combinatorial"},
      {"comb(2^32, 2^31)",
       [](BigInt* r) { zcomb(ZOwner(to_big("4294967296")), ZOwner(to_big("2147483648")), r); },
       "Very large combinatorial"},
      {"fib(2^31)", [](BigInt* r) { zfib(ZOwner(to_big("2147483648")), r); }, "Very large Fibonacci number"},
      {"fib(-2^31)", [](BigInt* r) { zfib(ZOwner(to_big("-2147483648")), r); },
       "Very large Fibonacci number"},
      {"2^(2^31)", [](BigInt* r) { zpowi(ZOwner(to_big("2")), ZOwner(to_big("2147483648")), r); },
       "Raising to very large power"},
      {"(-3)^(2^40)", [](BigInt* r) { zpowi(ZOwner(to_big("-3")), ZOwner(to_big("1099511627776")), r); },
       "Raising to very large power"},
  };
  for (const auto& c : cases) {
    // No case is meant to store a result, so r starts on the shared zero constant and is not
    // freed.
    BigInt r = zconst_zero;
    // error_of gives "" when the call returns normally, so a missing error fails here just as a
    // wrong message does.
    EXPECT_EQ(error_of([&] { c.op(&r); }), c.message) << c.name;
  }
}

// Results that could not be held (a BigInt has fewer than 2^31 bits) are
// refused before any work.
TEST(Factorial, ImpossibleSizesRefusedAtOnce) {
  struct Case {
    const char* name;
    std::function<void(BigInt*)> op;
  } cases[] = {
      // log2(10^8 !) is about 2.5e9.
      {"fact(10^8)", [](BigInt* r) { zfact(ZOwner(to_big("100000000")), r); }},
      {"fact(2^31 - 1)", [](BigInt* r) { zfact(ZOwner(to_big("2147483647")), r); }},
      // theta(2 * 10^9) / ln 2 is about 2.9e9.
      {"pfact(2 * 10^9)", [](BigInt* r) { zpfact(ZOwner(to_big("2000000000")), r); }},
      {"comb(2^40, 2^30)", [](BigInt* r) { zcomb(ZOwner(to_big("1099511627776")), ZOwner(to_big("1073741824")), r); }},
      // About 2^31 + 2^30 bits, from the entropy bound.
      {"comb(2^31 + 2^30, 2^30)", [](BigInt* r) {
         zcomb(ZOwner(to_big("3221225472")), ZOwner(to_big("1073741824")), r);
       }},
      {"perm(10^9, 5 * 10^8)", [](BigInt* r) { zperm(ZOwner(to_big("1000000000")), ZOwner(to_big("500000000")), r); }},
      {"3^(2^31 - 1)", [](BigInt* r) { zpowi(ZOwner(to_big("3")), ZOwner(to_big("2147483647")), r); }},
      {"10^(10^9)", [](BigInt* r) { zpowi(ZOwner(to_big("10")), ZOwner(to_big("1000000000")), r); }},
      {"(2^64)^(2^26)", [](BigInt* r) { zpowi(ZOwner(to_big("18446744073709551616")), ZOwner(to_big("67108864")), r); }},
      {"ztenpow(10^9)", [](BigInt* r) { ztenpow(1000000000, r); }},
  };
  for (const auto& c : cases) {
    BigInt r = zconst_zero;
    EXPECT_EQ(error_of([&] { c.op(&r); }), kNoMemory.text) << c.name;
  }
}

// Besides plain values this fixes the conventions callers see: perm(n, 0) is n, 0^0 is 0, and a
// negative exponent counts by its absolute value. Bases 1 and -1 accept exponents past 2^31, which
// 2 and -3 do not in Errors, because only the parity matters: 2^40 + 1 is odd, so -1 stays -1.
TEST(Factorial, Values) {
  struct Case {
    const char* name;
    // Filled while the array is being built, so all the calls run before the first comparison, and
    // a throw from one of them ends the test with no case checked.
    std::string got;
    const char* want;
  } cases[] = {
      {"fact(0)", run1(zfact, "0"), "1"},
      {"fact(1)", run1(zfact, "1"), "1"},
      {"fact(10)", run1(zfact, "10"), "3628800"},
      {"pfact(0)", run1(zpfact, "0"), "1"},
      {"pfact(1)", run1(zpfact, "1"), "1"},
      {"pfact(2)", run1(zpfact, "2"), "2"},
      {"pfact(10)", run1(zpfact, "10"), "210"},
      {"perm(5, 2)", run2(zperm, "5", "2"), "20"},
      {"perm(5, 5)", run2(zperm, "5", "5"), "120"},
      {"perm(5, 1)", run2(zperm, "5", "1"), "5"},
      {"perm(5, 0) is n", run2(zperm, "5", "0"), "5"},
      {"perm(0, 0)", run2(zperm, "0", "0"), "0"},
      {"perm(10^20, 2)", run2(zperm, "100000000000000000000", "2"),
       "9999999999999999999900000000000000000000"},
      {"comb(5, 2)", run2(zcomb, "5", "2"), "10"},
      {"comb(5, 0)", run2(zcomb, "5", "0"), "1"},
      {"comb(5, 5)", run2(zcomb, "5", "5"), "1"},
      {"comb(0, 0)", run2(zcomb, "0", "0"), "1"},
      {"comb(10^30, 2)", run2(zcomb, "1000000000000000000000000000000", "2"),
       "499999999999999999999999999999500000000000000000000000000000"},
      {"comb(2^40, 2^40 - 2) takes the small side", run2(zcomb, "1099511627776", "1099511627774"),
       "604462909806764831539200"},
      {"fib(0)", run1(zfib, "0"), "0"},
      {"fib(1)", run1(zfib, "1"), "1"},
      {"fib(2)", run1(zfib, "2"), "1"},
      {"fib(3)", run1(zfib, "3"), "2"},
      {"fib(-1)", run1(zfib, "-1"), "1"},
      {"fib(-2)", run1(zfib, "-2"), "-1"},
      {"fib(10)", run1(zfib, "10"), "55"},
      {"fib(-10)", run1(zfib, "-10"), "-55"},
      {"fib(-9)", run1(zfib, "-9"), "34"},
      {"fib(100)", run1(zfib, "100"), "354224848179261915075"},
      {"0^0", run2(zpowi, "0", "0"), "0"},
      {"0^5", run2(zpowi, "0", "5"), "0"},
      {"5^0", run2(zpowi, "5", "0"), "1"},
      {"(-5)^0", run2(zpowi, "-5", "0"), "1"},
      {"(-1)^3", run2(zpowi, "-1", "3"), "-1"},
      {"(-1)^4", run2(zpowi, "-1", "4"), "1"},
      {"1^(2^40)", run2(zpowi, "1", "1099511627776"), "1"},
      {"(-1)^(2^40 + 1)", run2(zpowi, "-1", "1099511627777"), "-1"},
      {"(-2)^3", run2(zpowi, "-2", "3"), "-8"},
      {"2^100", run2(zpowi, "2", "100"), "1267650600228229401496703205376"},
      {"(-3)^5", run2(zpowi, "-3", "5"), "-243"},
      {"12^5", run2(zpowi, "12", "5"), "248832"},
      {"(-10)^3", run2(zpowi, "-10", "3"), "-1000"},
      {"3^(-4) uses |e|", run2(zpowi, "3", "-4"), "81"},
      {"(-7)^(-3) uses |e|", run2(zpowi, "-7", "-3"), "-343"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// op(n) against GMP's gmp(n) for a word n.
bool matches_gmp(void (*op)(BigInt, BigInt*), void (*gmp)(mpz_ptr, unsigned long), unsigned long n) {
  ZOwner arg, r;
  itoz(static_cast<std::int32_t>(n), arg.out());
  op(arg, r.out());
  Mpz want;
  gmp(want, n);
  return same(r, want);
}

TEST(Factorial, PrimeProductIsPrimorial) {
  // Small n, chunk edges of the sieve (4096 integers a chunk), and past the
  // square of the largest sieving prime's neighbourhood.
  for (unsigned long n : {3ul, 4ul, 29ul, 30ul, 31ul, 97ul, 100ul, 101ul, 1000ul, 4095ul, 4096ul, 4097ul,
                          8193ul, 65537ul, 1000003ul}) {
    EXPECT_TRUE(matches_gmp(zpfact, mpz_primorial_ui, n)) << "pfact(" << n << ")";
  }
}

TEST(Factorial, FactorialMatchesGmp) {
  // 70000! flushes word products that would pass 2^31 - 1 (odd factors
  // above 65536 arrive while the word holds more than 15 bits).
  for (unsigned long n : {0ul, 1ul, 2ul, 3ul, 4ul, 5ul, 6ul, 7ul, 8ul, 9ul, 16ul, 17ul, 255ul, 256ul, 1000ul, 4097ul, 4098ul, 8195ul,
                          70000ul}) {
    EXPECT_TRUE(matches_gmp(zfact, mpz_fac_ui, n)) << "fact(" << n << ")";
  }
}

TEST(Factorial, FactorialMatchesGmpAtRandomSizes) {
  std::mt19937_64 rng(29);
  for (unsigned long span : {64ul, 3000ul, 30000ul, 200000ul}) {
    for (int round = 0; round < 4; ++round) {
      const unsigned long n = rng() % span;
      ASSERT_TRUE(matches_gmp(zfact, mpz_fac_ui, n)) << "fact(" << n << ")";
    }
  }
}

// The primes below sieve_prime_bound come from the table, those above it
// from a sieve of their range.
TEST(Factorial, PrimesAboutTheSieveBound) {
  for (unsigned long n : {sieve_prime_bound - 1ul, sieve_prime_bound + 0ul, sieve_prime_bound + 1ul,
                          sieve_prime_bound + 4097ul}) {
    EXPECT_TRUE(matches_gmp(zpfact, mpz_primorial_ui, n)) << "pfact(" << n << ")";
    EXPECT_TRUE(matches_gmp(zfact, mpz_fac_ui, n)) << "fact(" << n << ")";
  }
}

// The digits of the value squared at the last step of zfact(n): the odd
// primes p <= n to the power floor(e(p) / 2), e(p) the exponent of p in n!.
long last_root_digits(unsigned long n) {
  Mpz r, p, q;
  mpz_set_ui(r, 1);
  for (mpz_set_ui(p, 3); mpz_cmp_ui(p.get(), n) <= 0; mpz_nextprime(p, p)) {
    const unsigned long pp = mpz_get_ui(p);
    unsigned long e = 0;
    for (unsigned long m = n / pp; m != 0; m /= pp) e += m;
    mpz_pow_ui(q, p, e / 2);
    mpz_mul(r, r, q);
  }
  return static_cast<long>((mpz_sizeinbase(r, 2) + kDigitBits - 1) / kDigitBits);
}

// zfact's steps switch from the square of r times the group to r (r times
// the group) once r has fact_fused_digits digits: fact of the neighbours n
// whose last steps fall on either side.
TEST(Factorial, FactorialAboutTheFusedStep) {
  unsigned long lo = 3, hi = 16;  // last_root_digits(lo) < T <= last_root_digits(hi)
  while (last_root_digits(hi) < fact_fused_digits) {
    lo = hi;
    hi *= 2;
  }
  while (hi - lo > 1) {
    const unsigned long mid = lo + (hi - lo) / 2;
    (last_root_digits(mid) < fact_fused_digits ? lo : hi) = mid;
  }
  ASSERT_LT(last_root_digits(lo), fact_fused_digits);
  ASSERT_GE(last_root_digits(hi), fact_fused_digits);
  for (unsigned long n : {lo - 1, lo, hi, hi + 1})
    EXPECT_TRUE(matches_gmp(zfact, mpz_fac_ui, n)) << "fact(" << n << ")";
}

// The prime products multiply up to prime_product_leaf factors in a digit
// buffer and split longer lists: pfact and fact of the primes that end a
// list of each length about one and two leaves (with 2 the first factor of
// pfact, and n! taking the odd primes up to n for its exponents' lowest bit).
TEST(Factorial, PrimeProductsAtTheLeafSize) {
  for (int count : {1, prime_product_leaf - 1, prime_product_leaf, prime_product_leaf + 1, 2 * prime_product_leaf,
                    2 * prime_product_leaf + 1}) {
    Mpz p;
    mpz_set_ui(p, 1);
    for (int i = 0; i < count; ++i) mpz_nextprime(p, p);
    const unsigned long n = mpz_get_ui(p);
    EXPECT_TRUE(matches_gmp(zpfact, mpz_primorial_ui, n)) << "pfact(" << n << ")";
    EXPECT_TRUE(matches_gmp(zfact, mpz_fac_ui, n)) << "fact(" << n << ")";
  }
}

TEST(Factorial, PermAndCombMatchGmp) {
  // A fixed seed draws the same n and k in each run, so a failure can be repeated.
  std::mt19937_64 rng(41);
  for (int round = 0; round < 60; ++round) {
    Mpz n;
    // Small n (both sides fit a word) and large n (only k does).
    if (round % 2 == 0)
      mpz_set_ui(n, rng() % 3000);
    else
      testing::random_mpz(rng, 40 + rng() % 200, false, n);
    // The modulus n + 1 lets k reach n itself and avoids a division by zero when n is 0. In odd
    // rounds n has at least 40 bits, so k below 60 cannot exceed it.
    const unsigned long k = round % 2 == 0 ? rng() % (mpz_get_ui(n) + 1) : rng() % 60;
    ZOwner zn(to_big(n)), zk, r;
    itoz(static_cast<std::int32_t>(k), zk.out());

    zcomb(zn, zk, r.out());
    Mpz want;
    mpz_bin_ui(want, n, k);
    EXPECT_TRUE(same(r, want)) << "comb(" << dec(zn) << ", " << k << ")";

    zperm(zn, zk, r.out());
    // zperm gives n for k = 0, where the empty product would be 1, so this case cannot come from
    // the loop below.
    if (k == 0) {
      mpz_set(want, n);
    } else {
      // n! / (n - k)! as the rising product (n - k + 1) ... n.
      Mpz low;
      // k - 1 is unsigned and would wrap for k = 0, which the branch above has already taken. For
      // n = 5 and k = 2, low starts at 4 and the loop forms 4 * 5 = 20.
      mpz_sub_ui(low, n, k - 1);
      mpz_set_ui(want, 1);
      for (unsigned long i = 0; i < k; ++i) {
        mpz_mul(want, want, low);
        mpz_add_ui(low, low, 1);
      }
    }
    EXPECT_TRUE(same(r, want)) << "perm(" << dec(zn) << ", " << k << ")";
  }
}

// comb(n, k) for word-sized n takes the prime powers when the smaller side
// j is at least n / comb_sieve_share, and the quotient of the falling
// product by j! below that: both sides of the switch, and k or n - k as
// the smaller side.
TEST(Factorial, CombOnBothSidesOfTheSieveShare) {
  std::mt19937_64 rng(43);
  for (int round = 0; round < 40; ++round) {
    // n is a multiple of the share, at least twice it, plus a remainder below it. The quotient
    // taken next is therefore at least 2, and edge - 1 is still a valid side of 1 or more.
    const unsigned long n = comb_sieve_share * (2 + rng() % 300) + rng() % comb_sieve_share;
    const unsigned long edge = n / comb_sieve_share;
    for (unsigned long j : {edge - 1, edge, edge + 1, n / 2, 1ul}) {
      // comb(n, j) equals comb(n, n - j), so odd rounds pass the other side and expect the same
      // value, which makes zcomb find the smaller side itself.
      const unsigned long k = round % 2 == 0 ? j : n - j;
      ZOwner zn, zk, r;
      itoz(static_cast<std::int32_t>(n), zn.out());
      itoz(static_cast<std::int32_t>(k), zk.out());
      zcomb(zn, zk, r.out());
      Mpz want;
      mpz_bin_uiui(want, n, k);
      // ASSERT stops at the first mismatch, since one wrong switch could otherwise report up to
      // 200 failures.
      ASSERT_TRUE(same(r, want)) << "comb(" << n << ", " << k << ")";
    }
  }
  // n just below 2^31 with a small side (the falling product), and n above
  // 2^31 with a large one.
  for (const char* nk : {"2147483647 100", "2147483647 2147483600", "4294967296 3000", "1000000000000 70"}) {
    Mpz n, k;
    // One string holds both operands, so it can also label a failure. get() is needed because a
    // variadic call would not convert an Mpz to the pointer that %Zd expects. In the second pair
    // the smaller side is 2147483647 - 2147483600 = 47.
    gmp_sscanf(nk, "%Zd %Zd", n.get(), k.get());
    ZOwner zn(to_big(n.get())), zk(to_big(k.get())), r;
    zcomb(zn, zk, r.out());
    Mpz want;
    // n stays an mpz because it may pass 2^32, while k is at most 2147483600 and fits an unsigned
    // long of 32 bits.
    mpz_bin_ui(want, n, mpz_get_ui(k));
    EXPECT_TRUE(same(r, want)) << "comb(" << nk << ")";
  }
}

TEST(Factorial, FibonacciMatchesGmp) {
  std::mt19937_64 rng(7);
  std::vector<long> ns = {3, 4, 5, 63, 64, 65, 1023, 1024, 65535, 65536, 100001};
  for (int i = 0; i < 40; ++i) ns.push_back(static_cast<long>(rng() % 20000));
  for (long n : ns) {
    // The sign is applied to the argument only; GMP has no negative indexes, so the expected value
    // is computed from n and corrected afterwards.
    for (long s : {n, -n}) {
      ZOwner arg, r;
      itoz(static_cast<std::int32_t>(s), arg.out());
      zfib(arg, r.out());
      Mpz want;
      mpz_fib_ui(want, static_cast<unsigned long>(n));
      // An even n makes n + 1 odd and flips the sign: F(-4) is -3, but F(-5) stays 5.
      if (s < 0 && n % 2 == 0) mpz_neg(want, want);  // F(-n) = (-1)^(n+1) F(n)
      EXPECT_TRUE(same(r, want)) << "fib(" << s << ")";
    }
  }
}

TEST(Factorial, PowerMatchesGmp) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 300; ++round) {
    Mpz base;
    switch (round % 5) {
      case 0:  // small bases, including 2, 10 and the even ones
        // The draw is converted to long before 20 is subtracted; in unsigned arithmetic a small
        // draw would wrap. The range is -20 to 20, so zero bases occur too.
        mpz_set_si(base, static_cast<long>(rng() % 41) - 20);
        break;
      case 1:  // an odd multi-digit base times a power of two
        testing::random_mpz(rng, 1 + rng() % 100, rng() % 2, base);
        mpz_mul_2exp(base, base, rng() % 40);
        break;
      default:
        testing::random_mpz(rng, 1 + rng() % 300, rng() % 2, base);
    }
    // The first 50 rounds walk through the exponents 0 to 9, which random draws up to 199 would
    // seldom hit. Since round also picks the kind of base, the small bases meet just 0 and 5 in
    // this stretch.
    unsigned long e = round < 50 ? static_cast<unsigned long>(round % 10) : rng() % 200;
    ZOwner zb(to_big(base)), ze, r;
    itoz(static_cast<std::int32_t>(e), ze.out());
    zpowi(zb, ze, r.out());
    Mpz want;
    // GMP gives 1 for 0^0, so a zero base is split off before asking it. For positive exponents
    // both sides agree on 0.
    if (mpz_sgn(base.get()) == 0)
      mpz_set_ui(want, 0);  // 0^0 is 0 here
    else
      mpz_pow_ui(want, base, e);
    EXPECT_TRUE(same(r, want)) << dec(zb) << "^" << e;
  }
}

TEST(Factorial, TenPowers) {
  for (std::int32_t n : {-3, 0, 1, 2, 3, 4, 5, 16, 17, 31, 32, 100, 1000, 4095, 4096, 5003}) {
    ZOwner r;
    ztenpow(n, r.out());
    Mpz want;
    // A negative n is expected to give 10^0 = 1. The clamp comes before the conversion, which
    // would turn -3 into a huge exponent.
    mpz_ui_pow_ui(want, 10, n < 0 ? 0 : static_cast<unsigned long>(n));
    EXPECT_TRUE(same(r, want)) << "10^" << n;
  }
}

// A result record may be one of the operand records.
TEST(Factorial, ResultMayAliasOperand) {
  BigInt z = to_big("12");
  BigInt e = to_big("5");
  // A BigInt is a plain record with a pointer to its digits. Once the call overwrites z, this copy
  // is the last handle on the operand's array, which has to outlive the call and be freed
  // afterwards.
  const BigInt z_old = z;
  zpowi(z, e, &z);
  EXPECT_EQ(dec(z), "248832");
  zfree(z_old);
  const BigInt e_old = e;
  // F(5) is 5, so the text does not change, yet the result must have digits of its own: e_old and
  // e are both freed.
  zfib(e, &e);
  EXPECT_EQ(dec(e), "5");
  zfree(e_old);
  zfree(z);
  zfree(e);

  // The product trees write their result only at the end: fact and pfact
  // into their argument, comb and perm into either argument.
  struct Case {
    const char* name;
    // One signature serves all the functions; fact and pfact ignore k, so for them the pass into k
    // writes to an unrelated record.
    std::function<void(BigInt, BigInt, BigInt*)> op;
    const char* n;
    const char* k;
    const char* want;
  } cases[] = {
      {"fact", [](BigInt n, BigInt, BigInt* r) { zfact(n, r); }, "25", "0", "15511210043330985984000000"},
      {"pfact", [](BigInt n, BigInt, BigInt* r) { zpfact(n, r); }, "30", "0", "6469693230"},
      {"comb", [](BigInt n, BigInt k, BigInt* r) { zcomb(n, k, r); }, "40", "20", "137846528820"},
      {"comb, large n", [](BigInt n, BigInt k, BigInt* r) { zcomb(n, k, r); }, "100000000000000000000", "5",
       "83333333333333333325000000000000000000291666666666666666662500000000000000000020000000000000000000"},
      {"perm", [](BigInt n, BigInt k, BigInt* r) { zperm(n, k, r); }, "30", "10", "109027350432000"},
  };
  for (const auto& c : cases) {
    for (int into = 0; into < 2; ++into) {
      // Built anew in each pass, because the previous pass has freed both operands.
      BigInt n = to_big(c.n);
      BigInt k = to_big(c.k);
      // Must be taken before the call, which replaces the digits pointer in the chosen record.
      const BigInt old = into == 0 ? n : k;
      c.op(n, k, into == 0 ? &n : &k);
      EXPECT_EQ(dec(into == 0 ? n : k), c.want) << c.name << (into == 0 ? " into n" : " into k");
      // Three releases for three arrays: the overwritten operand through old, then the result and
      // the untouched operand through n and k. A result that reused its operand's array would be
      // freed twice here.
      zfree(old);
      zfree(n);
      zfree(k);
    }
  }
}

}  // namespace
}  // namespace qx
