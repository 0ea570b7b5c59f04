// BigInt division: sign rules, shared results, the quotient estimate and
// add-back of the long division, and the shortcuts of zmod.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/escape.h"
#include "testing/bigint.h"

namespace qx {
namespace {

using testing::error_of;
using testing::Mpz;
using testing::same;
using testing::to_big;

TEST(Div, QuotientAndRemainder) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    const char* q;
    const char* r;
  } cases[] = {
      {"negative divisor", "7", "-2", "-3", "1"},
      {"negative dividend", "-7", "2", "-3", "1"},
      {"small negative dividend keeps its sign", "-1", "2", "0", "-1"},
      {"exact negative", "-6", "3", "-2", "0"},
      {"divisor -1 takes the long division", "-0x123456789", "-1", "0x123456789", "0"},
      {"one-digit divisor", "0x123456789abcdef0123", "0x1234", "0x10004c016906b2d0", "0xee3"},
      {"quotient with zero digits", "0x100000000000000000000", "0x10001",
       "0xffff0000ffff0000", "0x10000"},
  };
  for (const auto& c : cases) {
    ZOwner a(to_big(c.a)), b(to_big(c.b)), q, r;
    zdiv(a, b, q.out(), r.out());
    EXPECT_TRUE(same(q, c.q)) << c.name;
    EXPECT_TRUE(same(r, c.r)) << c.name;
    zquo(a, b, q.out());
    EXPECT_TRUE(same(q, c.q)) << c.name;
  }
}

// The digit patterns of the quotient estimate, written at the digit width
// (T the top bit of a digit, M the largest digit, base B).
TEST(Div, QuotientEstimateAtTheDigitWidth) {
  constexpr Digit T = kDigitTopBit;
  constexpr Digit M = Digit(kDigitMask);
  struct Case {
    const char* name;
    std::vector<Digit> a, b, q, r;
  } cases[] = {
      // The top remainder digit equals the divisor's: the estimate is B - 1
      // and must be exact.
      {"estimate B - 1", {0, 0, T}, {1, T}, {M}, {1, T - 1}},
      // The estimate is one too large and needs the add-back.
      {"add-back", {0, 0, T, T - 1}, {1, 0, T}, {M - 1}, {2, M, T - 1}},
  };
  for (const auto& c : cases) {
    ZOwner a(testing::make(c.a)), b(testing::make(c.b)), q, r;
    zdiv(a, b, q.out(), r.out());
    EXPECT_EQ(testing::digits_of(q), c.q) << c.name;
    EXPECT_EQ(testing::digits_of(r), c.r) << c.name;
  }
}

// The same patterns for the schoolbook on two-digit limbs, whose divisor
// takes a zero digit below it when its digit count is odd: a partial
// remainder whose top two limbs are the divisor's (the estimate B^2 - 1),
// an estimate from the top limbs one too large (the add-back), and
// all-ones digits; against GMP, divisors of two to seven limbs.
TEST(Div, QuotientEstimateOnLimbs) {
  std::mt19937_64 rng(11);
  const unsigned long limb_bits = 2 * kDigitBits;
  Mpz d, u, t, q, r, want_q, want_r;
  for (unsigned long limbs : {2ul, 3ul, 4ul, 7ul}) {
    for (unsigned long off : {0ul, 1ul}) {  // a zero digit below both
      const unsigned long low = off * kDigitBits;
      for (int shape = 0; shape < 4; ++shape) {
        // d: top bit set, a random or all-ones body, low digit 0 when off.
        testing::random_mpz(rng, limbs * limb_bits - 1, false, d);
        if (shape == 3) {
          mpz_set_ui(d, 0);
          mpz_setbit(d, limbs * limb_bits);
          mpz_sub_ui(d, d, 1);
        }
        mpz_setbit(d, limbs * limb_bits - 1);
        mpz_tdiv_q_2exp(d, d, low);
        mpz_mul_2exp(d, d, low);
        if (shape == 0 || shape == 3) {  // d B^k - 2^low: quotient limbs B - 1
          mpz_mul_2exp(u, d, 3 * limb_bits);
          mpz_set_ui(t, 0);
          mpz_setbit(t, low);
          mpz_sub(u, u, t);
        } else if (shape == 1) {  // (q + 1) (d1 B + d0) B^(limbs - 2), d's low limbs all ones
          mpz_tdiv_q_2exp(t, d, (limbs - 2) * limb_bits);
          mpz_mul_2exp(d, t, (limbs - 2) * limb_bits);
          mpz_set_ui(t, 0);
          mpz_setbit(t, (limbs - 2) * limb_bits);
          mpz_tdiv_q_2exp(t, t, low);
          mpz_sub_ui(t, t, 1);
          mpz_mul_2exp(t, t, low);
          mpz_add(d, d, t);
          mpz_tdiv_q_2exp(t, d, (limbs - 2) * limb_bits);
          mpz_mul_ui(u, t, 1 + rng() % 1000000);
          mpz_mul_2exp(u, u, (limbs - 2) * limb_bits);
        } else {  // all-ones dividend
          mpz_set_ui(u, 0);
          mpz_setbit(u, (limbs + 4) * limb_bits);
          mpz_sub_ui(u, u, 1);
        }
        if (off != 0) {  // the limb views are d and u; the operands a digit less
          mpz_tdiv_q_2exp(d, d, low);
          mpz_tdiv_q_2exp(u, u, low);
        }
        ZOwner zu(testing::to_big(u)), zd(testing::to_big(d)), zq, zr;
        zdiv(zu, zd, zq.out(), zr.out());
        mpz_tdiv_qr(want_q, want_r, u, d);
        EXPECT_TRUE(same(zq, want_q)) << limbs << " limbs, off " << off << ", shape " << shape;
        EXPECT_TRUE(same(zr, want_r)) << limbs << " limbs, off " << off << ", shape " << shape;
      }
    }
  }
}

