// Integer powers, rounding and the integer-valued rational functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/escape.h"
#include "rational/rational.h"
#include "testing/rational.h"

namespace qx {
namespace {

using testing::Mpz;
using testing::error_of;
using testing::normal;
using testing::q_of;
using testing::str;

using BinOp = Rational* (*)(const Rational*, const Rational*);

// One loop serves five functions through the shared pointer type. The rows pin conventions that
// are easy to change by accident: a gcd is the gcd of the numerators over the lcm of the
// denominators (2/3 and 4/9 give 2/9) and is not negative, an lcm takes the sign of the product,
// minv gives 0 where no inverse exists (2 modulo 4), and facrem drops the sign only when it
// removes a factor (-24 gives 3, -7 stays -7).
TEST(RationalRound, TwoRationalTable) {
  struct Case {
    const char* name;
    BinOp op;
    const char* a;
    const char* b;
    const char* out;  // or the error message
    bool error;
  } cases[] = {
      {"powi", qpowi, "2/3", "3", "8/27", false},
      {"powi", qpowi, "2/3", "-2", "9/4", false},
      {"powi", qpowi, "-2", "3", "-8", false},
      {"powi", qpowi, "-2", "-3", "-1/8", false},
      {"powi", qpowi, "-2/3", "-1", "-3/2", false},
      {"powi", qpowi, "-1/3", "2", "1/9", false},
      {"powi", qpowi, "0", "0", "1", false},
      {"powi", qpowi, "0", "5", "0", false},
      {"powi", qpowi, "7/5", "0", "1", false},
      {"powi", qpowi, "65536", "3", "281474976710656", false},
      {"powi", qpowi, "0", "-1", "Zero raised to negative power", true},
      {"powi", qpowi, "2", "1/2", "Raising number to fractional power", true},
      {"gcd", qgcd, "4", "6", "2", false},
      {"gcd", qgcd, "1/2", "1/3", "1/6", false},
      {"gcd", qgcd, "2/3", "4/9", "2/9", false},
      {"gcd", qgcd, "-4", "0", "4", false},
      {"gcd", qgcd, "0", "-4", "4", false},
      {"gcd", qgcd, "7", "-1", "1", false},
      {"gcd", qgcd, "9", "28", "1", false},
      {"gcd", qgcd, "0", "1/2", "1/2", false},
      {"gcd", qgcd, "-3/4", "-9/8", "3/8", false},
      {"lcm", qlcm, "4", "6", "12", false},
      {"lcm", qlcm, "1/2", "1/3", "1", false},
      {"lcm", qlcm, "2/3", "4/9", "4/3", false},
      {"lcm", qlcm, "0", "5", "0", false},
      {"lcm", qlcm, "-1", "-5", "5", false},
      {"lcm", qlcm, "-4", "6", "-12", false},
      {"lcm", qlcm, "-4", "-6", "12", false},
      {"lcm", qlcm, "-3/4", "5/6", "-15/2", false},
      {"minv", qminv, "3", "7", "5", false},
      {"minv", qminv, "2", "4", "0", false},
      {"minv", qminv, "-3", "7", "2", false},
      {"minv", qminv, "1/2", "7", "Non-integers for minv", true},
      {"minv", qminv, "2", "7/2", "Non-integers for minv", true},
      {"facrem", qfacrem, "24", "2", "3", false},
      {"facrem", qfacrem, "8", "2", "1", false},
      {"facrem", qfacrem, "7", "2", "7", false},
      {"facrem", qfacrem, "-24", "2", "3", false},
      {"facrem", qfacrem, "-8", "2", "1", false},
      {"facrem", qfacrem, "-7", "2", "-7", false},
      {"facrem", qfacrem, "-1", "3", "-1", false},
      {"facrem", qfacrem, "1/2", "2", "Non-integers for factor removal", true},
      {"facrem", qfacrem, "4", "1", "Bad argument for facrem", true},
  };
  for (const auto& c : cases) {
    QRef a(q_of(c.a)), b(q_of(c.b));
    const std::string what = std::string(c.name) + "(" + c.a + ", " + c.b + ")";
    if (c.error) {
      // error_of releases a result that comes back unexpectedly and gives "", which matches no
      // message in the table, so a missing error fails the row.
      EXPECT_EQ(error_of([&] { return c.op(a, b); }), c.out) << what;
      continue;
    }
    QRef out(c.op(a, b));
    // str does not reduce what it prints, so a right value left as 16/54 would fail against
    // "8/27".
    EXPECT_EQ(str(out), c.out) << what;
    EXPECT_TRUE(normal(out)) << what;
  }
}

// Compares pointers, not values: where the answer is a shared constant or the operand itself, that
// very record must come back. It must carry a reference of its own, since the operand and the
// result are each released by a separate QRef.
TEST(RationalRound, ResultsThatAreRecordsAlready) {
  QRef seven(q_of("7")), odd(q_of("7")), even(q_of("8")), one(q_of("1"));
  QRef p(qpowi(qnegone, odd));
  EXPECT_EQ(p.get(), qnegone);
  QRef p2(qpowi(qnegone, even));
  EXPECT_EQ(p2.get(), qone);
  QRef x(q_of("3/7"));
  QRef p3(qpowi(x, one));
  EXPECT_EQ(p3.get(), x.get());
  QRef f(qfacrem(seven, qtwo));
  EXPECT_EQ(f.get(), seven.get());
  QRef g(qgcd(x, x));
  EXPECT_EQ(g.get(), x.get());
  // An integer has no fraction to round, whatever the number of places.
  QRef r(qround(seven, 3));
  EXPECT_EQ(r.get(), seven.get());
  QRef b(qbround(seven, 3));
  EXPECT_EQ(b.get(), seven.get());
}

// Ties go to the even neighbour: 1/8 at 2 places is 12.5 hundredths, which becomes 12, or 3/25,
// while 27/200 is 13.5 hundredths and becomes 14, or 7/50.
TEST(RationalRound, DecimalRounding) {
  struct Case {
    const char* q;
    int places;
    const char* out;
  } cases[] = {
      {"1/3", 2, "33/100"},    {"2/3", 2, "67/100"}, {"5/2", 0, "2"},     {"7/2", 0, "4"},
      {"-5/2", 0, "-2"},       {"-7/2", 0, "-4"},    {"-1/2", 0, "0"},    {"1/8", 2, "3/25"},
      {"27/200", 2, "7/50"},   {"1/2", 0, "0"},      {"3/2", 0, "2"},     {"-3/2", 0, "-2"},
      {"1/3", 17, "33333333333333333/100000000000000000"},
      {"2/3", 0, "1"},         {"-2/3", 1, "-7/10"}, {"1/1000", 2, "0"},  {"5/1000", 2, "0"},
      {"15/1000", 2, "1/50"},  {"25/1000", 2, "1/50"},
  };
  for (const auto& c : cases) {
    QRef q(q_of(c.q));
    QRef out(qround(q, c.places));
    EXPECT_EQ(str(out), c.out) << c.q << " at " << c.places;
    EXPECT_TRUE(normal(out));
  }
  QRef h(q_of("-1/2"));
  QRef z(qround(h, 0));
  // A negative value that rounds away entirely must give the shared zero, with no sign left over.
  EXPECT_EQ(z.get(), qzero);
  EXPECT_EQ(error_of([&] { return qround(h, -1); }), "Negative places for qround");
}

// The exponential printer hands qround an unreduced mantissa.
TEST(RationalRound, DecimalRoundingOfUnreducedValue) {
  // Built by hand because q_of would reduce 50/20 before qround saw it.
  Rational* q = qalloc();
  itoz(50, &q->num);
  itoz(20, &q->den);  // 5/2, not reduced
  QRef held(q);
  QRef out(qround(held, 0));
  EXPECT_EQ(str(out), "2");
  // At one place 50/20 is exactly 25 tenths, so nothing is rounded, yet the result must still be
  // reduced to 5/2.
  QRef out1(qround(held, 1));
  EXPECT_EQ(str(out1), "5/2");
  EXPECT_TRUE(normal(out1));
}

// Nearest multiple of 10^-places, ties to even, computed independently:
// floor division, then the remainder decides.
void round_to_even(const mpq_t x, int places, mpq_t res) {
  Mpz t, s, q, r, twice;
  mpz_ui_pow_ui(t.v, 10, static_cast<unsigned long>(places));
  mpz_mul(s.v, mpq_numref(x), t.v);
  // Floor division keeps the remainder in 0 .. den - 1 for either sign, so one comparison and one
  // upward step are enough. For -5/2 at 0 places q is -3 and r is 1; twice r equals the
  // denominator and q is odd, so q becomes -2.
  mpz_fdiv_qr(q.v, r.v, s.v, mpq_denref(x));
  mpz_mul_2exp(twice.v, r.v, 1);
  const int c = mpz_cmp(twice.v, mpq_denref(x));
  if (c > 0 || (c == 0 && mpz_odd_p(q.v))) mpz_add_ui(q.v, q.v, 1);
  mpz_set(mpq_numref(res), q.v);
  mpz_set(mpq_denref(res), t.v);
  // mpq_equal, which the caller uses, needs both sides in canonical form.
  mpq_canonicalize(res);
}

TEST(RationalRound, MatchesGmp) {
#ifdef QX_SYSTEM_ALLOC
  constexpr int kRounds = 3000;
#else
  constexpr int kRounds = 20000;
#endif
  // The fixed seed makes a failing round repeatable.
  testing::RandomRationals gen(7351);
  testing::Mpq m, prev, want;
  // The first round may already borrow a denominator from prev, so it needs a value before the
  // loop.
  mpq_set_ui(prev.v, 1, 6);
  int failures = 0;
  // After the general rounds, values at the edges of the machine words,
  // where rounding in words hands over to the general path.
  for (int i = 0; i < 2 * kRounds && failures < 10; ++i) {
    // next builds m while reading prev, so the two must be separate objects; after the swap prev
    // holds the new value, both the one tested now and the one the next round may relate to.
    gen.next(m.v, prev.v);
    mpq_swap(m.v, prev.v);
    if (i >= kRounds) gen.next_edge(prev.v);
    QRef q(testing::from_mpq(prev.v));
    // 0 to 24 places take the scale past a 64-bit word: 10^19 still fits, 10^20 does not.
    const int places = gen.pick(25);
    round_to_even(prev.v, places, want.v);
    QRef got(qround(q, places));
    // normal comes first because mpq_equal compares the fields as they stand and would call an
    // unreduced but equal value different.
    if (!normal(got) || !mpq_equal(testing::Mpq(got).v, want.v)) {
      ++failures;
      ADD_FAILURE() << "qround(" << str(q) << ", " << places << ") gave " << str(got);
    }
  }
}

// Unlike qround, ties here go away from zero: 1/2 at 0 places gives 1 and -1/2 gives -1, where
// qround gives 0 for both.
TEST(RationalRound, BinaryRounding) {
  struct Case {
    const char* q;
    int places;
    const char* out;
  } cases[] = {
      {"3/8", 2, "1/2"}, {"-3/8", 2, "-1/2"}, {"1/3", 4, "5/16"}, {"1/100", 3, "0"},
      {"1/2", 0, "1"},   {"-1/2", 0, "-1"},   {"1/3", 0, "0"},    {"5/3", 0, "2"},
      {"7/3", 20, "2446677/1048576"}, {"1/65537", 40, "16776960/1099511627776"},
  };
  for (const auto& c : cases) {
    QRef q(q_of(c.q));
    QRef out(qbround(q, c.places));
    // Compare values, since the expected text may not be reduced.
    QRef want(q_of(c.out));
    EXPECT_EQ(qcmp(out, want), 0) << c.q << " at " << c.places << " gave " << str(out);
    EXPECT_TRUE(normal(out));
  }
  QRef q(q_of("1/100"));
  QRef z(qbround(q, 3));
  EXPECT_EQ(z.get(), qzero);
  EXPECT_EQ(error_of([&] { return qbround(q, -1); }), "Negative places for qbround");
}

// A count of -1 places means the expansion never ends. The digits counted are those of the integer
// part without the sign, at least 1: 12345/2 is 6172.5, so 1 place and 4 digits.
TEST(RationalRound, DecimalPlacesAndDigits) {
  struct Case {
    const char* q;
    int places;
    int digits;
  } cases[] = {
      {"5", 0, 1},        {"1/2", 1, 1},          {"1/8", 3, 1},     {"3/20", 2, 1},
      {"1/3", -1, 1},     {"1/6", -1, 1},         {"12345/2", 1, 4}, {"-999", 0, 3},
      {"0", 0, 1},        {"-1/625", 4, 1},       {"1/1280", 8, 1},
      {"-123456789012345678901/100", 2, 19},
  };
  for (const auto& c : cases) {
    QRef q(q_of(c.q));
    EXPECT_EQ(qdecplaces(q), c.places) << c.q;
    EXPECT_EQ(qdigits(q), c.digits) << c.q;
  }
}

// Denominators 2^a 5^b c on both sides of the machine-word path (four
// digits), with c = 1 (decimal places max(a, b)) and c sharing no factor
// with 10 (no finite expansion); GMP builds the texts.
TEST(RationalRound, DecimalPlacesOfPowersOfTwoAndFive) {
  const std::uint64_t cofactors[] = {1, 3, 7, 4294967311u};
  for (std::uint64_t c : cofactors) {
    // Small exponents are tried one by one, larger ones in strides, which keeps the product of the
    // three loops affordable.
    for (unsigned a = 0; a <= 150; a += (a < 70 ? 1 : 13)) {
      for (unsigned b = 0; b <= 130; b += (b < 60 ? 1 : 11)) {
        if (a == 0 && b == 0 && c == 1) continue;
        Mpz den;
        mpz_ui_pow_ui(den.v, 5, b);
        // Shifting 5^b left by a bits multiplies it by 2^a.
        mpz_mul_2exp(den.v, den.v, a);
        Mpz cofactor;  // GMP's unsigned long has 32 bits on Windows
        mpz_import(cofactor.v, 1, -1, sizeof c, 0, 0, &c);
        mpz_mul(den.v, den.v, cofactor.v);
        // Given a null buffer, GMP allocates the text with its own allocator, malloc by default,
        // which is what makes the std::free below the right release.
        char* text = mpz_get_str(nullptr, 10, den.v);
        QRef q(q_of((std::string("1/") + text).c_str()));
        std::free(text);
        // The least k for which 10^k is a multiple of 2^a 5^b is the larger exponent: 1/40 has a =
        // 3 and b = 1, and 0.025 has 3 places.
        const int want = c == 1 ? static_cast<int>(std::max(a, b)) : -1;
        EXPECT_EQ(qdecplaces(q), want) << "2^" << a << " 5^" << b << " " << c;
        // Rounding to at least as many places gives the value itself.
        if (want >= 0) {
          QRef r(qround(q, want));
          EXPECT_EQ(qcmp(r, q), 0) << "2^" << a << " 5^" << b;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qx
