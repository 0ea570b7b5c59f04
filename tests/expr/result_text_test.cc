// The printed result of a real: value_text makes it from one rounded
// integer, and must give exactly what rounding the value (result_places)
// and printing it with the places chosen (qprintff0) give.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>

#include "expr/expr.h"
#include "testing/rational.h"

namespace qx {
namespace {

using testing::q_of;

std::string reference_text(const Rational* q, int precision) {
  ValueScope v;
  value_set_rational(v.get(), qlink(q));
  const int places = result_places(v.get(), precision);
  ScopedDiversion out;
  qprintff0(v->rational, 0, places);
  return out.take().get();
}

std::string text_of(const Rational* q, int precision) {
  ValueScope v;
  value_set_rational(v.get(), qlink(q));
  return value_text(precision, v.get()).get();
}

TEST(ResultText, MatchesRoundingThenPrinting) {
  const char* fixed[] = {"0", "5", "-5", "1/2", "-1/2", "1/3", "-2/3", "5/2", "-5/2", "7/2",
                         "1/8", "-1/1024", "12345678901234567890123/1000", "999999/1000000",
                         "-1/200000000000000000", "1/20000000000000000000", "3/20"};
  const int precisions[] = {0, 1, 2, 5, 17, 30};
  for (const char* text : fixed) {
    QRef q(q_of(text));
    for (int p : precisions) {
      EXPECT_EQ(text_of(q, p), reference_text(q, p)) << text << " at " << p;
    }
  }
  // Random fractions, many with denominators 2^a 5^b (ties and values that
  // need fewer places than the precision), of either sign.
  std::mt19937_64 rng(20261225);
  for (int k = 0; k < 4000; ++k) {
    const std::int64_t num = static_cast<std::int64_t>(rng() % 2000001) - 1000000;
    std::uint64_t den = 1;
    switch (rng() % 3) {
      case 0: den = std::uint64_t{1} << (rng() % 40); break;
      case 1: for (int i = static_cast<int>(rng() % 20); i > 0; --i) den *= (rng() % 2 ? 2 : 5); break;
      default: den = 1 + rng() % 1000000; break;
    }
    const std::string text = std::to_string(num) + "/" + std::to_string(den);
    QRef q(q_of(text.c_str()));
    const int p = static_cast<int>(rng() % 25);
    ASSERT_EQ(text_of(q, p), reference_text(q, p)) << text << " at " << p;
  }
}

// The text made from machine words (qreal_text) against rounding and
// printing, for values at the edges of the words it takes (numerators of
// 128 bits, denominators of 64, powers of two up to 2^124) and the places
// it takes; beyond them it declines and the printers run.
TEST(ResultText, FromWordsMatchesRoundingThenPrinting) {
  testing::RandomRationals gen(20261226);
  testing::Mpq m;
  const int precisions[] = {0, 1, 17, 19, 20, 38, 39, 40, kRealTextPlaces};
  const int rounds = 6000 / testing::kScale;
  for (int k = 0; k < rounds; ++k) {
    gen.next_edge(m.v);
    if (k % 3 == 0) {  // ties and carries: n/2^j and (10^j - 1/2)-like values
      mpz_mul_2exp(mpq_denref(m.v), mpq_denref(m.v), static_cast<mp_bitcnt_t>(gen.pick(3)));
      mpq_canonicalize(m.v);
    }
    QRef q(testing::from_mpq(m.v));
    const int p = k % 2 ? precisions[gen.pick(static_cast<int>(std::size(precisions)))] : gen.pick(25);
    char text[kRealTextSize];
    const mpz_srcptr den = mpq_denref(m.v);
    const bool power_of_two = mpz_popcount(den) == 1 && mpz_sizeinbase(den, 2) <= 125;
    const bool fits =
        mpz_sizeinbase(mpq_numref(m.v), 2) <= 128 && (mpz_sizeinbase(den, 2) <= 64 || power_of_two);
    ASSERT_EQ(qreal_text(q, p, text), fits) << testing::str(q);
    if (fits) {
      ASSERT_EQ(std::string(text), reference_text(q, p)) << testing::str(q) << " at " << p;
    }
  }
  const char* rounding[] = {"5/2", "7/2", "-5/2", "-1/2", "1/2", "3/2", "-3/2", "19/2", "199/20",
                            "-1999/200", "9999999999999999999/10000000000000000000",
                            "-19999999999999999/20000000000000000", "1/3", "2/3", "-2/3",
                            "340282366920938463463374607431768211455/18446744073709551615",
                            "340282366920938463463374607431768211455/2",
                            "-340282366920938463463374607431768211455",
                            "18446744073709551615/18446744073709551614", "1/18446744073709551615",
                            // Powers of two of two words: long rests, fewer decimals per division.
                            "10633823966279326983230456482242756607/21267647932558653966460912964485513216",
                            "-1267650600228229401496703205375/1267650600228229401496703205376",
                            "170141183460469231731687303715884105727/21267647932558653966460912964485513216",
                            "3/21267647932558653966460912964485513216"};
  for (const char* v : rounding) {
    QRef q(q_of(v));
    for (int p : precisions) {
      char text[kRealTextSize];
      ASSERT_TRUE(qreal_text(q, p, text)) << v;
      EXPECT_EQ(std::string(text), reference_text(q, p)) << v << " at " << p;
    }
  }
  QRef third(q_of("1/3"));
  char text[kRealTextSize];
  EXPECT_FALSE(qreal_text(third, kRealTextPlaces + 1, text));
  QRef tiny(q_of("1/42535295865117307932921825928971026432"));  // 2^-125
  EXPECT_FALSE(qreal_text(tiny, 17, text));
  EXPECT_FALSE(qreal_text(third, -1, text));
}

}  // namespace
}  // namespace qx