// One-digit divisors, on both sides of the length from which the division
// goes through the divisor's reciprocal, two digits a step: odd and even
// lengths, divisors with every count of leading zero bits from none to
// all but one, against GMP.
TEST(Div, OneDigitDivisorAgainstGmp) {
  std::mt19937_64 rng(12);
  Mpz u, d, want_q, want_r;
  for (int len = 1; len <= 2 * div_digit_reciprocal_digits + 1; ++len) {
    for (int bits = 1; bits <= kDigitBits; ++bits) {
      testing::random_mpz(rng, static_cast<unsigned long>(len * kDigitBits), false, u);
      mpz_setbit(u, static_cast<unsigned long>(len * kDigitBits - 1 - rng() % 4));
      testing::random_mpz(rng, static_cast<unsigned long>(bits), false, d);
      mpz_setbit(d, static_cast<unsigned long>(bits - 1));
      ZOwner zu(to_big(u)), zd(to_big(d)), q, r;
      zdiv(zu, zd, q.out(), r.out());
      mpz_tdiv_qr(want_q, want_r, u, d);
      EXPECT_TRUE(same(q, want_q)) << len << " digits by " << bits << " bits";
      EXPECT_TRUE(same(r, want_r)) << len << " digits by " << bits << " bits";
    }
  }
}

// The remainder alone by one digit (zmod, zmodi, zmod_digit and the gcd
// with a one-digit operand), and the quotient with it (zdiv, zdivi),
// against GMP: lengths on both sides of the lengths from which the
// dividend's words are folded and the quotient takes the remainder first,
// with every count of words above the last whole block of the fold and an
// odd or even digit count; random
// and all-ones dividends (the largest sums of the fold); divisors of every
// bit length, all-ones, dividing 2^64 - 1 (the word's residue 1) and
// powers of two (residue 0).
TEST(Div, OneDigitRemainderAgainstGmp) {
  std::mt19937_64 rng(13);
  std::vector<Digit> divisors = {1, 3, 641, 65537, 6700417, Digit(kDigitMask), kDigitTopBit, 1u << 20};
  for (int bits = 2; bits <= kDigitBits; ++bits)
    divisors.push_back(static_cast<Digit>((rng() & ((DoubleDigit{1} << bits) - 1)) | (DoubleDigit{1} << (bits - 1))));
  constexpr int kDigitsPerWord = 64 / kDigitBits;
  Mpz u, want, g;
  const int max_len = std::max({div_digit_fold_digits, 2 * div_digit_reciprocal_digits, div_digit_split_digits}) +
                      2 * kDigitsPerWord * div_digit_fold_words + 3;
  for (int len = 1; len <= max_len; ++len) {
    for (int shape = 0; shape < 2; ++shape) {
      if (shape == 0) {
        testing::random_mpz(rng, static_cast<unsigned long>(len * kDigitBits), false, u);
        mpz_setbit(u, static_cast<unsigned long>(len * kDigitBits - 1));
      } else {
        mpz_set_ui(u, 0);
        mpz_setbit(u, static_cast<unsigned long>(len * kDigitBits));
        mpz_sub_ui(u, u, 1);
      }
      for (int sign = 0; sign < 2; ++sign) {
        if (sign != 0) mpz_neg(u, u);
        ZOwner zu(to_big(u));
        for (const Digit d : divisors) {
          Mpz md(d);
          mpz_fdiv_r(want, u, md.v);
          ZOwner zd(to_big(md.v)), r;
          zmod(zu, zd, r.out());
          EXPECT_TRUE(same(r, want)) << len << " digits, shape " << shape << ", sign " << sign << ", mod " << d;
          if (d > 1) {  // the quotient too, where it takes the remainder first
            ZOwner zq, zr;
            zdiv(zu, zd, zq.out(), zr.out());
            mpz_tdiv_qr(g, want, u, md.v);
            EXPECT_TRUE(same(zq, g)) << len << " digits, shape " << shape << ", sign " << sign << ", by " << d;
            if (mpz_cmpabs(u, md.v) >= 0) mpz_abs(want, want);  // else z itself, sign and all
            EXPECT_TRUE(same(zr, want)) << len << " digits, shape " << shape << ", sign " << sign << ", by " << d;
            mpz_fdiv_r(want, u, md.v);
          }
          mpz_abs(g, u);
          mpz_fdiv_r(g, g, md.v);
          EXPECT_EQ(zmod_digit(zu, d), mpz_get_ui(g)) << len << " digits, shape " << shape << ", mod " << d;
          if (d <= static_cast<Digit>(kMaxInt)) {
            const auto n = static_cast<std::int32_t>(d);
            EXPECT_EQ(zmodi(zu, n), static_cast<std::int32_t>(mpz_get_ui(want)))
                << len << " digits, shape " << shape << ", sign " << sign << ", mod " << d;
            ZOwner q;
            EXPECT_EQ(zdivi(zu, n, q.out()), static_cast<std::int32_t>(mpz_get_ui(g)));
            mpz_tdiv_q(g, u, md.v);
            EXPECT_TRUE(same(q, g)) << len << " digits, shape " << shape << ", sign " << sign << ", zdivi by " << d;
          }
          mpz_gcd(g, u, md.v);
          zgcd(zu, zd, r.out());
          EXPECT_TRUE(same(r, g)) << len << " digits, shape " << shape << ", gcd with " << d;
        }
        if (sign != 0) mpz_neg(u, u);
      }
    }
  }
  EXPECT_EQ(error_of([&] { zmod_digit(zconst_one, 0); }), "Division by zero");
}

