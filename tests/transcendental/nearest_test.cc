// Ziv's loop on made-up values: an approximation that lies anywhere within
// its bound, its very ends included, never moves the rounding; a value at
// a midpoint ends the loop through its exact test or, without one, fails
// once the guard digits run out.
#include <gtest/gtest.h>

#include <random>

#include "base/escape.h"
#include "transcendental/transcendental.h"

namespace qx {
namespace {

Rational* unit_of(int places) {
  QRef e(itoq(-places));
  return qpowi(qten, e);
}

// The value v approximated at v + k eps, k in {-1, 0, 1} as the call
// count says: the bound's ends are as possible as its middle.
struct Made {
  const Rational* v;
  int offset;
  int calls = 0;
};

Rational* approach(const void* args, const Rational* eps) {
  auto* m = const_cast<Made*>(static_cast<const Made*>(args));
  ++m->calls;
  QRef step(m->offset == 0 ? qlink(qzero) : m->offset > 0 ? qlink(eps) : qneg(eps));
  return qadd(m->v, step);
}

TEST(Nearest, EveryApproximationWithinTheBoundRoundsAlike) {
  std::mt19937_64 gen(20270105);
  for (int places : {0, 1, 5, 17, 40}) {
    QRef unit(unit_of(places));
    for (int i = 0; i < 300; ++i) {
      // A midpoint of places decimals moved by d 10^-(places + e), e > 0: from
      // far off it down to a hair.
      const int e = 1 + static_cast<int>(gen() % 30);
      QRef k(iitoq(static_cast<std::int32_t>(gen() % 2000001) - 1000000, 1)), half(qlink(qonehalf));
      QRef mid(qadd(k, half)), scaled(qmul(mid, unit));
      QRef d(iitoq(static_cast<std::int32_t>(gen() % 19) - 9, 1)), fine(unit_of(places + e)), move(qmul(d, fine));
      QRef v(qadd(scaled, move));
      if (qcmp(v, scaled) == 0) continue;  // the midpoint itself: below
      QRef want(qround(v, places));
      for (int offset : {-1, 0, 1}) {
        Made m{v, offset};
        QRef got;
        try {
          got.reset(qnearest(RealValue{approach, &m}, places, unit));
        } catch (const ArithError& err) {
          ADD_FAILURE() << err.message << " offset " << offset << " places " << places << " e " << e;
          continue;
        }
        EXPECT_EQ(qcmp(got, want), 0) << "offset " << offset << " places " << places << " e " << e;
        EXPECT_LE(m.calls, e < 3 ? 1 : 10);
      }
    }
  }
}

TEST(Nearest, MidpointsNeedTheirExactTest) {
  QRef unit(unit_of(0)), v(iitoq(5, 2)), three(iitoq(7, 2));
  Made m{v, 1};
  auto is_five_halves = [](const void*, const Rational* x) {
    QRef h(iitoq(5, 2));
    return qcmp(x, h) == 0;
  };
  QRef even(qnearest(RealValue{approach, &m, is_five_halves}, 0, unit));
  EXPECT_EQ(qcmp(even, qtwo), 0);
  Made other{three, -1};
  try {
    QRef r(qnearest(RealValue{approach, &other, is_five_halves}, 0, unit));
    ADD_FAILURE() << "a midpoint without its test was decided";
  } catch (const ArithError& e) {
    EXPECT_STREQ(e.message, kNearestTooClose.text);
  }
  // Exact values skip the loop: one call, rounded as qround rounds.
  Made exact{v, 0};
  QRef r(qnearest(RealValue{approach, &exact, nullptr, true}, 0, unit));
  EXPECT_EQ(qcmp(r, qtwo), 0);
  EXPECT_EQ(exact.calls, 1);
}

// qpower_is on its own: perfect powers and near misses, signs, exponents
// too large for any power to match.
TEST(Nearest, PowerTestRecognisesExactValuesOnly) {
  struct Case {
    std::int32_t xn, xd, yn, yd, mn, md;
    bool is;
  };
  const Case cases[] = {
      {25, 4, 1, 2, 5, 2, true},    {25, 4, 1, 2, -5, 2, false}, {26, 4, 1, 2, 5, 2, false},
      {-125, 8, 1, 3, -5, 2, true}, {-125, 8, 1, 3, 5, 2, false}, {-16, 1, 1, 4, 2, 1, false},
      {4, 1, -1, 2, 1, 2, true},    {1, 4, 3, 2, 1, 8, true},     {16, 81, 5, 4, 32, 243, true},
      {16, 81, 5, 4, 32, 242, false}, {2, 1, 1, 1000000, 1, 1, false}, {1, 1, 7, 3, 1, 1, true},
      {8, 1, 2000000001, 3, 5, 2, false},
  };
  for (const Case& c : cases) {
    QRef x(iitoq(c.xn, c.xd)), y(iitoq(c.yn, c.yd)), m(iitoq(c.mn, c.md));
    EXPECT_EQ(qpower_is(x, y, m), c.is) << c.xn << "/" << c.xd << " ^ " << c.yn << "/" << c.yd;
  }
}

}  // namespace
}  // namespace qx
