// Modular powers and the Montgomery (REDC) operations, against GMP.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "integer/integer.h"
#include "testing/bigint.h"

namespace qx {
namespace {

using testing::kScale;
using testing::dec;
using testing::error_of;
using testing::Mpz;
using testing::random_mpz;
using testing::same;
using testing::to_big;
using testing::to_mpz;

TEST(PowerMod, Table) {
  struct Case {
    const char *b, *e, *m, *want;
  } cases[] = {
      {"0", "0", "7", "1"},  {"0", "0", "1", "0"},  {"5", "3", "1", "0"},   {"0", "5", "7", "0"},
      {"-1", "3", "7", "6"}, {"-1", "4", "7", "1"}, {"-2", "3", "7", "6"},  {"7", "5", "7", "0"},
      {"-7", "5", "7", "0"}, {"1", "9", "7", "1"},  {"-8", "3", "7", "6"},  {"6", "1", "7", "6"},
      {"9", "4", "2", "1"},  {"-9", "4", "2", "1"}, {"12", "5", "2", "0"},  {"-3", "0", "2", "1"},
      {"3", "5", "65536", "243"},
      {"2", "65536", "4294967291", "2306821842"},
  };
  for (const auto& c : cases) {
    ZOwner b(to_big(c.b)), e(to_big(c.e)), m(to_big(c.m));
    ZOwner r;
    zpowermod(b, e, m, r.out());
    Mpz want(c.want);
    EXPECT_TRUE(same(r, want)) << c.b << "^" << c.e << " mod " << c.m;
  }
}

TEST(PowerMod, Errors) {
  ZOwner two(to_big("2")), zero(to_big("0")), neg(to_big("-3")), big(to_big("12345678901234567890"));
  BigInt r = zconst_zero;
  EXPECT_EQ(error_of([&] { zpowermod(two, two, zero, &r); }), "Non-positive modulus in zpowermod");
  EXPECT_EQ(error_of([&] { zpowermod(two, two, neg, &r); }), "Non-positive modulus in zpowermod");
  EXPECT_EQ(error_of([&] { zpowermod(two, neg, big, &r); }), "Negative power in zpowermod");
}

// A random exponent of the given digit count; some have zero nibbles, in
// the top digit or in the middle.
void random_exponent(std::mt19937_64& rng, int digits, mpz_ptr e) {
  random_mpz(rng, static_cast<unsigned long>(digits) * kDigitBits - rng() % kDigitBits, false, e);
  if (rng() % 3 == 0) {
    for (int k = 0; k < 4; ++k) {
      const unsigned long at = rng() % mpz_sizeinbase(e, 2) / 4 * 4;
      for (int b = 0; b < 4; ++b) mpz_clrbit(e, at + b);
    }
    if (mpz_sgn(e) == 0) mpz_set_ui(e, 0x10000);
  }
}

void expect_powm(mpz_srcptr b, mpz_srcptr e, mpz_srcptr m) {
  Mpz want;
  mpz_powm(want, b, e, m);
  ZOwner zb(to_big(b)), ze(to_big(e)), zm(to_big(m));
  ZOwner r;
  zpowermod(zb, ze, zm, r.out());
  EXPECT_TRUE(same(r, want)) << "b=" << dec(zb) << " e=" << dec(ze) << " m=" << dec(zm);
}

// Modulus sizes on both sides of the REDC thresholds (40 digits for the
// path, 50 for the split product), odd and even, and exponents from one
// digit (window path) to several (REDC for odd moduli of 40+ digits).
TEST(PowerMod, AgreesWithGmp) {
  std::mt19937_64 rng(65537);
  const int mod_digits[] = {1, 2, 3, 5, 20, 39, 40, 41, 49, 50, 51, 64};
  Mpz b, e, m;
  for (int digits : mod_digits) {
    for (int i = 0; i < 24 / kScale + 2; ++i) {
      random_mpz(rng, static_cast<unsigned long>(digits) * kDigitBits - (i % 3 == 0 ? 0 : rng() % 8),
                 false, m);
      if (i % 2 == 0) mpz_setbit(m, 0); else mpz_clrbit(m, 0);
      if (mpz_cmp_ui(m.get(), 0) == 0) mpz_set_ui(m, 3);
      random_mpz(rng, 1 + rng() % (digits * kDigitBits + 40), rng() % 4 == 0, b);
      random_exponent(rng, 1 + static_cast<int>(rng() % 3), e);
      expect_powm(b, e, m);
    }
  }
}

// Odd moduli of redc_min_digits and more with exponents of two digits and
// more take the REDC path, which must agree with the window path; moduli
// on both sides of redc_direct_digits, top digits from kDigitTopBit on
// included.
TEST(PowerMod, RedcPathMatchesWindowPath) {
  std::mt19937_64 rng(40);
  const int mod_digits[] = {redc_min_digits - 1,     redc_min_digits,     redc_min_digits + 1,    redc_direct_digits - 1,
                           redc_direct_digits,      redc_direct_digits + 1, 3 * redc_direct_digits};
  Mpz b, e, m;
  for (int digits : mod_digits) {
    for (int i = 0; i < 8 / kScale + 1; ++i) {
      random_mpz(rng, static_cast<unsigned long>(digits) * kDigitBits - (i % 2 ? 0 : rng() % 15), false, m);
      mpz_setbit(m, 0);
      random_mpz(rng, 1 + rng() % (digits * kDigitBits), rng() % 3 == 0, b);
      if (i == 0) {
        mpz_set_ui(e, 1);
        mpz_mul_2exp(e, e, kDigitBits);  // the smallest exponent of two digits
      }
      else
        random_exponent(rng, 2 + static_cast<int>(rng() % 3), e);
      ZOwner zb(to_big(b)), ze(to_big(e)), zm(to_big(m));
      ZOwner redc, window;
      zpowermod(zb, ze, zm, redc.out());
      zpowermod_window(zb, ze, zm, window.out());
      EXPECT_EQ(dec(redc), dec(window)) << digits << " digits, e=" << e.str();
      Mpz want;
      mpz_powm(want, b, e, m);
      EXPECT_TRUE(same(redc, want)) << digits << " digits, e=" << e.str();
    }
  }
}

// 2^k - 1 keeps the folding long division even where REDC would qualify.
TEST(PowerMod, AllOnesModuli) {
  std::mt19937_64 rng(127);
  Mpz b, e, m;
  const unsigned long bits[] = {17, 31, 61, 640, 641, 800, 1279};
  for (unsigned long k : bits) {
    mpz_set_ui(m, 0);
    mpz_setbit(m, k);
    mpz_sub_ui(m, m, 1);
    random_mpz(rng, k + 5, false, b);
    random_exponent(rng, 2, e);
    expect_powm(b, e, m);
    mpz_sub_ui(e, m, 1);  // Fermat: 3^(m-1) == 1 for the Mersenne primes
    mpz_set_ui(b, 3);
    expect_powm(b, e, m);
  }
}

// The forms of 1 and -1, and bases with a short residue.
TEST(PowerMod, SpecialBasesOnRedcPath) {
  std::mt19937_64 rng(99);
  Mpz b, e, m;
  random_mpz(rng, 45 * kDigitBits, false, m);
  mpz_setbit(m, 0);
  const long bases[] = {-1, 1, 2, -2, 3, 65535, 65536};
  for (long base : bases) {
    mpz_set_si(b, base);
    mpz_set_ui(e, 0x10000);
    expect_powm(b, e, m);
    mpz_set_ui(e, 0x10001);
    expect_powm(b, e, m);
  }
  mpz_sub_ui(b, m, 1);  // m - 1, the plain -1
  expect_powm(b, e, m);
  mpz_add_ui(b, m, 1);  // above m
  expect_powm(b, e, m);
}

// A Montgomery context for a random odd modulus, with GMP's R and R^-1.
class RedcFixture : public ::testing::Test {
 protected:
  void make(mpz_srcptr modulus) {
    mpz_set(m_, modulus);
    ZOwner zm(to_big(m_));
    r_.reset(zredcalloc(zm));
    mpz_set_ui(big_r_, 0);
    mpz_setbit(big_r_, static_cast<unsigned long>(r_->rlen) * kDigitBits);
    ASSERT_NE(mpz_invert(r_inverse_, big_r_, m_), 0);
  }
  // x * R mod m
  void form(mpz_srcptr x, mpz_ptr out) {
    mpz_mul(out, x, big_r_);
    mpz_mod(out, out, m_);
  }
  // z1 * z2 * R^-1 mod m
  void reduce(mpz_srcptr z1, mpz_srcptr z2, mpz_ptr out) {
    mpz_mul(out, z1, z2);
    mpz_mul(out, out, r_inverse_);
    mpz_mod(out, out, m_);
  }