// Exact division by one digit, against GMP: multiples q d of every
// length on both sides of the length from which it runs two chains,
// odd and even lengths (the quotient's top word half or whole), divisors
// odd and with every count of twos up to all but one bit, quotients random
// and all ones, of either sign; and zmul_digit, which makes the dividends.
TEST(Div, ExactOneDigitDivisionAgainstGmp) {
  std::mt19937_64 rng(14);
  std::vector<Digit> divisors = {1, 3, Digit(kDigitMask), kDigitTopBit, kDigitTopBit | 1};
  for (int twos = 0; twos < kDigitBits; ++twos)
    divisors.push_back(static_cast<Digit>(((rng() | 1) << twos) | (DoubleDigit{1} << twos)));
  Mpz q, u, want;
  for (int len = 1; len <= 3 * div_exact_digit_digits + 3; ++len) {
    for (int shape = 0; shape < 2; ++shape) {
      for (const Digit d : divisors) {
        // q of len - 1 or len digits, so that q d has len digits or len + 1.
        const auto bits = static_cast<unsigned long>(len * kDigitBits);
        if (shape == 0) {
          testing::random_mpz(rng, bits, false, q);
        } else {
          mpz_set_ui(q, 0);
          mpz_setbit(q, bits - static_cast<unsigned long>(rng() % kDigitBits));
          mpz_sub_ui(q, q, 1);
        }
        if (rng() % 2 != 0) mpz_neg(q, q);
        Mpz md(d);
        mpz_mul(want, q, md.v);
        ZOwner zq(to_big(q)), zu, got;
        zmul_digit(zq, d, zu.out());
        ASSERT_TRUE(same(zu, want)) << len << " digits times " << d;
        zdivexact_digit(zu, d, got.out());
        EXPECT_TRUE(same(got, q)) << zu->len << " digits by " << d << ", shape " << shape;
      }
    }
  }
}

// The digit operations write their result record last, so it may be the
// operand's own; an operand may hold a shared constant array.
TEST(Div, DigitOperationsMayOverwriteTheirOperand) {
  const char* text = "0x123456789abcdef0123456789abcdef0123456789";
  const BigInt x = to_big(text);
  Mpz want(text);
  mpz_mul_ui(want, want, 1000);
  BigInt z = x;
  zmul_digit(z, 1000, &z);
  EXPECT_TRUE(same(z, want));
  BigInt t = z;
  zdivexact_digit(t, 1000, &t);
  EXPECT_TRUE(same(t, text));
  BigInt u = t;
  EXPECT_EQ(zdiv_digit(u, 7, &u), zmod_digit(x, 7));
  zfree(x);
  zfree(z);
  zfree(t);
  zfree(u);
  ZOwner one;
  zmul_digit(zconst_one, 9, one.out());
  EXPECT_TRUE(same(one, "9"));
  EXPECT_EQ(zmod_digit(zconst_one, 9), 1u);
}

