// Output buffers, the shared powers of ten and the integer printers. GMP is
// the oracle for decimal conversion.
#include <gmp.h>
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/escape.h"
#include "integer/integer.h"
#include "rational/print_helpers.h"
#include "rational/rational.h"

namespace qx {
namespace {

using namespace print_test;
using testing::error_of;
using testing::text_of;
using testing::to_big;

class Print : public BufferTest {};

// ------------------------------------------------------------ output buffers

TEST_F(Print, CharactersAcrossGrowth) {
  for (int n : {0, 1, 199, 200, 201, 401, 1000}) {
    std::string want;
    for (int i = 0; i < n; ++i) want += static_cast<char>('a' + i % 26);
    EXPECT_EQ(printed([&] {
                for (char c : want) out_chr(c);
              }),
              want)
        << n;
  }
  // Only the low 8 bits of a character count.
  EXPECT_EQ(printed([] { out_chr(0x100 + 'x'); }), "x");
}

TEST_F(Print, StringsAcrossGrowth) {
  const std::string long_text(450, 'q');
  EXPECT_EQ(printed([&] { out_str(long_text.c_str()); }), long_text);
  // Mixed: a partial buffer, then a long string, then characters.
  std::string want = std::string(150, 'a') + long_text + "xyz";
  EXPECT_EQ(printed([&] {
              out_str(std::string(150, 'a').c_str());
              out_str(long_text.c_str());
              out_str("");
              for (char c : std::string("xyz")) out_chr(c);
            }),
            want);
}

TEST_F(Print, NewBufferCapacity) {
  out_divert();
  const Diversion* d = out_current();
  EXPECT_EQ(d->capacity, 200);
  EXPECT_EQ(d->length, 0);
  for (int i = 0; i < 201; ++i) out_chr('x');
  EXPECT_EQ(d->capacity, 400);
  EXPECT_EQ(d->length, 201);
}

TEST_F(Print, StackNestsAndPops) {
  out_divert();
  out_str("outer ");
  out_divert();
  out_str("inner");
  OutText inner(out_getdiverted());
  out_str("again");
  OutText outer(out_getdiverted());
  EXPECT_STREQ(inner.get(), "inner");
  EXPECT_STREQ(outer.get(), "outer again");
  EXPECT_EQ(error_of([] { (void)out_getdiverted(); }), "No diverted state to restore");
}

TEST_F(Print, ImplicitBufferAndClearing) {
  out_cleardiversions();  // empty stack: nothing happens
  out_str("stray");       // opens a buffer
  ASSERT_NE(out_current(), nullptr);
  out_divert();
  out_str("more");
  out_cleardiversions();
  EXPECT_EQ(error_of([] { (void)out_getdiverted(); }), "No diverted state to restore");
  EXPECT_EQ(printed([] { out_str("fresh"); }), "fresh");
}

TEST_F(Print, Fill) {
  struct Case {
    const char* s;
    int width;
    const char* want;
  } cases[] = {
      {"ab", 5, "   ab"}, {"ab", -5, "ab   "}, {"ab", 0, "ab"},        {"ab", 2, "ab"},
      {"ab", -2, "ab"},   {"abcd", 2, "abcd"}, {"abcd", -2, "abcd"},  {"", 3, "   "},
      {"", -3, "   "},    {"x", 1, "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printed([&] { out_fill(c.s, c.width); }), c.want) << c.s << " " << c.width;
  }
  const std::string wide = printed([] { out_fill("z", 1000); });
  EXPECT_EQ(wide, std::string(999, ' ') + "z");
  // A field no buffer can hold fails cleanly and leaves the buffer usable.
  out_divert();
  out_str("before");
  EXPECT_EQ(error_of([] { out_fill("x", INT_MIN); }), "Cannot realloc output string");
  EXPECT_EQ(error_of([] { out_fill("x", INT_MAX); }), "Cannot realloc output string");
  out_str(" after");
  OutText text(out_getdiverted());
  EXPECT_STREQ(text.get(), "before after");
}

TEST_F(Print, FmtItems) {
  EXPECT_EQ(printed([] { out_fmt("0x%x", 0xbeefu); }), "0xbeef");
  EXPECT_EQ(printed([] { out_fmt("%0*x", 4, 0xau); }), "000a");
  EXPECT_EQ(printed([] { out_fmt("e%ld", -17L); }), "e-17");
  // An item longer than the local buffer is not cut.
  EXPECT_EQ(printed([] { out_fmt("%0*d", 150, 7); }), std::string(149, '0') + "7");
}

TEST_F(Print, ScopedDiversionDropsItsBufferOnEscape) {
  out_divert();
  out_str("kept");
  try {
    ScopedDiversion piece;
    out_str("lost");
    out_divert();  // a leftover above it, as a failed print leaves
    out_str("lost too");
    raise_error(ErrorClass::kDomain, "boom");
  } catch (const ArithError&) {
  }
  out_str(" and more");
  OutText text(out_getdiverted());
  EXPECT_STREQ(text.get(), "kept and more");
}

// ------------------------------------------------------------ powers of ten

TEST_F(Print, TenPowers) {
  mpz_t want;
  mpz_init(want);
  for (int base : {10, 5}) {
    const auto entry = base == 10 ? tenpower : fivepower;
    for (int i = 0; i <= 14; ++i) {
      mpz_ui_pow_ui(want, static_cast<unsigned long>(base), 1ul << i);
      const BigInt& p = entry(i);
      zcheck(p);
      ZOwner w(to_big(want));
      ASSERT_EQ(p.len, w->len) << base << "^2^" << i;
      EXPECT_EQ(std::memcmp(p.digits, w->digits, sizeof(Digit) * p.len), 0) << base << "^2^" << i;
      EXPECT_EQ(&entry(i), &p) << "entries stay where they are";
    }
    EXPECT_EQ(error_of([&] { (void)entry(kTenPowers); }), "Not enough memory");
    EXPECT_EQ(error_of([&] { (void)entry(-1); }), "Not enough memory");
  }
  mpz_clear(want);
  EXPECT_EQ(tenpower(0).digits, digits_ten);
}

TEST_F(Print, TenPowersAndPrintingFromManyThreads) {
  // Threads race to extend the table and print with it; each has its own
  // buffers, and what a thread leaves in them goes when it ends.
  mpz_t m;
  mpz_init(m);
  mpz_ui_pow_ui(m, 7, 40000);  // about 33800 digits: needs entries to 15
  const std::string want = text_of(m);
  ZOwner z(to_big(m));
  mpz_clear(m);
  std::vector<std::string> got(6);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < got.size(); ++t)
    threads.emplace_back([&, t] {
      got[t] = printed([&] { zprintval(z, 0, 0); });
      got[t] += printed([&] { zprintval0(z, static_cast<int>(t) + 1, 0); });
      out_str("left over for thread exit");
    });
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < got.size(); ++t)
    EXPECT_EQ(got[t], want + fixed_text(want, static_cast<int>(t) + 1, 0)) << t;
}

TEST_F(Print, FivePowerReciprocals) {
  // B^s / 5^(2^i) from below and short of it by a few units at most, on
  // both sides of the level from which they are made by Newton steps.
  mpz_t five, want, got;
  mpz_inits(five, want, got, nullptr);
  for (int i = 0; i <= 15; ++i) {
    mpz_ui_pow_ui(five, 5, 1ul << i);
    mpz_set_ui(want, 1);
    mpz_mul_2exp(want, want, static_cast<mp_bitcnt_t>(fivepower_reciprocal_scale(i) * kDigitBits));
    mpz_fdiv_q(want, want, five);
    EXPECT_EQ(fivepower_reciprocal_scale(i), std::int64_t{fivepower(i).len} + tenpower(i).len + fivepower_reciprocal_guard)
        << i;
    const BigInt& r = fivepower_reciprocal(i);
    zcheck(r);
    mpz_import(got, static_cast<size_t>(r.len), -1, sizeof(Digit), 0, 0, r.digits);
    mpz_sub(got, want, got);
    EXPECT_GE(mpz_sgn(got), 0) << i;
    EXPECT_LE(mpz_cmp_ui(got, 8), 0) << i;
    EXPECT_TRUE(fivepower_reciprocal_cached(i));
    EXPECT_EQ(&fivepower_reciprocal(i), &r);
  }
  mpz_clears(five, want, got, nullptr);
}

// ------------------------------------------------------------ decimal

TEST_F(Print, DecimalLayouts) {
  struct Case {
    const char* value;
    int places;
    int width;
    const char* plain;  // zprintval
    const char* zero;   // zprintval0
  } cases[] = {
      {"0", 0, 0, "0", "0"},
      {"0", 3, 0, ".000", "0.000"},
      {"7", 0, 0, "7", "7"},
      {"-7", 0, 0, "-7", "-7"},
      {"12345", 2, 0, "123.45", "123.45"},
      {"5", 3, 0, ".005", "0.005"},
      {"-5", 2, 0, "-.05", "-0.05"},
      {"12300", 2, 0, "123.00", "123.00"},
      {"100", 2, 0, "1.00", "1.00"},
      {"99", 2, 0, ".99", "0.99"},
      {"-12", 0, 6, "   -12", "   -12"},
      {"1500", 3, 8, "   1.500", "   1.500"},
      {"500", 3, 8, "    .500", "   0.500"},
      {"-500", 3, 8, "   -.500", "  -0.500"},
      {"123456", 2, 3, "1234.56", "1234.56"},  // never cut
      {"42", 0, -5, "42", "42"},               // decimal never left-justifies
      {"42", -3, 0, "42", "42"},               // negative places count as 0
      {"1", 40, 0, ".0000000000000000000000000000000000000001",
       "0.0000000000000000000000000000000000000001"},
      {"123456789012345678901234567890", 25, 0, "12345.6789012345678901234567890",
       "12345.6789012345678901234567890"},
  };
  for (const auto& c : cases) {
    ZOwner z(to_big(c.value));
    EXPECT_EQ(printed([&] { zprintval(z, c.places, c.width); }), c.plain) << c.value;
    EXPECT_EQ(printed([&] { zprintval0(z, c.places, c.width); }), c.zero) << c.value;
  }
}

TEST_F(Print, NegativeZeroRecordKeepsItsSign) {
  const BigInt negzero{digits_zero, 1, 1};
  EXPECT_EQ(printed([&] { zprintval0(negzero, 2, 8); }), "   -0.00");
  EXPECT_EQ(printed([&] { zprintval(negzero, 2, 0); }), "-.00");
  EXPECT_EQ(printed([&] { zprintval(negzero, 0, 0); }), "-0");
}

TEST_F(Print, DecimalPowersAndZeroRuns) {
  // Exact powers 10^(2^i) sit on the splitting boundaries; 10^k +- 1 and
  // 10^a + 10^b put long zero or nine runs into the pending remainders;
  // lengths of 19 and 38 digits meet the 10^19 chunks of the small parts;
  // from half their width on, the leading part is a full small part, made
  // a fraction and multiplied out, and below it divided.
  std::vector<std::string> values;
  for (int i = 0; i <= 12; ++i) values.push_back("1" + std::string(size_t{1} << i, '0'));
  const int small = zprint_small_digits;
  for (int k : {5, 15, 16, 17, 18, 19, 20, 31, 32, 33, 38, 39, 63, 64, 65, 100, small / 2 - 1, small / 2, small / 2 + 1, small - 1, small, small + 1, 2 * small - 1, 2 * small,
                2 * small + 1, 1000, 1024}) {
    values.push_back("1" + std::string(k, '0'));
    values.push_back("1" + std::string(k - 1, '0') + "1");
    values.push_back(std::string(k, '9'));
    values.push_back("-1" + std::string(k / 3, '0') + "7" + std::string(k, '0') + "3");
  }
  for (const auto& v : values) {
    ZOwner z(to_big(v));
    EXPECT_EQ(printed([&] { zprintval(z, 0, 0); }), v);
  }
  ZOwner z(to_big("100000000000000000001"));  // 10^20 + 1
  EXPECT_EQ(printed([&] { zprintval(z, 0, 0); }), "1" + std::string(19, '0') + "1");
}

TEST_F(Print, DecimalAgainstGmp) {
  std::mt19937_64 rng(20261222);
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, 7);
  struct Size {
    int digits;
    int cases;
  } sizes[] = {{1, 40}, {5, 40}, {16, 40}, {17, 40}, {38, 40}, {39, 40}, {40, 40}, {zprint_small_digits, 20}, {zprint_small_digits + 1, 20},
               {2 * zprint_small_digits + 1, 20}, {200, 20}, {1000, 10}, {10000, 4},
#ifndef QX_SYSTEM_ALLOC
               {100000, 2}
#else
               {30000, 1}
#endif
  };
  mpz_t m, bound;
  mpz_init(m);
  mpz_init(bound);
  for (const auto& s : sizes) {
    for (int c = 0; c < s.cases; ++c) {
      mpz_ui_pow_ui(bound, 10, static_cast<unsigned long>(s.digits));
      // Every other case is sparse (long runs of zero and one bits), which
      // gives parts full of zeros at every level.
      if (c % 2 == 0)
        mpz_urandomm(m, state, bound);
      else
        mpz_rrandomb(m, state, static_cast<mp_bitcnt_t>(s.digits * 3.3219));
      if (rng() & 1) mpz_neg(m, m);
      ZOwner z(to_big(m));
      const std::string want = text_of(m);
      ASSERT_EQ(printed([&] { zprintval(z, 0, 0); }), want) << s.digits << " digits, case " << c;
      if (s.digits <= 1000) {
        const int places = static_cast<int>(rng() % (s.digits + 3));
        const int width = static_cast<int>(rng() % (s.digits + 8));
        EXPECT_EQ(printed([&] { zprintval0(z, places, width); }), fixed_text(want, places, width))
            << want << " places " << places << " width " << width;
      }
    }
  }
  mpz_clear(m);
  mpz_clear(bound);
  gmp_randclear(state);
}

