// Exact results of the transcendental functions, digit for digit, and their
// refusals with each function's own message.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/escape.h"
#include "transcendental/transcendental.h"

namespace qx {
namespace {

// Renders the stored numerator and denominator without reducing them, so comparing two texts
// compares the fractions as held, not merely their values. A denominator of 1 is dropped: 3/2
// prints as 3/2, but 5/1 prints as 5.
std::string text(const Rational* q) {
  mpz_t n, d;
  mpz_init(n);
  mpz_init(d);
  // Digits go in least significant first, with native byte order and no unused bits per digit. The
  // import ignores signs, so the numerator's sign is applied separately below, where negating zero
  // still leaves 0.
  mpz_import(n, q->num.len, -1, sizeof(Digit), 0, 0, q->num.digits);
  mpz_import(d, q->den.len, -1, sizeof(Digit), 0, 0, q->den.digits);
  if (q->num.sign) mpz_neg(n, n);
  char* ns = mpz_get_str(nullptr, 10, n);
  char* ds = mpz_get_str(nullptr, 10, d);
  std::string s = ns;
  if (mpz_cmp_ui(d, 1) != 0) s += std::string("/") + ds;
  // mpz_get_str allocated both strings with GMP's current allocator, so they must go back through
  // its matching release function, which also expects the block size: the string's length plus its
  // terminating zero.
  void (*release)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &release);
  release(ns, std::strlen(ns) + 1);
  release(ds, std::strlen(ds) + 1);
  mpz_clear(n);
  mpz_clear(d);
  return s;
}

// 1/10^k.
Rational* tenth(int k) {
  // The power is taken with a negative exponent, so k = 2 gives 1/100 and k = 0 gives an epsilon
  // of 1. The caller owns the result.
  QRef e(itoq(-k));
  return qpowi(qten, e);
}

// 2^k, negated when negative.
Rational* twopow(int k, bool negative = false) {
  ZOwner num, den(zconst_one);
  zbitvalue(k, num.out());
  // The sign can only be set on the bare BigInt, so the number leaves its owner for a moment and
  // is handed straight back before the fraction is built from it.
  BigInt n = num.release();
  n.sign = negative ? 1 : 0;
  num.assign(n);
  return qfrom_parts(num, den);
}

// The message an evaluation fails with ("" when it succeeds).
std::string failure(const std::function<Rational*()>& f) {
  // The evaluation must run inside this try, which is why callers pass a function instead of a
  // value. A result that does arrive is held by a QRef so that it is released before the empty
  // string is returned.
  try {
    QRef r(f());
    return "";
  } catch (const ArithError& e) {
    return e.message;
  }
}

using Unary = Rational* (*)(const Rational*, const Rational*);

// One row of a table for run. The expected text is the exact fraction the function returns at that
// epsilon, not the true value: sqrt(2) to one place is 45/32 = 1.40625, about 0.008 below the
// root.
struct UnaryCase {
  const char* name;
  Unary f;
  std::int32_t num, den;  // argument
  int places;             // epsilon 1/10^places
  const char* want;
};

// Each result goes through qcheck before its digits are read as text. The comparison is exact, so
// a result that is still within epsilon but rounds differently fails.
void run(const UnaryCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const UnaryCase& c = cases[i];
    QRef x(iitoq(c.num, c.den)), eps(tenth(c.places));
    QRef r(c.f(x, eps));
    qcheck(r);
    EXPECT_EQ(text(r), c.want) << c.name << "(" << c.num << "/" << c.den << ") eps 1e-" << c.places;
  }
}

// Perfect squares give their exact root whatever the epsilon: 9/4 yields 3/2 at 1 place and at 40,
// and 1000000 yields 1000 even with an epsilon of 1.
TEST(Transcendental, RootsExact) {
  const UnaryCase cases[] = {
      {"sqrt", qsqrt, 0, 1, 17, "0"},         {"sqrt", qsqrt, 1, 1, 17, "1"},
      {"sqrt", qsqrt, 9, 4, 1, "3/2"},        {"sqrt", qsqrt, 9, 4, 40, "3/2"},
      {"sqrt", qsqrt, 1, 4, 3, "1/2"},        {"sqrt", qsqrt, 2, 1, 1, "45/32"},
      {"sqrt", qsqrt, 1000000, 1, 0, "1000"},
  };
  run(cases, std::size(cases));
}