TEST(Div, SharedResults) {
  ZOwner x(to_big("0x123456789")), five(to_big("5")), seven(to_big("7")), q, r;
  zdiv(x, zconst_one, q.out(), r.out());
  EXPECT_TRUE(same(q, "0x123456789"));
  EXPECT_NE(q->digits, x->digits);
  EXPECT_EQ(r->digits, digits_zero);
  zdiv(zconst_zero, x, q.out(), r.out());
  EXPECT_EQ(q->digits, digits_zero);
  EXPECT_EQ(r->digits, digits_zero);
  zquo(five, seven, q.out());
  EXPECT_EQ(q->digits, digits_zero);
  zmod(five, zconst_one, r.out());
  EXPECT_EQ(r->digits, digits_zero);
}

TEST(Div, Errors) {
  ZOwner x(to_big("12")), minus3(to_big("-3")), q, r;
  EXPECT_EQ(error_of([&] { zdiv(x, zconst_zero, q.out(), r.out()); }), "Division by zero");
  EXPECT_EQ(error_of([&] { zquo(x, zconst_zero, q.out()); }), "Division by zero");
  EXPECT_EQ(error_of([&] { zmod(x, zconst_zero, r.out()); }), "Division by zero");
  EXPECT_EQ(error_of([&] { zmod(x, minus3, r.out()); }), "Non-positive modulus");
  EXPECT_EQ(error_of([&] { zdivi(x, 0, q.out()); }), "Division by zero");
  EXPECT_EQ(error_of([&] { zmodi(x, 0); }), "Division by zero");
  EXPECT_EQ(error_of([&] { zmodi(x, -5); }), "Non-positive modulus");
}

TEST(Div, Mod) {
  struct Case {
    const char* name;
    const char* z;
    const char* m;
    const char* want;
  } cases[] = {
      {"negative", "-7", "3", "2"},
      {"negative exact", "-6", "3", "0"},
      {"modulus 1", "5", "1", "0"},
      {"modulus 2 of a negative", "-5", "2", "1"},
      {"power of two, negative", "-70000", "65536", "61072"},
      {"power of two inside a digit", "0x123456789", "0x400", "0x389"},
      {"power of two, masked to zero", "0x1230000", "0x10000", "0"},
      {"fold", "0x10000000005", "0xffffffff", "0x105"},
      {"fold of the modulus itself", "0xffffffff", "0xffffffff", "0"},
      {"fold of a multiple", "0x1fffffffe", "0xffffffff", "0"},
      {"fold below the modulus", "0x1fffe", "0x1ffff", "0x1fffe"},
      {"fold, negative", "-0x10000000005", "0xffffffff", "0xfffffefa"},
      {"below the modulus, negative", "-5", "0x123456789", "0x123456784"},
      {"between m and 2m", "0x1c0000000", "0x100000001", "0xbfffffff"},
  };
  for (const auto& c : cases) {
    ZOwner z(to_big(c.z)), m(to_big(c.m)), r;
    zmod(z, m, r.out());
    EXPECT_TRUE(same(r, c.want)) << c.name;
  }
}

TEST(Div, MachineIntegers) {
  ZOwner x(to_big("0x123456789abcdef")), r;
  zmuli(x, -2147483647 - 1, r.out());
  EXPECT_TRUE(same(r, "-0x91a2b3c4d5e6f780000000"));
  zmuli(x, 65536, r.out());
  EXPECT_EQ(r->len, x->len + 1);
  zmuli(x, 0, r.out());
  EXPECT_EQ(r->digits, digits_zero);

  struct Case {
    const char* z;
    std::int32_t n;
    const char* q;
    std::int32_t rem;
  } cases[] = {
      {"-5", 7, "0", 5},
      {"-7", 2, "-3", 1},
      {"7", -2, "-3", 1},
      {"0x123456789abcdef", 65536 * 3, "0x6117228339", 0xcdef},
      {"-0x123456789abcdef", -2147483647 - 1, "0x2468acf", 0x9abcdef},
  };
  for (const auto& c : cases) {
    ZOwner z(to_big(c.z)), q;
    EXPECT_EQ(zdivi(z, c.n, q.out()), c.rem) << c.z << " / " << c.n;
    EXPECT_TRUE(same(q, c.q)) << c.z << " / " << c.n;
  }
  ZOwner m6(to_big("-6")), m7(to_big("-7")), big(to_big("-0x123456789abcdef"));
  EXPECT_EQ(zmodi(m6, 3), 0);
  EXPECT_EQ(zmodi(m7, 3), 2);
  EXPECT_EQ(zmodi(big, 196608), 196608 - 0xcdef);
  EXPECT_EQ(zmodi(zconst_one, 10), 1);
}

}  // namespace
}  // namespace qx