TEST_F(Print, DecimalThroughReciprocals) {
  // A value long enough that one print splits twice by the first level
  // with a kept reciprocal (below the top, so both splits use it), then
  // values that meet it already made: random, all nines, a power of ten
  // plus one.
  int j = 0;
  while (fivepower(j).len < zprint_reciprocal_digits) ++j;
  const unsigned long digits = (1ul << (j + 1)) + (1ul << j) + 12345;
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, 17);
  mpz_t m;
  mpz_init(m);
  for (int c = 0; c < 3; ++c) {
    mpz_ui_pow_ui(m, 10, digits);
    if (c == 0) mpz_urandomm(m, state, m);
    if (c == 1) mpz_sub_ui(m, m, 1);
    if (c == 2) mpz_add_ui(m, m, 1);
    ZOwner z(to_big(m));
    ASSERT_EQ(printed([&] { zprintval(z, 0, 0); }), text_of(m)) << c;
  }
  EXPECT_TRUE(fivepower_reciprocal_cached(j));
  mpz_clear(m);
  gmp_randclear(state);
}

// The digits zprint_scaled_digits must give for m, padded to 2^top.
std::string padded_text(mpz_srcptr m, int top) {
  const std::string t = text_of(m);
  return std::string((std::size_t{1} << top) - t.size(), '0') + t;
}

