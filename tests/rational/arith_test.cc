// Two-operand rational arithmetic: edge cases, aliasing, and a randomised
// comparison with GMP's mpq.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/escape.h"
#include "rational/rational.h"
#include "testing/rational.h"

namespace qx {
namespace {

using testing::Mpq;
using testing::Mpz;
using testing::error_of;
using testing::normal;
using testing::q_of;
using testing::str;

using BinOp = Rational* (*)(const Rational*, const Rational*);

// Which record a result must be: an argument, a constant, or any.
enum class Same { kAny, kA, kB, kZero, kOne, kNegOne };

// Turns a row's tag into the pointer the result must equal. The constants are compared by address,
// so a separately allocated 0 or 1 would not pass for qzero or qone. A null return means the row
// states nothing about identity, and the caller then skips the pointer check.
Rational* expected_record(Same s, Rational* a, Rational* b) {
  switch (s) {
    case Same::kA: return a;
    case Same::kB: return b;
    case Same::kZero: return qzero;
    case Same::kOne: return qone;
    case Same::kNegOne: return qnegone;
    case Same::kAny: break;
  }
  return nullptr;
}

TEST(RationalArith, BinaryTable) {
  struct Case {
    const char* name;
    BinOp op;
    const char* a;
    const char* b;
    const char* out;
    // kAny leaves the identity open, it does not demand a fresh record. The row 1/6 + -1/6 accepts
    // whichever record holds 0, while 0 * 2/3 must return qzero itself.
    Same same;
  } cases[] = {
      {"add", qadd, "1/6", "1/3", "1/2", Same::kAny},
      {"add", qadd, "1/6", "-1/6", "0", Same::kAny},
      {"add", qadd, "1/2", "1/3", "5/6", Same::kAny},
      {"add", qadd, "3/4", "5/4", "2", Same::kAny},
      {"add", qadd, "0", "3/4", "3/4", Same::kB},
      {"add", qadd, "3/4", "0", "3/4", Same::kA},
      {"add", qadd, "3/4", "-2", "-5/4", Same::kAny},
      {"add", qadd, "5", "-1/3", "14/3", Same::kAny},
      {"add", qadd, "7", "-7", "0", Same::kAny},
      {"add", qadd, "1/12", "1/18", "5/36", Same::kAny},
      {"add", qadd, "5/12", "1/12", "1/2", Same::kAny},  // second gcd > 1
      {"sub", qsub, "1/6", "1/6", "0", Same::kAny},
      {"sub", qsub, "0", "3/4", "-3/4", Same::kAny},
      {"sub", qsub, "3/4", "0", "3/4", Same::kA},
      {"sub", qsub, "5", "8", "-3", Same::kAny},
      {"sub", qsub, "1/2", "1/3", "1/6", Same::kAny},
      {"mul", qmul, "2/3", "9/4", "3/2", Same::kAny},
      {"mul", qmul, "-1", "2/3", "-2/3", Same::kAny},
      {"mul", qmul, "0", "2/3", "0", Same::kZero},
      {"mul", qmul, "2/3", "0", "0", Same::kZero},
      {"mul", qmul, "1", "2/3", "2/3", Same::kB},
      {"mul", qmul, "2/3", "1", "2/3", Same::kA},
      {"mul", qmul, "-6", "7", "-42", Same::kAny},
      {"mul", qmul, "-4/15", "-25/8", "5/6", Same::kAny},
      {"div", qdiv, "2/3", "2/3", "1", Same::kOne},
      {"div", qdiv, "5", "5/65537", "65537", Same::kAny},
      {"div", qdiv, "1", "-2/3", "-3/2", Same::kAny},
      {"div", qdiv, "-3/4", "-3/8", "2", Same::kAny},
      {"div", qdiv, "3/4", "1", "3/4", Same::kA},
      {"div", qdiv, "0", "7/9", "0", Same::kZero},
      {"div", qdiv, "6", "-4", "-3/2", Same::kAny},
      {"div", qdiv, "1/2", "-1/4", "-2", Same::kAny},
      {"quo", qquo, "7/2", "1/3", "10", Same::kAny},
      {"quo", qquo, "-7", "2", "-3", Same::kAny},
      {"quo", qquo, "1", "3", "0", Same::kZero},
      {"quo", qquo, "-3", "3", "-1", Same::kNegOne},
      {"quo", qquo, "-1/2", "-1/3", "1", Same::kOne},
      {"quo", qquo, "-1/7", "1/65536", "-9362", Same::kAny},
      {"min", qmin, "-1/2", "1/3", "-1/2", Same::kA},
      {"min", qmin, "1/3", "-1/2", "-1/2", Same::kB},
      {"max", qmax, "-1/2", "1/3", "1/3", Same::kB},
      {"max", qmax, "2", "2", "2", Same::kA},
      {"min", qmin, "2", "2", "2", Same::kA},
  };
  for (const auto& c : cases) {
    // Both operands stay held until the end of the row. The pointer comparison below needs that,
    // since the address of a released operand could be reused by a new result.
    QRef a(q_of(c.a)), b(q_of(c.b));
    QRef out(c.op(a, b));
    const std::string what = std::string(c.name) + "(" + c.a + ", " + c.b + ")";
    EXPECT_EQ(str(out), c.out) << what;
    EXPECT_TRUE(normal(out)) << what;
    if (Rational* want = expected_record(c.same, a, b)) {
      EXPECT_EQ(out.get(), want) << what;
    }
  }
}

// The operand 3/7 is nonzero, so the division errors come from the divisor alone. For qscale, one
// step past 1000000 is refused in both directions.
TEST(RationalArith, Errors) {
  QRef x(q_of("3/7"));
  EXPECT_EQ(error_of([&] { return qdiv(x, qzero); }), "Division by zero");
  EXPECT_EQ(error_of([&] { return qquo(x, qzero); }), "Division by zero");
  EXPECT_EQ(error_of([&] { return qdivi(x, 0); }), "Division by zero");
  EXPECT_EQ(error_of([&] { return qscale(x, 1000001); }), "Very large scale value");
  EXPECT_EQ(error_of([&] { return qscale(x, -1000001); }), "Very large scale value");
  EXPECT_EQ(error_of([&] { return qscale(x, 1000000); }), "");
}

// Division by a 32-bit integer, with results that outgrow it: 1/3 over 2147483647 has the
// denominator 3 * 2147483647 = 6442450941. The smallest divisor is spelled -2147483647 - 1 because
// 2147483648 does not fit a 32-bit int. Its magnitude does not fit either, so negating it in 32
// bits would overflow; 6 over it gives -6/2^31 = -3/1073741824.
TEST(RationalArith, Divi) {
  struct Case {
    const char* a;
    std::int32_t n;
    const char* out;
  } cases[] = {
      {"6/5", -4, "-3/10"}, {"6/5", 4, "3/10"},     {"-9", 3, "-3"},
      {"-9", -3, "3"},      {"7/3", -1, "-7/3"},    {"65536", 65536, "1"},
      {"1/3", 2147483647, "1/6442450941"},          {"6", -2147483647 - 1, "-3/1073741824"},
      {"-2147483648", -2147483647 - 1, "1"},
  };
  for (const auto& c : cases) {
    QRef a(q_of(c.a));
    QRef out(qdivi(a, c.n));
    EXPECT_EQ(str(out), c.out) << c.a << " / " << c.n;
    EXPECT_TRUE(normal(out));
  }
  // A divisor of 1 must hand back the operand's own record, and a zero operand must give the
  // shared qzero even when the divisor is negative.
  QRef x(q_of("5/7"));
  QRef same(qdivi(x, 1));
  EXPECT_EQ(same.get(), x.get());
  QRef zero(qdivi(qzero, -5));
  EXPECT_EQ(zero.get(), qzero);
}

// Multiplies by 2^n, where a negative n divides. The power of two first cancels against the other
// side of the fraction: 3/8 * 2^5 uses three of the five twos on the 8 and leaves 3 * 4 = 12,
// while 5/3 * 2^-17 cancels nothing and becomes 5/(3 * 131072) = 5/393216.
TEST(RationalArith, Scale) {
  struct Case {
    const char* a;
    std::int32_t n;
    const char* out;
  } cases[] = {
      {"3/8", 2, "3/2"},   {"3/8", 5, "12"},  {"12", -3, "3/2"},  {"-12", -2, "-3"},
      {"1", 40, "1099511627776"}, {"5/3", -17, "5/393216"}, {"-1/65536", 16, "-1"},
  };
  for (const auto& c : cases) {
    QRef a(q_of(c.a));
    QRef out(qscale(a, c.n));
    EXPECT_EQ(str(out), c.out) << c.a << " * 2^" << c.n;
    EXPECT_TRUE(normal(out));
  }
  QRef x(q_of("5/7"));
  QRef same(qscale(x, 0));
  EXPECT_EQ(same.get(), x.get());
}

TEST(RationalArith, Comparisons) {
  struct Case {
    const char* a;
    const char* b;
    int rel;
  } cases[] = {
      {"-1/2", "1/3", -1},  {"-1/2", "-1/3", -1}, {"2/3", "3/4", -1}, {"3/4", "2/3", 1},
      {"0", "0", 0},        {"0", "-1/9", 1},     {"-1/9", "0", -1},  {"5", "5/65537", 1},
      {"5/65537", "5", -1}, {"-1", "-1", 0},      {"1", "1/2", 1},    {"-1", "-1/2", -1},
      // decided by digit counts alone
      {"1/340282366920938463463374607431768211456", "1/65536", -1},
      {"-340282366920938463463374607431768211456", "-65536", -1},
  };
  for (const auto& c : cases) {
    QRef a(q_of(c.a)), b(q_of(c.b));
    EXPECT_EQ(qrel(a, b), c.rel) << c.a << " vs " << c.b;
    // Swapping the operands must flip the sign, so each row covers both orders.
    EXPECT_EQ(qrel(b, a), -c.rel) << c.b << " vs " << c.a;
    // qcmp tells only whether the values differ, as 1 or 0; the direction comes from qrel.
    EXPECT_EQ(qcmp(a, b), c.rel != 0 ? 1 : 0) << c.a << " vs " << c.b;
    EXPECT_EQ(qrel(a, a), 0);
    EXPECT_EQ(qcmp(a, a), 0);
  }
}

// The last rows sit at the lower end of the 32-bit range. 2147483648 has the same magnitude as the
// smallest integer but the opposite sign, and -4294967297/2 is -2147483648.5, half a unit below
// it, so neither may compare as equal.
TEST(RationalArith, CompareWithInt) {
  struct Case {
    const char* a;
    std::int32_t n;
    int rel;
  } cases[] = {
      {"7/2", 3, 1},          {"-7/2", -3, -1},         {"1/2", 1, -1},   {"-1", -1, 0},
      {"0", -5, 1},           {"0", 5, -1},             {"0", 0, 0},      {"100000", 70000, 1},
      {"70000", 70000, 0},    {"-1/2", -1, 1},          {"-3/2", 1, -1},  {"3/2", -1, 1},
      {"2147483648", -2147483647 - 1, 1}, {"-2147483648", -2147483647 - 1, 0},
      {"-4294967297/2", -2147483647 - 1, -1},
  };
  for (const auto& c : cases) {
    QRef a(q_of(c.a));
    EXPECT_EQ(qreli(a, c.n), c.rel) << c.a << " vs " << c.n;
  }
}

// In these rows the result is the largest b >= 0 with 2^-b >= e, or 0 once e reaches 1. For 1/1000
// that is 9, because 1/512 >= 1/1000 > 1/1024; an exact power such as 1/1024 counts fully and
// gives 10.
TEST(RationalArith, Precision) {
  struct Case {
    const char* e;
    int bits;
  } cases[] = {{"1/1000", 9}, {"1/1024", 10}, {"3/1024", 8}, {"5", 0}, {"1023/1024", 0},
               {"1/100000000000000000", 56}};
  for (const auto& c : cases) {
    QRef e(q_of(c.e));
    EXPECT_EQ(qprecision(e), c.bits) << c.e;
  }
}

// Every two-operand operation stays right when both operands are one record
// and when an operand is a shared constant.
TEST(RationalArith, Aliasing) {
  QRef x(q_of("-5/12"));
  QRef d(qsub(x, x));
  EXPECT_EQ(d.get(), qzero);
  QRef s(qadd(x, x));
  EXPECT_EQ(str(s), "-5/6");
  QRef p(qmul(x, x));
  EXPECT_EQ(str(p), "25/144");
  QRef q(qdiv(x, x));
  EXPECT_EQ(q.get(), qone);
  QRef i(qquo(x, x));
  EXPECT_EQ(i.get(), qone);
  // The operand served on both sides of five operations and must still have its value and its
  // normal form.
  EXPECT_EQ(str(x), "-5/12");
  EXPECT_TRUE(normal(x));

  Rational* constants[] = {qzero, qone, qnegone, qtwo, qten, qonehalf};
  for (Rational* c : constants) {
    for (Rational* k : constants) {
      Mpq mc(c), mk(k), want;
      QRef sum(qadd(c, k));
      mpq_add(want.v, mc.v, mk.v);
      EXPECT_EQ(mpq_equal(Mpq(sum).v, want.v), 1) << str(c) << " + " << str(k);
      QRef diff(qsub(c, k));
      mpq_sub(want.v, mc.v, mk.v);
      EXPECT_EQ(mpq_equal(Mpq(diff).v, want.v), 1) << str(c) << " - " << str(k);
      QRef prod(qmul(c, k));
      mpq_mul(want.v, mc.v, mk.v);
      EXPECT_EQ(mpq_equal(Mpq(prod).v, want.v), 1) << str(c) << " * " << str(k);
      // qzero is among the constants and division by it is an error in qdiv, so those pairs skip
      // the quotient.
      if (!qis_zero(k)) {
        QRef quot(qdiv(c, k));
        mpq_div(want.v, mc.v, mk.v);
        EXPECT_EQ(mpq_equal(Mpq(quot).v, want.v), 1) << str(c) << " / " << str(k);
      }
    }
  }
  // The expected values above were read from the constants themselves and would follow any change
  // to them. These texts are fixed, so they show independently that the shared records kept their
  // values.
  EXPECT_EQ(str(qonehalf), "1/2");
  EXPECT_EQ(str(qten), "10");
}

// ------------------------------------------------------------ randomised

// Sums where one denominator is a single digit and the other long, the
// steps of 1/1 + 1/2 + ... and the like, against mpq_add step by step:
// the running sum plus m/k with k sharing nothing, a part or all of its
// factors with the sum's denominator, cancelling against the new numerator
// or not; numerators of one digit and of several, of either sign; either
// operand order; and two values over one digit whose numerators pass the
// word paths and cancel.
TEST(RationalArith, SumsWithOneDigitDenominators) {
  std::mt19937_64 rng(31);
  struct Series {
    const char* name;
    int sign_every;  // every this many steps the term is negative (0: never)
    bool long_numerators;
  } series[] = {{"harmonic", 0, false}, {"alternating", 2, false}, {"long numerators", 3, true}};
  for (const auto& s : series) {
    Mpq sum, term, want;
    QRef q(qlink(qzero));
    for (unsigned long k = 1; k <= 400; ++k) {
      Mpz m(s.long_numerators ? rng() : 1);
      // The shift puts up to 199 factors of two into the numerator, which then cancel against the
      // twos in an even denominator.
      if (s.long_numerators) mpz_mul_2exp(m.v, m.v, static_cast<unsigned long>(rng() % 200));
      if (s.sign_every != 0 && k % static_cast<unsigned long>(s.sign_every) == 0) mpz_neg(m.v, m.v);
      // Some denominators above a half digit, most below.
      const unsigned long den = k % 50 == 0 ? static_cast<unsigned long>(rng() % kDigitMask) + 2 : k;
      mpz_set(mpq_numref(term.v), m.v);
      mpz_set_ui(mpq_denref(term.v), den);
      // Numerator and denominator were set separately, and GMP's mpq functions expect lowest terms
      // and a positive denominator.
      mpq_canonicalize(term.v);
      QRef t(testing::from_mpq(term.v));
      mpq_add(want.v, sum.v, term.v);
      // Even steps pass the running sum first, odd steps pass it second.
      QRef got(k % 2 == 0 ? qadd(q, t) : qadd(t, q));
      // These checks are fatal because q carries into the next step, where one wrong sum would
      // make the later ones fail too.
      ASSERT_TRUE(normal(got)) << s.name << ", step " << k;
      ASSERT_EQ(mpq_equal(Mpq(got).v, want.v), 1) << s.name << ", step " << k << ": " << str(got);
      // The reference sum advances from GMP's value, not from got, so the two series stay
      // independent and an error cannot enter both.
      mpq_set(sum.v, want.v);
      q = std::move(got);
    }
  }
  // x is (2^300 + 1)/7. Since 2^3 leaves 1 modulo 7, so does 2^300, and the numerator leaves 2;
  // the fraction is already in lowest terms and needs no mpq_canonicalize. Adding its negation
  // must give the shared qzero.
  Mpq x, y;
  mpz_set_ui(mpq_numref(x.v), 1);
  mpz_mul_2exp(mpq_numref(x.v), mpq_numref(x.v), 300);
  mpz_add_ui(mpq_numref(x.v), mpq_numref(x.v), 1);
  mpz_set_ui(mpq_denref(x.v), 7);
  mpq_neg(y.v, x.v);
  QRef a(testing::from_mpq(x.v)), b(testing::from_mpq(y.v));
  QRef zero(qadd(a, b));
  EXPECT_EQ(zero.get(), qzero);
}

TEST(RationalArith, MatchesGmp) {
#ifdef QX_SYSTEM_ALLOC
  constexpr int kRounds = 3000;
#else
  constexpr int kRounds = 30000;
#endif
  // The fixed seed makes a failing round repeatable.
  testing::RandomRationals gen(20261222);
  Mpq ma, mb, want;
  // The first call of gen.next is passed mb before any draw has filled it, so it starts from a
  // definite value.
  mpq_set_ui(mb.v, 1, 3);
  int failures = 0;
  // After the general rounds, operands at the edges of the machine words
  // (one or both), where the word paths meet the general ones.
  for (int i = 0; i < 2 * kRounds && failures < 10; ++i) {
    gen.next(ma.v, mb.v);
    gen.next(mb.v, ma.v);
    if (i >= kRounds) {
      gen.next_edge(ma.v);
      if (gen.pick(3) != 0) gen.next_edge(mb.v);
      if (gen.pick(4) == 0) {  // denominators with a common factor
        // With a = 1/6 and b = 3/5 this makes b = 3/30, which canonicalizes to 1/10 and still
        // shares the factor 2 with 6. The new denominator can cancel against b's numerator, hence
        // the second call.
        mpz_mul(mpq_denref(mb.v), mpq_denref(mb.v), mpq_denref(ma.v));
        mpq_canonicalize(mb.v);
      }
      if (gen.pick(2)) mpq_swap(ma.v, mb.v);
    }
    QRef a(testing::from_mpq(ma.v)), b(testing::from_mpq(mb.v));
    const std::string what = str(a) + " , " + str(b);
    // Takes over the result and compares it with want, which is captured by reference: want must
    // be set for the operation before each call. The failure limit is tested only between rounds,
    // so one bad round can push the count past ten.
    auto check = [&](const char* name, Rational* got) {
      QRef g(got);
      const bool ok = normal(g) && mpq_equal(Mpq(g).v, want.v);
      if (!ok) {
        ++failures;
        ADD_FAILURE() << name << "(" << what << ") gave " << str(g);
      }
    };
    mpq_add(want.v, ma.v, mb.v);
    check("qadd", qadd(a, b));
    mpq_sub(want.v, ma.v, mb.v);
    check("qsub", qsub(a, b));
    mpq_mul(want.v, ma.v, mb.v);
    check("qmul", qmul(a, b));
    if (mpq_sgn(mb.v) != 0) {
      mpq_div(want.v, ma.v, mb.v);
      check("qdiv", qdiv(a, b));
      Mpz l, r;
      // The quotient is (num a * den b) / (num b * den a), truncated toward zero by mpz_tdiv_q: -7
      // over 2 gives -3, not -4. Setting the denominator to 1 makes want a proper integer for
      // mpq_equal.
      mpz_mul(l.v, mpq_numref(ma.v), mpq_denref(mb.v));
      mpz_mul(r.v, mpq_numref(mb.v), mpq_denref(ma.v));
      mpz_tdiv_q(mpq_numref(want.v), l.v, r.v);
      mpz_set_ui(mpq_denref(want.v), 1);
      check("qquo", qquo(a, b));
    }
    const int rel = mpq_cmp(ma.v, mb.v);
    // mpq_cmp promises only the sign of its result, while qrel is held to exactly -1, 0 or 1.
    const int want_rel = rel < 0 ? -1 : (rel > 0 ? 1 : 0);
    if (qrel(a, b) != want_rel || qcmp(a, b) != (want_rel != 0)) {
      ++failures;
      ADD_FAILURE() << "qrel/qcmp(" << what << ")";
    }
  }
}

}  // namespace
}  // namespace qx