// With epsilon 1, the root of 10^-40 / 2 (about 7 * 10^-21) comes out as zero, yet 10^-40 is a
// perfect square and still gives exactly 10^-20.
TEST(Transcendental, SqrtTinyArguments) {
  QRef one(itoq(1)), ten40(tenth(40));
  QRef half40(qscale(ten40, -1));
  QRef a(qsqrt(half40, one));
  // Compares addresses: the result has to be the shared zero constant itself, not just some
  // Rational equal to 0.
  EXPECT_EQ(a.get(), qzero);
  QRef b(qsqrt(ten40, one));
  QRef want(tenth(20));
  EXPECT_EQ(text(b), text(want));
}

// Squaring brackets the irrational root without computing it: for a nonnegative r, r^2 < 2 < (r +
// eps)^2 means r < sqrt(2) < r + eps. Equality cannot occur, since no rational squares to 2.
TEST(Transcendental, SqrtTruncatesWithinBound) {
  QRef two(itoq(2)), eps(tenth(20));
  QRef r(qsqrt(two, eps));
  QRef sq(qsquare(r));
  EXPECT_LT(qrel(sq, two), 0);  // below the root
  QRef up(qadd(r, eps));
  QRef upsq(qsquare(up));
  EXPECT_GT(qrel(upsq, two), 0);  // but within eps of it
}

TEST(Transcendental, HypotLegMod) {
  QRef eps(tenth(5)), three(itoq(3)), four(itoq(4)), zero(itoq(0)), m7(itoq(-7));
  QRef h(qhypot(three, four, eps));
  EXPECT_EQ(text(h), "5");
  // With one leg zero the hypotenuse is the absolute value of the other, in either argument order,
  // so -7 gives 7.
  QRef h1(qhypot(zero, m7, eps)), h2(qhypot(m7, zero, eps));
  EXPECT_EQ(text(h1), "7");
  EXPECT_EQ(text(h2), "7");

  QRef x(iitoq(3, 5)), one(itoq(1)), mone(itoq(-1));
  // The result is sqrt(1 - x^2), and a nonzero last argument selects the negative root: 3/5 gives
  // 4/5 or -4/5.
  QRef l1(qlegtoleg(x, eps, 0)), l2(qlegtoleg(x, eps, 1));
  EXPECT_EQ(text(l1), "4/5");
  EXPECT_EQ(text(l2), "-4/5");
  // At the ends of the range, legs of 1 and -1 give the shared zero, and a leg of 0 gives the
  // shared 1 or -1; these are checked by address.
  QRef l3(qlegtoleg(one, eps, 1)), l4(qlegtoleg(mone, eps, 0));
  EXPECT_EQ(l3.get(), qzero);
  EXPECT_EQ(l4.get(), qzero);
  QRef l5(qlegtoleg(zero, eps, 0)), l6(qlegtoleg(zero, eps, 1));
  EXPECT_EQ(l5.get(), qone);
  EXPECT_EQ(l6.get(), qnegone);

  // The remainder lies in [0, b) even for a negative dividend: -7 = -3 * 3 + 2 gives 2, and 5 - 2
  // * 7/3 gives 1/3.
  struct {
    std::int32_t an, ad, bn, bd;
    const char* want;
  } mods[] = {{7, 1, 3, 1, "1"},   {-7, 1, 3, 1, "2"},    {7, 2, 1, 1, "1/2"},
              {-7, 2, 1, 1, "1/2"}, {6, 1, 3, 1, "0"},    {-1, 3, 1, 2, "1/6"},
              {-6, 1, 3, 1, "0"},  {5, 1, 7, 3, "1/3"}};
  for (const auto& c : mods) {
    QRef a(iitoq(c.an, c.ad)), b(iitoq(c.bn, c.bd));
    QRef r(qmod(a, b));
    EXPECT_EQ(text(r), c.want) << c.an << "/" << c.ad << " mod " << c.bn << "/" << c.bd;
  }
}

// Whole exponents give exact powers, while an exponent of 1/2 gives only an approximation: 181/128
// = 1.4140625 for sqrt(2).
TEST(Transcendental, PowerAndRoot) {
  QRef eps(tenth(2)), two(itoq(2)), ten(itoq(10)), m2(itoq(-2)), half(iitoq(1, 2));
  QRef p1(qpower(two, ten, eps)), p2(qpower(two, m2, eps)), p3(qpower(two, half, eps));
  EXPECT_EQ(text(p1), "1024");
  EXPECT_EQ(text(p2), "1/4");
  EXPECT_EQ(text(p3), "181/128");

  QRef eight(itoq(8)), m8(itoq(-8)), three(itoq(3)), one(itoq(1)), zero(itoq(0)), five(itoq(5));
  // A cube root is not made exact for a perfect cube: the root of 8 comes out as 8191/4096, short
  // of 2 by 1/4096 and well within 1/100. An odd root of a negative number is the negated root of
  // its magnitude.
  QRef r1(qroot(eight, three, eps)), r2(qroot(m8, three, eps));
  EXPECT_EQ(text(r1), "8191/4096");
  EXPECT_EQ(text(r2), "-8191/4096");
  QRef x(iitoq(-7, 3));
  QRef r3(qroot(x, one, eps)), r4(qroot(zero, five, eps)), r5(qroot(one, five, eps));
  // The first root of x, and any root here of 0 or 1, returns the operand object itself, hence the
  // address comparisons.
  EXPECT_EQ(r3.get(), x.get());
  EXPECT_EQ(r4.get(), zero.get());
  EXPECT_EQ(r5.get(), one.get());
  QRef nine(itoq(9));
  QRef r6(qroot(nine, two, eps));
  EXPECT_EQ(text(r6), "3");
}