TEST_F(Print, ScaledTreeAgainstGmp) {
  // Trees of two to five levels above the small parts, and one of eight.
  // Powers of ten and their neighbours, and runs of zeros or nines that end
  // on the split boundaries (a lower part of 0 or 10^h - 1 puts the upper
  // part's fraction at the edge of its margin), at every level; random and
  // sparse values; values far below 10^(2^top) (leading zero parts).
  const int first = std::countr_zero(static_cast<unsigned>(zprint_small_digits)) + 1;
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, 23);
  mpz_t m, t;
  mpz_inits(m, t, nullptr);
  for (int top = first; top < first + 4; ++top) {
    const unsigned long n = 1ul << top;
    std::vector<std::string> made;
    auto check = [&] {
      std::string got(n, '?');
      zprint_scaled_digits(ZOwner(to_big(m)), top, got.data());
      ASSERT_EQ(got, padded_text(m, top)) << "top " << top << ": " << text_of(m);
    };
    for (unsigned long k : {0ul, 1ul, 19ul, n / 4, n / 2 - 1, n / 2, n / 2 + 1, n - 1}) {
      mpz_ui_pow_ui(m, 10, k);
      check();
      mpz_sub_ui(m, m, 1);
      if (k > 0) check();
      mpz_add_ui(m, m, 2);
      check();
    }
    mpz_ui_pow_ui(m, 10, n);
    mpz_sub_ui(m, m, 1);
    check();  // all nines
    mpz_ui_pow_ui(m, 2, static_cast<unsigned long>(n * 3.3219));
    check();
    for (unsigned long h = n / 2; h >= static_cast<unsigned long>(zprint_small_digits) / 2; h /= 2) {
      for (int c = 0; c < 4; ++c) {
        // a 10^h + b, b in {0, 1, 10^h - 1, 10^h - 2}, a random
        mpz_ui_pow_ui(t, 10, h);
        mpz_ui_pow_ui(m, 10, n - h);
        mpz_urandomm(m, state, m);
        mpz_mul(m, m, t);
        if (c == 1) mpz_add_ui(m, m, 1);
        if (c >= 2) {
          mpz_add(m, m, t);
          mpz_sub_ui(m, m, static_cast<unsigned long>(c - 1));
        }
        check();
      }
    }
    for (int c = 0; c < 6; ++c) {
      mpz_ui_pow_ui(m, 10, c < 3 ? n : n / 2 + 7);
      if (c % 3 == 0)
        mpz_urandomm(m, state, m);
      else
        mpz_rrandomb(m, state, static_cast<mp_bitcnt_t>((c < 3 ? n : n / 2) * 3.3));
      check();
    }
  }
  mpz_ui_pow_ui(m, 10, 100000);
  mpz_urandomm(m, state, m);
  std::string got(std::size_t{1} << 17, '?');
  zprint_scaled_digits(ZOwner(to_big(m)), 17, got.data());
  EXPECT_EQ(got, padded_text(m, 17));
  mpz_clears(m, t, nullptr);
  gmp_randclear(state);
}

