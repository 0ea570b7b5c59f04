// The fixed-point kernels against the rational-series reference: for random
// moderate arguments and precisions 0 to 200, every function gives the very
// rational the reference gives, wherever no guard places were added.
#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "numtheory/numtheory.h"
#include "transcendental/fixed.h"
#include "transcendental/reference.h"

namespace qx {
namespace {

#ifdef QX_SYSTEM_ALLOC
constexpr int kCases = 12;
#else
constexpr int kCases = 120;
#endif
constexpr int kMaxPlaces = 200;

using Unary = Rational* (*)(const Rational*, const Rational*);
using Binary = Rational* (*)(const Rational*, const Rational*, const Rational*);

struct Draw {
  std::mt19937_64 gen{4711};
  long pick(long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(gen); }
  // A rational in [lo, hi] with a denominator up to 1000 (1 a time in four).
  Rational* in(long lo, long hi) {
    long den = pick(0, 3) == 0 ? 1 : pick(2, 1000);
    return iitoq(static_cast<std::int32_t>(pick(lo * den, hi * den)), static_cast<std::int32_t>(den));
  }
};

bool same(const Rational* a, const Rational* b) { return zrel(a->num, b->num) == 0 && zrel(a->den, b->den) == 0; }

Rational* tenth(int k) {
  QRef e(itoq(-k));
  return qpowi(qten, e);
}

struct Case {
  const char* name;
  Unary mine = nullptr, ref = nullptr;
  Binary mine2 = nullptr, ref2 = nullptr;
  long lo, hi;    // range of the first argument
  long lo2, hi2;  // of the second
};

const Case kTable[] = {
    {"sqrt", qsqrt, qsqrt, nullptr, nullptr, 0, 100, 0, 0},
    {"exp", qexp, reference::qexp, nullptr, nullptr, -5, 5, 0, 0},
    {"log", qln, reference::qln, nullptr, nullptr, 0, 100, 0, 0},
    {"cosh", qcosh, reference::qcosh, nullptr, nullptr, -5, 5, 0, 0},
    {"sinh", qsinh, reference::qsinh, nullptr, nullptr, -5, 5, 0, 0},
    {"tanh", qtanh, reference::qtanh, nullptr, nullptr, -5, 5, 0, 0},
    {"cos", qcos, reference::qcos, nullptr, nullptr, -20, 20, 0, 0},
    {"sin", qsin, reference::qsin, nullptr, nullptr, -20, 20, 0, 0},
    {"tan", qtan, reference::qtan, nullptr, nullptr, -20, 20, 0, 0},
    {"asin", qasin, reference::qasin, nullptr, nullptr, -1, 1, 0, 0},
    {"acos", qacos, reference::qacos, nullptr, nullptr, -1, 1, 0, 0},
    {"atan", qatan, reference::qatan, nullptr, nullptr, -20, 20, 0, 0},
    {"atan2", nullptr, nullptr, qatan2, reference::qatan2, -10, 10, -10, 10},
    {"pow", nullptr, nullptr, qpower, reference::qpower, 1, 10, -2, 2},
    {"root", nullptr, nullptr, qroot, reference::qroot, 0, 1000, 3, 9},
};

TEST(TranscendentalKernels, SameRationalsAsTheReference) {
  Draw d;
  for (const Case& c : kTable) {
    int compared = 0;
    for (int i = 0; i < kCases; ++i) {
      QRef x(d.in(c.lo, c.hi)), y;
      if (c.mine2) y.reset(c.lo2 == 3 ? itoq(static_cast<std::int32_t>(d.pick(c.lo2, c.hi2))) : d.in(c.lo2, c.hi2));
      if (c.mine2 == qpower && qis_int(y)) y.reset(qinc(QRef(qscale(y, -1))));
      if (c.mine == qln && qis_zero(x)) x.reset(iitoq(1, 7));
      const int places = static_cast<int>(d.pick(0, kMaxPlaces));
      QRef eps(tenth(places));
      std::string what = std::string(c.name) + " at precision " + std::to_string(places);
      const long before = qguarded_count();
      std::string mine, ref;
      QRef r, want;
      try {
        r.reset(c.mine ? c.mine(x, eps) : c.mine2(x, y, eps));
      } catch (const ArithError& e) {
        mine = e.message ? e.message : "";
      }
      if (qguarded_count() != before) continue;
      try {
        want.reset(c.ref ? c.ref(x, eps) : c.ref2(x, y, eps));
      } catch (const ArithError& e) {
        ref = e.message ? e.message : "";
      }
      ++compared;
      EXPECT_EQ(mine, ref) << what;
      if (r && want) {
        EXPECT_TRUE(same(r, want)) << what << " differs";
      }
    }
    // Most moderate cases take no guard places: the comparison is not empty.
    EXPECT_GE(compared, kCases / 3) << c.name;
  }
}

TEST(TranscendentalKernels, PiAsTheReference) {
  for (int places : {0, 1, 2, 7, 30, 99, 100, 101, 300, 1000, 2500}) {
    QRef eps(tenth(places));
    QRef r(qpi(eps)), want(reference::qpi(eps));
    EXPECT_TRUE(same(r, want)) << places;
  }
}

// The fast pi (Chudnovsky's series, the written sum's tail added back)
// gives the written sum's value wherever it decides: at every place count
// up to 1200 bits, and at random ones up to 40000.
TEST(TranscendentalKernels, FastPiAsTheWrittenSum) {
  std::mt19937_64 gen(314);
  std::vector<std::int32_t> counts;
  for (std::int32_t b = 1; b <= 1200; ++b) counts.push_back(b);
  for (int i = 0; i < 30; ++i) counts.push_back(static_cast<std::int32_t>(gen() % 40000) + 1200);
  int decided = 0;
  for (std::int32_t bits : counts) {
    ZOwner fast, written;
    if (!zfixed_pi_fast(bits, fast.out())) continue;
    ++decided;
    zfixed_pi_written(bits, written.out());
    EXPECT_EQ(zrel(fast, written), 0) << bits << " bits";
  }
  // Below 128 bits the written sum is taken; above, nearly every count is
  // decided.
  EXPECT_GE(decided, static_cast<int>(counts.size()) - 128) << "decided";
}

// A random magnitude of exactly bits bits.
void random_bits(std::mt19937_64& gen, std::int32_t bits, BigInt* res) {
  std::vector<Digit> digits((bits + kDigitBits - 1) / kDigitBits);
  for (Digit& dg : digits) dg = static_cast<Digit>(gen());
  const int top = (bits - 1) % kDigitBits;
  digits.back() &= static_cast<Digit>((DoubleDigit{2} << top) - 1);
  digits.back() |= static_cast<Digit>(DoubleDigit{1} << top);
  zcopy(BigInt{digits.data(), static_cast<std::int32_t>(digits.size()), 0}, res);
}

// A series step through the held ratio against the exact step, for ratios
// with long numerators over powers of two (as from roots) and over odd
// denominators, and terms of every length up to the grid's, on both sides
// of kMuldersLimbs and of kHighProductLimbs.
TEST(TranscendentalKernels, SeriesStepAsTheExactStep) {
  std::mt19937_64 gen(1618);
  const std::int32_t high = kHighProductLimbs * 64, mulders = kMuldersLimbs * 64;
  for (std::int32_t bits : {200, 700, 3000, mulders + 300, high - 300, high + 700}) {
    for (int shape = 0; shape < 2; ++shape) {
      ZOwner num, den;
      random_bits(gen, bits, num.out());
      if (shape == 0) {
        ZOwner odd;
        zbitvalue(bits + 2, den.out());
        zadd(num, zconst_one, odd.out());
        if (!zis_odd(num)) num.swap(odd);
      } else {
        ZOwner d, g, rn, rd;
        random_bits(gen, bits + 3, d.out());
        zgcd(num, d, g.out());
        zquo(num, g, rn.out());
        zquo(d, g, rd.out());
        num.swap(rn);
        den.swap(rd);
      }
      QRef q(qfrom_parts(num, den));
      SeriesRatio ratio(q, bits);
      const int cases = bits > 20000 ? 6 : bits > 10000 ? 30 : 60;
      for (int i = 0; i < cases; ++i) {
        // Half the terms within the top eighth of the grid, the longest.
        const std::int32_t span = (i & 2) != 0 ? bits : std::max(1, bits / 8);
        const auto tb = bits + 1 - static_cast<std::int32_t>(gen() % static_cast<std::uint64_t>(span));
        // Divisors of 1 (the logarithm's steps) and small ones make the
        // fraction decide the rounding often; large ones are the arcsine's.
        const auto k = static_cast<std::int32_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? gen() % 4 + 1 : gen() % 5000 + 1);
        const bool asin_like = (i & 4) != 0;
        ZOwner t, want;
        random_bits(gen, tb, t.out());
        const std::int32_t c = asin_like ? k : 1;
        const std::int32_t m1 = k == 0 ? 1 : k + 1, m2 = k == 0 ? 1 : k + 2;
        const BigInt mine = ratio.next(t, c, c, m1, m2);
        ZOwner tc1, tc;
        zmuli(t, c, tc1.out());
        zmuli(tc1, c, tc.out());
        zfixed_step(tc, q->num, q->den, m1, m2, want.out());
        EXPECT_EQ(zrel(mine, want), 0) << bits << " places, shape " << shape << ", a term of " << tb << " bits";
      }
    }
  }
}

// A step whose divisor den m1 m2 passes 2^31 or even 2^63 (a series of an
// argument with a large denominator) against the rounded quotient of the
// whole product: the tests that pick the one-word division must not form
// the divisor first.
TEST(TranscendentalKernels, StepWithLargeDivisorsAsRoundedQuotient) {
  std::mt19937_64 gen(2147);
  const std::int32_t dens[] = {1, 3, 46341, 65535, kMaxInt, 1 << 30};
  const std::int32_t ms[] = {1, 2, 3, 46340, 46341, 1 << 16, kMaxInt};
  for (std::int32_t d : dens)
    for (std::int32_t m1 : ms)
      for (std::int32_t m2 : {1, 7, 65536, kMaxInt}) {
        ZOwner t, den, num, want, mine, p, d1, d2;
        random_bits(gen, 200, t.out());
        itoz(d, den.out());
        random_bits(gen, 40, num.out());
        zfixed_step(t, num, den, m1, m2, mine.out());
        zmul(t, num, p.out());
        zmuli(den, m1, d1.out());
        zmuli(d1, m2, d2.out());
        zround_div(p, d2, want.out());
        EXPECT_EQ(zrel(mine, want), 0) << d << " * " << m1 << " * " << m2;
      }
}

// The exponential and cosine series of a = 1/2^p (whose terms are divided
// several at a time) against the same series step by step.
TEST(TranscendentalKernels, WordRatioSeriesAsStepByStep) {
  for (int p : {1, 2, 3, 5, 12}) {
    for (std::int32_t bits : {40, 300, 3000, 20000}) {
      for (int kind = 0; kind < 3; ++kind) {  // exp, cos, cosh
        QRef a(iitoq(1, 1 << p)), limit(qshare(qone, bits - 4));
        ZOwner mine;
        if (kind == 0)
          zfixed_exp(a, limit, bits, 0, mine.out());
        else
          zfixed_cos(a, limit, bits, kind == 1, 0, nullptr, mine.out());
        ZOwner t, sum, lim;
        zbitvalue(bits, t.out());
        zbitvalue(bits, sum.out());
        zfloor_fixed(limit, bits, lim.out());
        for (std::int32_t k = 1; zrel(t, lim) > 0; ++k) {
          ZOwner next, s;
          if (kind == 0)
            zfixed_step(t, a->num, a->den, k, 1, next.out());
          else
            zfixed_step(t, a->num, a->den, 2 * k - 1, 2 * k, next.out());
          t.swap(next);
          if (kind == 1 && (k & 1))
            zsub(sum, t, s.out());
          else
            zadd(sum, t, s.out());
          sum.swap(s);
        }
        EXPECT_EQ(zrel(mine, sum), 0) << "kind " << kind << ", 1/2^" << p << ", " << bits << " places";
      }
    }
  }
}

// The in-place partial sum against zadd and zsub, through sign changes,
// cancellation to zero and growth past its first room.
TEST(TranscendentalKernels, FixedSumAsAddAndSub) {
  std::mt19937_64 gen(577);
  ZOwner start, want;
  random_bits(gen, 90, start.out());
  zcopy(start, want.out());
  FixedSum sum(start, 100);
  for (int i = 0; i < 400; ++i) {
    ZOwner t, next;
    if (i % 50 == 7) {
      zcopy(want, t.out());  // down to exactly zero
    } else {
      random_bits(gen, static_cast<std::int32_t>(gen() % (i < 200 ? 120 : 700)) + 1, t.out());
      if (gen() & 1) {
        BigInt neg = t.release();
        neg.sign = 1;
        t.assign(neg);
      }
    }
    const bool subtract = (gen() & 1) != 0 || i % 50 == 7;
    if (subtract) {
      sum.sub(t);
      zsub(want, t, next.out());
    } else {
      sum.add(t);
      zadd(want, t, next.out());
    }
    want.swap(next);
    ASSERT_EQ(zrel(sum.value(), want), 0) << "step " << i;
    ASSERT_EQ(zis_neg(sum.value()), zis_neg(want)) << "step " << i;
  }
}

// The division by a word through its reciprocal against zdivi: divisors
// of every normalization shift, the extremes 2 and 2^31 - 1, dividends of
// one digit to a few hundred, of either sign.
TEST(TranscendentalKernels, WordDivisionAsZdivi) {
  std::mt19937_64 gen(2718);
  for (int i = 0; i < 3000; ++i) {
    const int len = i < 100 ? 1 + i % 3 : static_cast<int>(gen() % 300) + 1;
    std::vector<Digit> digits(len);
    for (Digit& dg : digits) dg = static_cast<Digit>(gen());
    if (i % 7 == 0) digits.back() = static_cast<Digit>(kDigitMask);
    if (digits.back() == 0) digits.back() = 1;
    const int shift = static_cast<int>(gen() % 31);
    std::int32_t d = static_cast<std::int32_t>((gen() >> 33) >> shift);
    if (i % 11 == 0) d = 2;
    if (i % 13 == 0) d = kMaxInt;
    if (d < 2) d = 3;
    const BigInt z{digits.data(), len, static_cast<std::int32_t>(gen() & 1)};
    ZOwner mine, want;
    const std::int32_t r = zdiv_word(z, d, mine.out());
    const std::int32_t rw = zdivi(z, d, want.out());
    EXPECT_EQ(r, rw) << len << " digits by " << d;
    EXPECT_EQ(zrel(mine, want), 0) << len << " digits by " << d;
  }
}

// The integer square root against GMP, on both sides of the word-sized
// base case and on perfect squares.
TEST(TranscendentalKernels, IntegerSquareRootAsGmp) {
  std::mt19937_64 gen(99);
  for (int i = 0; i < 400; ++i) {
    const int bits = i < 100 ? i + 1 : static_cast<int>(gen() % 6000) + 1;
    mpz_t n, r, want;
    mpz_inits(n, r, want, nullptr);
    for (int b = 0; b < bits; ++b)
      if (gen() & 1) mpz_setbit(n, b);
    if (i % 5 == 0) mpz_mul(n, n, n);
    ZOwner z, root;
    std::vector<Digit> digits((mpz_sizeinbase(n, 2) + kDigitBits - 1) / kDigitBits + 1);
    size_t count = 0;
    mpz_export(digits.data(), &count, -1, sizeof(Digit), 0, 0, n);
    if (count == 0) digits[count++] = 0;
    zcopy(BigInt{digits.data(), static_cast<std::int32_t>(count), 0}, z.out());
    const int exact = zsqrt(z, root.out());
    mpz_sqrtrem(want, r, n);
    mpz_t got;
    mpz_init(got);
    mpz_import(got, root->len, -1, sizeof(Digit), 0, 0, root->digits);
    EXPECT_EQ(mpz_cmp(got, want), 0) << bits << " bits";
    EXPECT_EQ(exact, mpz_sgn(r) == 0 ? 1 : 0) << bits << " bits";
    mpz_clears(n, r, want, got, nullptr);
  }
}

}  // namespace
}  // namespace qx