// Negative arguments mirror positive ones exactly: exp(-1) is the reciprocal of exp(1), 2048/5567
// against 5567/2048, and ln(1/2) is the negated ln(2).
TEST(Transcendental, ExpLogExact) {
  const UnaryCase cases[] = {
      {"exp", qexp, 1, 1, 2, "5567/2048"},      {"exp", qexp, -1, 1, 2, "2048/5567"},
      {"exp", qexp, 10, 1, 2, "721763231/32768"}, {"exp", qexp, 1, 1, 1, "87/32"},
      {"exp", qexp, 1, 1, 6, "91210403/33554432"}, {"exp", qexp, 0, 1, 3, "1"},
      {"ln", qln, 2, 1, 2, "11/16"},            {"ln", qln, 1, 2, 2, "-11/16"},
      {"ln", qln, 10, 1, 2, "147/64"},          {"ln", qln, 2, 1, 6, "726817/1048576"},
      {"ln", qln, 1, 1, 9, "0"},
  };
  run(cases, std::size(cases));
}

// The tanh denominators, such as 101127, are not powers of two, unlike those of cosh and sinh. A
// coarser epsilon need not change a result: cosh(1) is 395/256 at 1 place and at 2, while sinh(1)
// changes.
TEST(Transcendental, HyperbolicExact) {
  const UnaryCase cases[] = {
      {"cosh", qcosh, 1, 1, 2, "395/256"},       {"sinh", qsinh, 1, 1, 2, "4813/4096"},
      {"tanh", qtanh, 1, 1, 2, "77008/101127"},  {"cosh", qcosh, -2, 1, 2, "7705/2048"},
      {"sinh", qsinh, -2, 1, 2, "-118845/32768"}, {"tanh", qtanh, -2, 1, 2, "-52820/54791"},
      {"cosh", qcosh, 1, 1, 1, "395/256"},       {"sinh", qsinh, 1, 1, 1, "601/512"},
      {"cosh", qcosh, 0, 1, 5, "1"},             {"sinh", qsinh, 0, 1, 5, "0"},
      {"tanh", qtanh, 0, 1, 5, "0"},             {"cosh", qcosh, 2, 1, 2, "7705/2048"},
      {"sinh", qsinh, 2, 1, 2, "118845/32768"},  {"tanh", qtanh, 2, 1, 2, "52820/54791"},
  };
  run(cases, std::size(cases));
}

// The arguments 10 and 2^30 exercise reduction by multiples of pi. A result smaller than epsilon
// may vanish: sin(1/1000) is 0 at 2 places but 131/131072 at 6.
TEST(Transcendental, CircularExact) {
  const UnaryCase cases[] = {
      {"cos", qcos, 1, 1, 2, "69/128"},          {"sin", qsin, 1, 1, 2, "107/128"},
      {"tan", qtan, 1, 1, 2, "199/128"},         {"cos", qcos, -1, 1, 2, "69/128"},
      {"sin", qsin, -1, 1, 2, "-107/128"},       {"tan", qtan, -1, 1, 2, "-199/128"},
      {"cos", qcos, 10, 1, 2, "-107/128"},       {"sin", qsin, 10, 1, 2, "-69/128"},
      {"cos", qcos, 1 << 30, 1, 2, "101/128"},   {"sin", qsin, 1, 1000, 2, "0"},
      {"sin", qsin, 1, 1000, 6, "131/131072"},   {"asin", qasin, 1, 2, 2, "17157/32768"},
      {"asin", qasin, 1, 1, 2, "1647053/1048576"}, {"acos", qacos, 0, 1, 2, "1647053/1048576"},
      {"asin", qasin, -1, 1, 2, "-1647053/1048576"}, {"acos", qacos, 1, 1, 2, "0"},
      {"acos", qacos, -1, 1, 2, "201/64"},       {"acos", qacos, 1, 2, 2, "137249/131072"},
      {"acos", qacos, -1, 2, 2, "67/32"},        {"atan", qatan, 1, 1, 2, "205891/262144"},
      {"atan", qatan, -1, 1, 2, "-205891/262144"}, {"atan", qatan, 10, 1, 2, "1542461/1048576"},
      {"cos", qcos, 0, 1, 7, "1"},               {"sin", qsin, 0, 1, 7, "0"},
      {"tan", qtan, 0, 1, 7, "0"},               {"asin", qasin, 0, 1, 7, "0"},
      {"atan", qatan, 0, 1, 7, "0"},
  };
  run(cases, std::size(cases));
}