TEST_F(Print, DecimalOnBothSidesOfScaledTree) {
  // From 10^(2^(L-1)) on, values print through the tree, from the second
  // print of that length on (the first is divided).
  const unsigned long edge = 1ul << (zprint_scaled_levels - 1);
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, 29);
  mpz_t m;
  mpz_init(m);
  for (int c = 0; c < 4; ++c) {
    mpz_ui_pow_ui(m, 10, edge);
    if (c == 0) mpz_sub_ui(m, m, 1);  // below: the divisions
    if (c == 2) {  // 10^edge plus a random value below it
      mpz_t r;
      mpz_init(r);
      mpz_urandomm(r, state, m);
      mpz_add(m, m, r);
      mpz_clear(r);
    }
    if (c == 3) {
      mpz_mul_ui(m, m, 7);
      mpz_add_ui(m, m, 1);
    }
    ZOwner z(to_big(m));
    ASSERT_EQ(printed([&] { zprintval(z, 0, 0); }), text_of(m)) << c;
    if (c == 3) {  // the layout of the tree's digits: sign, point and field
      mpz_neg(m, m);
      ZOwner neg(to_big(m));
      const int width = static_cast<int>(edge) + 20;
      for (int places : {3, static_cast<int>(edge) + 9})
        EXPECT_EQ(printed([&] { zprintval0(neg, places, width); }), fixed_text(text_of(m), places, width)) << places;
    }
  }
  mpz_clear(m);
  gmp_randclear(state);
}