  // zredcpower (or the limb path alone) on the form of x, against GMP.
  ::testing::AssertionResult power_matches(mpz_srcptr x, mpz_srcptr e, bool limbs) {
    Mpz fx, want;
    form(x, fx);
    ZOwner z(to_big(fx)), ze(to_big(e));
    ZOwner p;
    if (limbs)
      zredc_limb_power(r_.get(), z, ze, p.out());
    else
      zredcpower(r_.get(), z, ze, p.out());
    mpz_powm(want, x, e, m_);
    form(want, want);
    return same(p, want);
  }

  Mpz m_, big_r_, r_inverse_;
  RedcOwner r_;
};

TEST_F(RedcFixture, Context) {
  Mpz m("1000000000000000000000000000000000000000000000000000000000000000000000000000000007");
  make(m);
  ASSERT_TRUE(r_);
  EXPECT_EQ(r_->rlen, r_->modulus.len);
  Mpz got, check;
  to_mpz(r_->neg_inverse, got);
  mpz_mul(check, got, m_);
  mpz_add_ui(check, check, 1);
  EXPECT_TRUE(mpz_divisible_p(check, big_r_)) << "m * neg_inverse == -1 mod R";
  mpz_mod(check, big_r_, m_);
  EXPECT_TRUE(same(r_->r_mod_m, check));
}

TEST(Redc, BadModulus) {
  const char* moduli[] = {"0", "10", "-7", "-123456789012345678901"};
  for (const char* text : moduli) {
    ZOwner m(to_big(text));
    EXPECT_EQ(error_of([&] { RedcOwner r(zredcalloc(m)); }), "REDC requires positive odd modulus") << text;
  }
}

TEST_F(RedcFixture, EncodeDecode) {
  std::mt19937_64 rng(5);
  Mpz m, x, want, got;
  random_mpz(rng, 41 * kDigitBits, false, m);
  mpz_setbit(m, 0);
  make(m);
  const char* fixed[] = {"0", "1", "-1", "2", "-2", "-5", "65536"};
  for (int i = 0; i < 40; ++i) {
    if (i < static_cast<int>(std::size(fixed)))
      mpz_set_str(x, fixed[i], 10);
    else
      random_mpz(rng, 1 + rng() % (50 * kDigitBits), rng() % 3 == 0, x);
    ZOwner zx(to_big(x));
    ZOwner enc;
    zredcencode(r_.get(), zx, enc.out());
    form(x, want);
    EXPECT_TRUE(same(enc, want)) << "encode " << x.str();
    ZOwner back;
    zredcdecode(r_.get(), enc, back.out());
    mpz_mod(want, x, m_);
    EXPECT_TRUE(same(back, want)) << "decode of encode " << x.str();
  }
  ZOwner neg(to_big("-3"));
  BigInt res = zconst_zero;
  EXPECT_EQ(error_of([&] { zredcdecode(r_.get(), neg, &res); }), "Negative number for zredc");
}

// Moduli below and from redc_direct_digits (digit-serial and split
// product), with top digits from kDigitTopBit on so that the digit-serial
// accumulator goes past R; operands close to m.
TEST_F(RedcFixture, MulAndSquareNearModulus) {
  std::mt19937_64 rng(8);
  struct Shape {
    int digits;
    unsigned top;  // 0: random top digit
  } shapes[] = {{1, Digit(kDigitMask)},
                {2, kDigitTopBit},
                {5, 0},
                {redc_min_digits, Digit(kDigitMask)},
                {redc_min_digits, kDigitTopBit},
                {redc_direct_digits - 1, Digit(kDigitMask)},
                {redc_direct_digits - 1, kDigitTopBit - 1},
                {redc_direct_digits, Digit(kDigitMask)},
                {redc_direct_digits, kDigitTopBit},
                {redc_direct_digits + 13, 0}};
  Mpz m, z1, z2, want;
  for (const auto& s : shapes) {
    random_mpz(rng, static_cast<unsigned long>(s.digits) * kDigitBits, false, m);
    if (s.top != 0) {
      mpz_fdiv_r_2exp(m, m, static_cast<unsigned long>(s.digits - 1) * kDigitBits);
      Mpz top(s.top);
      mpz_mul_2exp(top, top, static_cast<unsigned long>(s.digits - 1) * kDigitBits);
      mpz_add(m, m, top);
    }
    mpz_setbit(m, 0);
    make(m);
    for (int i = 0; i < 30; ++i) {
      // near m, near 0, or anywhere below m
      const int kind = i % 3;
      if (kind == 0) {
        mpz_sub_ui(z1, m_, 1 + rng() % 5);
        mpz_sub_ui(z2, m_, 1 + rng() % 5);
      } else if (kind == 1) {
        mpz_set_ui(z1, 1 + rng() % 1000);
        mpz_sub_ui(z2, m_, 1 + rng() % 3);
      } else {
        random_mpz(rng, 1 + rng() % (s.digits * kDigitBits), false, z1);
        random_mpz(rng, 1 + rng() % (s.digits * kDigitBits), false, z2);
        mpz_mod(z1, z1, m_);
        mpz_mod(z2, z2, m_);
      }
      ZOwner a(to_big(z1)), b(to_big(z2));
      ZOwner product;
      zredcmul(r_.get(), a, b, product.out());
      reduce(z1, z2, want);
      EXPECT_TRUE(same(product, want)) << s.digits << " digits: " << z1.str() << " * " << z2.str();
      ZOwner square;
      zredcsquare(r_.get(), a, square.out());
      reduce(z1, z1, want);
      EXPECT_TRUE(same(square, want)) << s.digits << " digits: " << z1.str() << "^2";
    }
  }
}

TEST_F(RedcFixture, MulArguments) {
  std::mt19937_64 rng(12);
  Mpz m, x;
  random_mpz(rng, 44 * kDigitBits, false, m);
  mpz_setbit(m, 0);
  make(m);
  random_mpz(rng, 40 * kDigitBits, false, x);
  ZOwner z(to_big(x));
  ZOwner copy;
  zredcmul(r_.get(), r_->r_mod_m, z, copy.out());  // the form of 1
  EXPECT_TRUE(same(copy, x));
  EXPECT_NE(copy->digits, z->digits) << "a copy, not the operand's array";
  ZOwner copy2;
  zredcmul(r_.get(), z, r_->r_mod_m, copy2.out());
  EXPECT_TRUE(same(copy2, x));

  random_mpz(rng, 45 * kDigitBits, false, x);  // one digit longer than m
  ZOwner longer(to_big(x));
  ZOwner neg(to_big("-5"));
  BigInt res = zconst_zero;
  EXPECT_EQ(error_of([&] { zredcmul(r_.get(), longer, z, &res); }),
            "Negative or too large number in zredcmul");
  EXPECT_EQ(error_of([&] { zredcmul(r_.get(), z, neg, &res); }),
            "Negative or too large number in zredcmul");
  EXPECT_EQ(error_of([&] { zredcsquare(r_.get(), neg, &res); }), "Negative number in zredcsquare");
  EXPECT_EQ(error_of([&] { zredcpower(r_.get(), neg, z, &res); }), "Negative number in zredcpower");
  EXPECT_EQ(error_of([&] { zredcpower(r_.get(), z, neg, &res); }), "Negative power in zredcpower");
}

// zredcpower on forms, including the forms of 1 and -1, against GMP.
TEST_F(RedcFixture, Power) {
  std::mt19937_64 rng(21);
  Mpz m, x, e;
  random_mpz(rng, 40 * kDigitBits, false, m);
  mpz_setbit(m, 0);
  make(m);
  const long fixed[] = {1, -1, 0, 2};
  for (int i = 0; i < 12; ++i) {
    if (i < 4)
      mpz_set_si(x, fixed[i]);
    else
      random_mpz(rng, 1 + rng() % (40 * kDigitBits), false, x);
    mpz_mod(x, x, m_);
    random_exponent(rng, 1 + i % 3, e);
    if (i == 1) mpz_setbit(e, 0);  // -1 to an odd power
    EXPECT_TRUE(power_matches(x, e, false)) << x.str() << "^" << e.str();
  }
}

// zredcpower on limbs against GMP: even and odd digit counts (the limb
// forms then differ from the digit forms by a digit), top digits that put
// m above R / 2 or just above a digit power, both sides of redc_limb_digits
// (the longest on the general path), and exponents 0, 1 and long ones.
TEST_F(RedcFixture, LimbPowerMatchesGmp) {
  std::mt19937_64 rng(31);
  struct Shape {
    int digits;
    Digit top;  // 0: random
  } shapes[] = {{1, 0},
                {2, Digit(kDigitMask)},
                {3, 1},
                {redc_min_digits, kDigitTopBit},
                {redc_min_digits + 1, Digit(kDigitMask)},
                {redc_direct_digits, 0},
                {redc_direct_digits + 1, 1},
                {63, 0},
                {redc_limb_digits - 1, Digit(kDigitMask)},
                {redc_limb_digits, 0},
                {redc_limb_digits + 1, kDigitTopBit}};
  Mpz m, x, e;
  for (const Shape& s : shapes) {
    random_mpz(rng, static_cast<unsigned long>(s.digits) * kDigitBits, false, m);
    if (s.top != 0) {
      mpz_tdiv_r_2exp(m, m, static_cast<unsigned long>(s.digits - 1) * kDigitBits);
      Mpz top;
      mpz_set_ui(top, s.top);
      mpz_mul_2exp(top, top, static_cast<unsigned long>(s.digits - 1) * kDigitBits);
      mpz_add(m, m, top);
    }
    mpz_setbit(m, 0);
    if (mpz_cmp_ui(m.get(), 1) == 0) mpz_set_ui(m, 3);
    make(m);
    const bool long_modulus = s.digits > 100;
    for (int i = 0; i < (long_modulus ? 2 : 8 / kScale + 2); ++i) {
      random_mpz(rng, 1 + rng() % (static_cast<unsigned long>(s.digits) * kDigitBits), false, x);
      mpz_mod(x, x, m_);
      if (i == 0) mpz_set_ui(e, 0);
      else if (i == 1) mpz_set_ui(e, 1);
      else random_exponent(rng, 1 + static_cast<int>(rng() % 3), e);
      if (long_modulus && i == 1) random_exponent(rng, 2, e);
      EXPECT_TRUE(power_matches(x, e, false)) << s.digits << " digits, " << x.str() << "^" << e.str();
      if (s.digits <= redc_limb_digits) {
        EXPECT_TRUE(power_matches(x, e, true)) << s.digits << " digits on limbs";
      }
    }
  }
}

}  // namespace
}  // namespace qx
