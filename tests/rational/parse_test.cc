// Number texts: the well-formedness check, the digit reader, atoq and the
// exported Atoq.
#include <gtest/gtest.h>
#include <tcl.h>

#include <random>
#include <string>

#include "binding/binding.h"
#include "quorix.h"
#include "rational/rational.h"
#include "testing/rational.h"

namespace qx {
namespace {

using testing::Mpq;
using testing::Mpz;
using testing::normal;
using testing::q_of;
using testing::str;

// The result is the length of the number at the start of the text, or -1 when the text is
// malformed. An operator, bracket or space ends a number, so 12+3 gives 2, but a letter or second
// point makes it malformed, as in 12abc. In 0X1E5 the E is a hex digit, not an exponent. An
// unfinished exponent such as 1e+ is accepted at its full length.
TEST(RationalParse, ParseCheck) {
  struct Case {
    const char* text;
    int length;
  } cases[] = {
      {"", 0},         {" 5", 0},      {"abc", -1},   {"12+3", 2},     {"1.5.2", -1},
      {"0x1g", -1},    {"0b102", -1},  {"0178", -1},  {"12abc", -1},   {"0x1f)", 4},
      {"0X1E5", 5},    {"0B11*2", 4},  {"017", 3},    {"+-5", -1},     {"1e+-5", -1},
      {"--1", -1},     {".", 1},       {"e", 1},      {"1e", 2},       {"1e+", 3},
      {"-", 1},        {"0x", 2},      {"0b", 2},     {"-1.5e-3/", 7}, {".5", 2},
      {"1.", 2},       {"1e5.", -1},   {"2.5", 3},    {"9_", 1},       {"1.5E+10 ", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(qparsecheck(c.text), c.length) << '"' << c.text << '"';
}

// The reader collects digits into one integer: it passes over the point, so 12.375 gives 12375,
// and stops at an exponent, so 12e5 gives 12. A leading 0 means octal only if the digits allow it:
// 017 is 15, but 089 is 89.
TEST(RationalParse, Atoz) {
  struct Case {
    const char* text;
    const char* value;
  } cases[] = {
      {"12.375", "12375"},    {"-0x1F", "-31"},       {"0b101", "5"},   {"017", "15"},
      {"+9", "9"},            {"-0", "0"},            {"0", "0"},       {"089", "89"},
      {"-0xffffffffffffffffffff", "-1208925819614629174706175"},
      {"1234567890123456789012345", "1234567890123456789012345"},
      {"0b1111111111111111111111111", "33554431"},
      {"01234567012345670", "45954944846776"}, {"0o17", "15"}, {"-0O777", "-511"},
      {"12e5", "12"},
  };
  for (const auto& c : cases) {
    ZOwner z;
    atoz(c.text, z.out());
    Mpz m(z.get());
    EXPECT_EQ(testing::text_of(m.v), c.value) << c.text;
    zcheck(z);
    // Zero must not carry a sign, so the text -0 has to lose its minus.
    EXPECT_FALSE(zis_zero(z) && z->sign) << c.text;
  }
}

// Each row checks the value and how far end moved. The point decides between octal and decimal:
// 017 is 15, but 017.5 is 35/2. With an exponent, 1.5e-3 becomes 15/10000 and reduces to 3/2000. A
// malformed text gives zero and leaves end at its start.
TEST(RationalParse, Atoq) {
  struct Case {
    const char* text;
    const char* value;
    int consumed;
  } cases[] = {
      {"0.5", "1/2", 3},       {"00.5", "1/2", 4},        {"007.25", "29/4", 6},
      {"2.50", "5/2", 4},      {"1.5e3", "1500", 5},      {"1.5e-3", "3/2000", 6},
      {"25e-2", "1/4", 5},     {"-0x1f", "-31", 5},       {"-0b101", "-5", 6},
      {"-017", "-15", 4},      {"-0x", "0", 3},           {"+0x1f)", "31", 5},
      {"-0x1e5", "-485", 6},   {".", "0", 1},             {"e", "0", 1},
      {"1e", "1", 2},          {"1e+", "1", 3},           {"12+3", "12", 2},
      {"-0.0", "0", 4},        {".5", "1/2", 2},          {"1.", "1", 2},
      {"+2.5", "5/2", 4},      {"-2.5e+1", "-25", 7},     {"1e0001000", "", 9},
      {"0e1000000", "0", 9},   {"1.000", "1", 5},         {"0.0625", "1/16", 6},
      // An unsigned radix number reads in its radix; otherwise leading
      // zeros are passed over before any sign.
      {"0b101", "5", 5},       {"017", "15", 3},          {"0x1f", "31", 4},
      {"0X1F)", "31", 4},      {"0x", "0", 2},            {"0o17", "15", 4},
      {"0O17", "15", 4},       {"-0o17", "-15", 5},       {"+0o7)", "7", 4},
      {"017.5", "35/2", 5},    {"08", "8", 2},
      // not numbers: nothing consumed
      {"1.5.2", "0", 0},       {"12abc", "0", 0},
      {"-0178", "0", 0},       {"-0b102", "0", 0},        {"", "0", 0},
      {"+-5", "0", 0},         {"1e+-5", "0", 0},         {"abc", "0", 0},
      {"0", "0", 0},           {"exp(1)", "0", 0},
      // A text that begins with a letter is no number.
      {"x1.5", "0", 0},        {"x5", "0", 0},            {"b10", "0", 0},
      {"X9", "0", 0},          {"B1", "0", 0},            {"0x0.5", "0", 0},
      {"0o8", "0", 0},         {"o17", "0", 0},
  };
  for (const auto& c : cases) {
    const char* end = nullptr;
    QRef q(atoq(c.text, &end));
    EXPECT_EQ(end - c.text, c.consumed) << '"' << c.text << '"';
    // An empty value marks a row whose number is too long to write out, so only its length and
    // form are checked.
    if (*c.value != '\0') {
      EXPECT_EQ(str(q), c.value) << '"' << c.text << '"';
    }
    EXPECT_TRUE(normal(q)) << c.text;
    // Every zero must be the shared constant, including the one returned for a text that is not a
    // number.
    if (qis_zero(q)) {
      EXPECT_EQ(q.get(), qzero) << c.text;
    }
  }
}

// Exponents up to 1000000 in magnitude are accepted. The limit applies to a zero mantissa too, so
// 0e1000001 fails although its value would be trivial. The exponent of twenty nines exceeds 64
// bits and must raise the same error instead of wrapping round to a small number.
TEST(RationalParse, ExponentLimit) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      // A zero mantissa is accepted without building the power of ten.
      {"0e1000000", true},  {"0e-1000000", true}, {"-0.0e+0001000000", true},
      {"1e1000001", false}, {"1e-1000001", false}, {"0e1000001", false},
      {"1e99999999999999999999", false},
  };
  for (const auto& c : cases) {
    const char* end = nullptr;
    try {
      QRef q(atoq(c.text, &end));
      // Reached only when atoq did not raise, so a row that should fail is caught here, and one
      // that should succeed is caught in the handler.
      EXPECT_TRUE(c.ok) << c.text;
      EXPECT_TRUE(normal(q));
      EXPECT_EQ(*end, '\0') << c.text;
    } catch (const ArithError& e) {
      EXPECT_FALSE(c.ok) << c.text;
      EXPECT_STREQ(e.message, "Exponent too large");
    }
  }
#ifndef QX_SYSTEM_ALLOC  // 10^1000000 takes too long without optimisation
  const char* end = nullptr;
  QRef big(atoq("1e1000000", &end));
  EXPECT_EQ(*end, '\0');
  // Fatal on failure, because the bit checks below look at the numerator alone and mean nothing
  // for a fraction.
  ASSERT_TRUE(qis_int(big));
  // 10^1000000 = 2^1000000 * 5^1000000: the low million bits are zero.
  EXPECT_EQ(zlowbit(big->num), 1000000);
  // Bits are numbered from 0, so the top bit's index is the floor of the base-2 logarithm.
  EXPECT_EQ(zhighbit(big->num), 3321928);  // floor(1000000 * log2(10))
#endif
}

// 1/10 + 2/10 must equal 3/10 exactly, which binary floating point does not achieve.
TEST(RationalParse, ExactDecimalSum) {
  const char* end = nullptr;
  QRef a(atoq("0.1", &end)), b(atoq("0.2", &end)), want(iitoq(3, 10));
  QRef sum(qadd(a, b));
  EXPECT_EQ(qcmp(sum, want), 0);
}

// Random decimal texts against GMP: digits, fraction and exponent.
TEST(RationalParse, MatchesGmp) {
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937_64 rng(5401);
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
    return s;
  };
  // Every other text is short, around the mantissas of 19 digits and the
  // powers up to 10^19 that are read in machine words.
  for (int i = 0; i < 600; ++i) {
    const bool word = i % 2 != 0;
    // The length may be 0 for both parts, which yields texts such as .e5. Word rows have at most
    // 13 digits on each side, 26 together, so they fall on both sides of the 19-digit mark.
    std::string whole = digits(static_cast<int>(rng() % (word ? 14 : 60)));
    const std::string frac = digits(static_cast<int>(rng() % (word ? 14 : 60)));
    // The remainder is cast to int before the subtraction; in unsigned arithmetic a negative
    // exponent would wrap. The ranges are -25 to 25 for word rows and -40 to 40 otherwise.
    const int exponent = word ? static_cast<int>(rng() % 51) - 25 : static_cast<int>(rng() % 81) - 40;
    const bool neg = rng() % 2;
    // After a sign, 0 and a digit start an octal number: keep to decimals.
    if (neg && whole.size() > 1 && whole[0] == '0') whole[0] = '1';
    std::string text = (neg ? "-" : "") + whole + "." + frac + "e" + std::to_string(exponent);
    // The oracle: (whole frac) * 10^exponent / 10^len(frac).
    Mpq want;
    Mpz mant, p;
    std::string all = whole + frac;
    // GMP rejects an empty digit string, while atoq reads a text without digits as zero.
    if (all.empty()) all = "0";
    mpz_set_str(mant.v, all.c_str(), 10);
    if (neg) mpz_neg(mant.v, mant.v);
    mpz_set(mpq_numref(want.v), mant.v);
    mpz_ui_pow_ui(p.v, 10, frac.size());
    mpz_set(mpq_denref(want.v), p.v);
    // GMP takes an unsigned exponent, so the magnitude is used and the sign decides which part is
    // multiplied. For 12.50e1 that gives 1250 * 10 / 100, which is 125.
    mpz_ui_pow_ui(p.v, 10, static_cast<unsigned long>(exponent < 0 ? -exponent : exponent));
    if (exponent < 0)
      mpz_mul(mpq_denref(want.v), mpq_denref(want.v), p.v);
    else
      mpz_mul(mpq_numref(want.v), mpq_numref(want.v), p.v);
    // The parts were set directly and may share factors; mpq_equal needs both sides in canonical
    // form.
    mpq_canonicalize(want.v);
    const char* end = nullptr;
    QRef q(atoq(text.c_str(), &end));
    EXPECT_TRUE(normal(q)) << text;
    EXPECT_EQ(mpq_equal(Mpq(q).v, want.v), 1) << text << " gave " << str(q);
    EXPECT_EQ(*end, '\0') << text;
  }
}

// The exported reader reports through the innermost evaluation and never
// lets an error out.
TEST(RationalParse, ExportedAtoq) {
  const char* text = "7.5";
  const char* end = nullptr;
  Rational* q = Atoq(text, &end);
  EXPECT_EQ(str(q), "15/2");
  EXPECT_EQ(end, text + 3);
  Qx_FreeRational(q);
  Qx_FreeRational(nullptr);

  const char* bad = "1e2000000";
  end = nullptr;
  q = Atoq(bad, &end);  // no evaluation active: quietly zero
  // The result is the constant zero, so it needs no release here.
  EXPECT_EQ(q, qzero);
  EXPECT_EQ(end, bad);

  Tcl_Interp* interp = Tcl_CreateInterp();
  {
    EscapeScope outer(interp);
    // The marker text shows that the message really replaces the interpreter's result. TCL_STATIC
    // makes Tcl keep the pointer without copying, which is fine for a literal; the cast is needed
    // because the parameter is not const.
    Tcl_SetResult(interp, const_cast<char*>("untouched"), TCL_STATIC);
    q = Atoq(bad, &end);
    EXPECT_EQ(q, qzero);
    EXPECT_EQ(end, bad);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "Exponent too large");
  }
  // The scope must have closed before the interpreter is deleted, so that no active evaluation
  // still refers to it.
  EXPECT_EQ(current_escape(), nullptr);
  Tcl_DeleteInterp(interp);
}

}  // namespace
}  // namespace qx