// ------------------------------------------------------------ hex, binary, octal

TEST_F(Print, Radix) {
  struct Case {
    const char* value;
    const char* hex;
    const char* bin;
    const char* oct;
  } cases[] = {
      {"0", "0", "0", "0"},
      {"1", "1", "1", "1"},
      {"2", "2", "0b10", "2"},
      {"5", "5", "0b101", "5"},
      {"7", "7", "0b111", "7"},
      {"8", "8", "0b1000", "010"},
      {"9", "9", "0b1001", "011"},
      {"10", "0xa", "0b1010", "012"},
      {"64", "0x40", "0b1000000", "0100"},
      {"255", "0xff", "0b11111111", "0377"},
      {"-255", "-0xff", "-0b11111111", "-0377"},
      {"-1", "-1", "-1", "-1"},
      {"65535", "0xffff", "0b1111111111111111", "0177777"},
      {"65536", "0x10000", "0b10000000000000000", "0200000"},
      {"74565", "0x12345", "0b10010001101000101", "0221505"},
      // 2^48: the top group is one digit above a full group of zeros.
      {"281474976710656", "0x1000000000000", nullptr, "010000000000000000"},
      // 2^48 - 1: one full group, high half nonzero.
      {"281474976710655", "0xffffffffffff", nullptr, "07777777777777777"},
      // 2^24: a full-group value whose high half is 1.
      {"16777216", "0x1000000", nullptr, "0100000000"},
      {"1311768467463790320", "0x123456789abcdef0", nullptr, "0110642547423257157360"},
  };
  for (const auto& c : cases) {
    ZOwner z(to_big(c.value));
    EXPECT_EQ(printed([&] { zprintx(z, 0); }), c.hex) << c.value;
    if (c.bin) {
      EXPECT_EQ(printed([&] { zprintb(z, 0); }), c.bin) << c.value;
    }
    EXPECT_EQ(printed([&] { zprinto(z, 0); }), c.oct) << c.value;
  }
}