TEST(Transcendental, Atan2AndPi) {
  // The ordinate comes first, as in the call. The rows cover the origin, which gives 0, the axes
  // and three quadrants; (0, -1) must give the same 3217/1024 that qpi gives at this epsilon.
  struct {
    std::int32_t y, x;
    const char* want;
  } cases[] = {{0, 0, "0"},  {0, 1, "0"},   {0, -1, "3217/1024"}, {1, 1, "205891/262144"},
               {1, -1, "39530261/16777216"}, {-1, -1, "-39530261/16777216"},
               {1, 0, "3294193/2097152"}};
  QRef eps(tenth(2));
  for (const auto& c : cases) {
    QRef y(itoq(c.y)), x(itoq(c.x));
    QRef r(qatan2(y, x, eps));
    EXPECT_EQ(text(r), c.want) << "atan2(" << c.y << ", " << c.x << ")";
  }
  QRef e1(tenth(1));
  QRef p1(qpi(e1)), p2(qpi(eps));
  EXPECT_EQ(text(p1), "201/64");
  EXPECT_EQ(text(p2), "3217/1024");
}

// Several rows break two rules at once to fix the order of checks: sqrt(-1) and ln(0) with epsilon
// 0 must complain about the argument. Conversely, an epsilon of 0 is refused even where the answer
// would be exact, as in cos(0).
TEST(Transcendental, Refusals) {
  QRef zero(itoq(0)), one(itoq(1)), two(itoq(2)), m1(itoq(-1)), m2(itoq(-2)), eps(tenth(2));
  QRef x54(iitoq(5, 4)), x32(iitoq(3, 2)), m32(iitoq(-3, 2)), half(iitoq(1, 2));
  QRef m16(itoq(-16)), four(itoq(4)), m4(itoq(-4)), m8(itoq(-8)), third(iitoq(1, 3)), five(itoq(5));
  // 355/226 is half of 355/113 and lies about 1.3 * 10^-7 from pi/2, so at this epsilon the cosine
  // rounds to 0 and the tangent divides by it.
  QRef tanpole(iitoq(355, 226)), m3(itoq(-3));
  QRef huge(twopow(100000)), mhuge(twopow(100000, true)), toolarge(twopow(1000001));
  struct {
    const char* what;
    // Evaluation is deferred until failure calls it, so nothing throws while the table is built.
    // The lambdas capture by reference and need the operands above to outlive the loop.
    std::function<Rational*()> f;
    const char* message;
  } cases[] = {
      {"sqrt(-1) bad eps", [&] { return qsqrt(m1, zero); }, "Square root of negative number"},
      {"sqrt eps 0", [&] { return qsqrt(two, zero); }, "Bad epsilon value for sqrt"},
      {"hypot eps -1", [&] { return qhypot(one, one, m1); }, "Bad epsilon value for hypot"},
      {"legtoleg eps 0", [&] { return qlegtoleg(half, zero, 0); }, "Bad epsilon value for legtoleg"},
      {"legtoleg 5/4", [&] { return qlegtoleg(x54, eps, 0); }, "Leg too large in legtoleg"},
      {"fmod 5 0", [&] { return qmod(five, zero); }, "Non-positive modulus"},
      {"fmod 5 -2", [&] { return qmod(five, m2); }, "Non-positive modulus"},
      {"pow(0, 1/2)", [&] { return qpower(zero, half, eps); }, "log of non-positive number"},
      {"pow(-8, 1/3)", [&] { return qpower(m8, third, eps); }, "log of non-positive number"},
      {"root n 0", [&] { return qroot(two, zero, eps); }, "Taking bad root of number"},
      {"root n -3", [&] { return qroot(two, m3, eps); }, "Taking bad root of number"},
      {"root n 1/2", [&] { return qroot(two, half, eps); }, "Taking bad root of number"},
      {"root(-4, 2)", [&] { return qroot(m4, two, eps); }, "Square root of negative number"},
      {"root(-16, 4)", [&] { return qroot(m16, four, eps); }, "Taking even root of negative number"},
      {"exp eps 0", [&] { return qexp(one, zero); }, "Illegal epsilon value for exp"},
      {"exp 2^100000", [&] { return qexp(huge, eps); }, "Very large argument for exp"},
      {"exp -2^100000", [&] { return qexp(mhuge, eps); }, "Very large argument for exp"},
      {"ln 0 bad eps", [&] { return qln(zero, zero); }, "log of non-positive number"},
      {"ln -1", [&] { return qln(m1, eps); }, "log of non-positive number"},
      {"ln eps 0", [&] { return qln(two, zero); }, "Illegal epsilon for ln"},
      {"ln eps -1", [&] { return qln(two, m1); }, "Illegal epsilon for ln"},
      {"cosh eps 0", [&] { return qcosh(one, zero); }, "Illegal epsilon value for exp"},
      {"sinh eps 0", [&] { return qsinh(one, zero); }, "Illegal epsilon value for sinh"},
      {"tanh eps 0", [&] { return qtanh(one, zero); }, "Illegal epsilon value for tanh"},
      {"cosh 2^100000", [&] { return qcosh(huge, eps); }, "Very large argument for exp"},
      {"sinh 2^100000", [&] { return qsinh(huge, eps); }, "Very large argument for exp"},
      {"tanh -2^100000", [&] { return qtanh(mhuge, eps); }, "Very large argument for exp"},
      {"cos eps 0", [&] { return qcos(zero, zero); }, "Illegal epsilon value for cosine"},
      {"sin eps 0", [&] { return qsin(zero, zero); }, "Illegal epsilon value for sine"},
      {"tan eps 0", [&] { return qtan(zero, m1); }, "Illegal epsilon value for tangent"},
      {"asin eps 0", [&] { return qasin(zero, zero); }, "Illegal epsilon value for arcsine"},
      {"acos eps 0", [&] { return qacos(zero, zero); }, "Illegal epsilon value for arccosine"},
      {"atan eps 0", [&] { return qatan(zero, zero); }, "Illegal epsilon value for arctangent"},
      {"atan2 eps 0", [&] { return qatan2(zero, zero, zero); }, "Illegal epsilon value for atan2"},
      {"pi eps 0", [&] { return qpi(zero); }, "Bad epsilon value for pi"},
      {"asin 3/2", [&] { return qasin(x32, eps); }, "Argument too large for asin"},
      {"asin -3/2", [&] { return qasin(m32, eps); }, "Argument too large for asin"},
      {"acos 2", [&] { return qacos(two, eps); }, "Argument too large for acos"},
      {"tan near pi/2", [&] { return qtan(tanpole, eps); }, "Division by zero"},
      {"cos 2^1000001", [&] { return qcos(toolarge, eps); }, "Very large scale value"},
  };
  // An evaluation that unexpectedly succeeds yields an empty string, which matches no row and so
  // fails too.
  for (const auto& c : cases) EXPECT_EQ(failure(c.f), c.message) << c.what;
}