TEST_F(Print, RadixAgainstGmp) {
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, 11);
  mpz_t m;
  mpz_init(m);
  for (int bits = 1; bits < 400; bits += 7) {
    mpz_rrandomb(m, state, static_cast<mp_bitcnt_t>(bits));
    if (bits % 3 == 0) mpz_neg(m, m);
    ZOwner z(to_big(m));
    // Up to the single-digit forms, the texts are GMP's with a prefix.
    auto expect = [&](int base, const char* prefix, unsigned long bare) {
      std::string g = text_of(m, base);
      std::string sign;
      if (g[0] == '-') {
        sign = "-";
        g.erase(0, 1);
      }
      if (mpz_cmpabs_ui(m, bare) <= 0) return sign + g;
      return sign + prefix + g;
    };
    EXPECT_EQ(printed([&] { zprintx(z, 0); }), expect(16, "0x", 9)) << bits;
    EXPECT_EQ(printed([&] { zprintb(z, 0); }), expect(2, "0b", 1)) << bits;
    EXPECT_EQ(printed([&] { zprinto(z, 0); }), expect(8, "0", 7)) << bits;
  }
  mpz_clear(m);
  gmp_randclear(state);
}

TEST_F(Print, RadixWidths) {
  ZOwner z(to_big("255"));
  ZOwner neg(to_big("-5"));
  EXPECT_EQ(printed([&] { zprintx(z, -6); }), "0xff  ");
  EXPECT_EQ(printed([&] { zprintx(z, 6); }), "  0xff");
  EXPECT_EQ(printed([&] { zprintx(z, 2); }), "0xff");
  EXPECT_EQ(printed([&] { zprintb(neg, 8); }), "  -0b101");
  EXPECT_EQ(printed([&] { zprintb(neg, -8); }), "-0b101  ");
  EXPECT_EQ(printed([&] { zprinto(z, 7); }), "   0377");
  EXPECT_EQ(printed([&] { zprinto(z, -7); }), "0377   ");
  // The padding printers use a buffer of their own inside the caller's.
  EXPECT_EQ(printed([&] {
              out_str("[");
              zprintx(z, 6);
              out_str("]");
            }),
            "[  0xff]");
}

}  // namespace
}  // namespace qx