// The mirrored results must agree digit for digit, not merely within epsilon. The arguments run
// from 1/7 through exactly 1 to 150/7, about 21.4, which takes the circular functions past several
// periods.
TEST(Transcendental, Symmetries) {
  QRef eps(tenth(12));
  for (std::int32_t n : {1, 7, 23, 150}) {
    QRef x(iitoq(n, 7)), mx(iitoq(-n, 7));
    QRef c(qcosh(x, eps)), mc(qcosh(mx, eps));
    EXPECT_EQ(text(c), text(mc));
    for (Unary f : {qsinh, qtanh, qsin, qtan, qatan}) {
      QRef r(f(x, eps)), mr(f(mx, eps));
      QRef neg(qneg(r));
      EXPECT_EQ(text(neg), text(mr)) << n;
    }
    // The temporary inverse lives until the full expression ends, so it outlasts the qln call that
    // reads it.
    QRef l(qln(x, eps)), ml(qln(QRef(qinv(x)), eps));
    QRef nl(qneg(l));
    EXPECT_EQ(text(nl), text(ml));
    QRef ex(qexp(x, eps)), emx(qexp(mx, eps));
    // exp(-x) must be the exact reciprocal of the rounded exp(x); a separate approximation of
    // exp(-x) within epsilon could differ from it.
    QRef inv(qinv(ex));
    EXPECT_EQ(text(inv), text(emx));
  }
}

}  // namespace
}  // namespace qx
