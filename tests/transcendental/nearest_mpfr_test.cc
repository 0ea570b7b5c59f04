// Correctly rounded results against MPFR: above kNearestBits places asin,
// acos, atan, atan2, pow (fractional exponents) and root give the point of
// their written grid nearest to the truth, MPFR's value at the grid's
// places + 64 bits rounded to that grid (ties away from zero). Cases MPFR
// cannot decide at that width are counted and left out. The grid is the
// written algorithm's: its own results never have more places.
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "base/escape.h"
#include "transcendental/mpfr_cases.h"
#include "transcendental/transcendental.h"

namespace qx {
namespace {

using mpfr_cases::to_mpq;

#ifdef QX_SYSTEM_ALLOC
constexpr int kCases = 3;
#else
constexpr int kCases = 16;
#endif
// Mostly just above the threshold; one case in eight at 10000 places.
constexpr int kPlaces[] = {1001, 1001, 1100, 1500, 2000, 3000, 4000, 10000};

constexpr mpfr_rnd_t kN = MPFR_RNDN;

Rational* tenpow(int k) {
  QRef e(itoq(k));
  return qpowi(qten, e);
}

std::string text(const Rational* q) {
  mpq_t m;
  mpq_init(m);
  to_mpq(q, m);
  char buf[64];
  gmp_snprintf(buf, sizeof buf, "%.40Qd", m);
  mpq_clear(m);
  return buf;
}

struct Draw {
  std::mt19937_64 gen{1001};
  long pick(long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(gen); }
  Rational* frac(long lo, long hi, long den) {
    return iitoq(static_cast<std::int32_t>(pick(lo * den, hi * den)), static_cast<std::int32_t>(den));
  }
  Rational* den_frac(long lo, long hi) { return frac(lo, hi, pick(0, 2) == 0 ? 1000 : pick(1, 97)); }
  int places() { return kPlaces[pick(0, std::size(kPlaces) - 1)]; }
};

// A function under the rule: the result, its written value, the written
// grid's places, MPFR's truth, and whether the grid is that of the
// reciprocal below 1 (powers and roots).
struct Function {
  const char* name;
  Rational* (*mine)(const Rational*, const Rational*, const Rational*);
  Rational* (*written)(const Rational*, const Rational*, const Rational*);
  int (*places)(const Rational*, const Rational*, const Rational*);
  void (*truth)(mpfr_t t, const mpfr_t a, const mpfr_t b, long n);
  bool reciprocal_below_one;
  void (*draw)(Draw& d, QRef& a, QRef& b);
};

// Zero, +-1 and the like are answered exactly before the rule.
bool nonzero(const Rational* x) { return !qis_zero(x); }

const Function kFunctions[] = {
    {"asin", [](const Rational* a, const Rational*, const Rational* e) { return qasin(a, e); },
     [](const Rational* a, const Rational*, const Rational* e) { return qasin_written(a, e); },
     [](const Rational* a, const Rational*, const Rational* e) { return qasin_places(a, e); },
     [](mpfr_t t, const mpfr_t a, const mpfr_t, long) { mpfr_asin(t, a, kN); }, false,
     [](Draw& d, QRef& a, QRef&) {
       do a.reset(d.pick(0, 7) == 0 ? qlink(d.pick(0, 1) ? qone : qnegone) : d.den_frac(-1, 1));
       while (!nonzero(a));
     }},
    {"acos", [](const Rational* a, const Rational*, const Rational* e) { return qacos(a, e); },
     [](const Rational* a, const Rational*, const Rational* e) { return qacos_written(a, e); },
     [](const Rational* a, const Rational*, const Rational* e) { return qacos_places(a, e); },
     [](mpfr_t t, const mpfr_t a, const mpfr_t, long) { mpfr_acos(t, a, kN); }, false,
     [](Draw& d, QRef& a, QRef&) {
       do a.reset(d.pick(0, 7) == 0 ? qlink(d.pick(0, 1) ? qzero : qnegone) : d.den_frac(-1, 1));
       while (qis_one(a));
     }},
    {"atan", [](const Rational* a, const Rational*, const Rational* e) { return qatan(a, e); },
     [](const Rational* a, const Rational*, const Rational* e) { return qatan_written(a, e); },
     [](const Rational* a, const Rational*, const Rational* e) { return qatan_places(a, e); },
     [](mpfr_t t, const mpfr_t a, const mpfr_t, long) { mpfr_atan(t, a, kN); }, false,
     [](Draw& d, QRef& a, QRef&) {
       // Half the arguments beyond 23, where the written arctangent takes
       // its series of 1/x.
       do a.reset(d.pick(0, 1) ? d.den_frac(-100, 100) : d.den_frac(-3, 3));
       while (!nonzero(a));
     }},
    {"atan2", [](const Rational* a, const Rational* b, const Rational* e) { return qatan2(a, b, e); },
     [](const Rational* a, const Rational* b, const Rational* e) { return qatan2_written(a, b, e); },
     qatan2_places, [](mpfr_t t, const mpfr_t a, const mpfr_t b, long) { mpfr_atan2(t, a, b, kN); }, false,
     [](Draw& d, QRef& a, QRef& b) {
       // Both half-planes, the axes, and atan2(0, x < 0) = pi.
       do {
         a.reset(d.pick(0, 7) == 0 ? qlink(qzero) : d.den_frac(-10, 10));
         b.reset(d.pick(0, 7) == 0 ? qlink(qzero) : d.den_frac(-10, 10));
       } while (qis_zero(a) && !qis_neg(b));
     }},
    {"pow", qpower, qpower_written, qpower_places,
     [](mpfr_t t, const mpfr_t a, const mpfr_t b, long) {
       // b is p / q rounded to the working precision, far past the grid.
       mpfr_pow(t, a, b, kN);
     },
     true,
     [](Draw& d, QRef& a, QRef& b) {
       static const long kDens[] = {2, 3, 4, 5, 7, 10, 12, 100, 1000, 999983, 1000000007};
       do a.reset(d.pick(0, 1) ? d.frac(0, 10, 100) : d.den_frac(0, 5));
       while (qis_zero(a) || qis_one(a));
       const long q = kDens[d.pick(0, std::size(kDens) - 1)];
       do b.reset(d.frac(-40, 40, q));
       while (qis_int(b));
     }},
    {"root", qroot, qroot_written,
     [](const Rational* a, const Rational* n, const Rational* e) {
       QRef ab(qabs(a)), y(qinv(n));
       return qpower_places(ab, y, e);
     },
     [](mpfr_t t, const mpfr_t a, const mpfr_t, long n) { mpfr_rootn_ui(t, a, static_cast<unsigned long>(n), kN); },
     true,
     [](Draw& d, QRef& a, QRef& b) {
       b.reset(itoq(static_cast<std::int32_t>(d.pick(3, 9))));
       // Perfect powers among them: their roots are exact.
       if (d.pick(0, 5) == 0) {
         QRef base(d.den_frac(1, 5));
         a.reset(qpowi(base, b));
       } else {
         a.reset(d.den_frac(0, 1000));
       }
       if (!zis_odd(b->num) || d.pick(0, 1) == 0) return;
       a.reset(qneg(QRef(a.release())));
     }},
};

// |q| * 2^places as an integer into m, or false when it is not one.
bool on_grid(const Rational* q, int places, mpz_t m) {
  mpq_t v;
  mpq_init(v);
  to_mpq(q, v);
  mpq_abs(v, v);
  mpz_mul_2exp(mpq_numref(v), mpq_numref(v), static_cast<mp_bitcnt_t>(places));
  mpq_canonicalize(v);
  const bool ok = mpz_cmp_ui(mpq_denref(v), 1) == 0;
  if (ok) mpz_set(m, mpq_numref(v));
  mpq_clear(v);
  return ok;
}

// The magnitude the grid is for: |r|, or 1/|r| below 1 where that is the
// rule.
Rational* graded(const Rational* r, bool reciprocal_below_one) {
  QRef a(qabs(r));
  if (reciprocal_below_one && !qis_zero(a) && zrel(a->num, a->den) < 0) return qinv(a);
  return a.release();
}

struct Counts {
  int undecided = 0, full_grid = 0, changed = 0;
};

// One case: the result on the written grid, the written value on it too,
// and the result MPFR's value rounded to it.
void check_case(const Function& f, const Rational* a, const Rational* b, int places, Counts* counts) {
  QRef eps(tenpow(-places));
  const std::string what =
      std::string(f.name) + "(" + text(a) + (b ? ", " + text(b) : "") + ") at " + std::to_string(places);
  QRef r(f.mine(a, b, eps)), w(f.written(a, b, eps));
  QRef rg(graded(r, f.reciprocal_below_one)), wg(graded(w, f.reciprocal_below_one));
  const int grid = f.places(a, b, eps);
  mpz_t mine, written, want;
  mpz_inits(mine, written, want, nullptr);
  EXPECT_TRUE(on_grid(rg, grid, mine)) << what << ": the result is not on the grid of " << grid << " places";
  // The written value has at most the grid's places, and exactly those
  // when its last place is set (about half the cases).
  EXPECT_TRUE(on_grid(wg, grid, written)) << what << ": the written value is finer than " << grid;
  if (mpz_odd_p(written)) ++counts->full_grid;
  if (mpz_cmp(mine, written) != 0) ++counts->changed;
  // MPFR at the grid's places + 64 bits, past the result's size.
  const double size = qis_zero(rg) ? 0 : std::max(0.0, qlog2_mag(rg));
  const auto prec = static_cast<mpfr_prec_t>(grid + 64 + 2 * size + 16);
  mpq_t qa, qb;
  mpq_inits(qa, qb, nullptr);
  to_mpq(a, qa);
  if (b) to_mpq(b, qb);
  mpfr_t fa, fb, t, frac;
  const auto wide = static_cast<mpfr_prec_t>(qis_zero(a) ? 0 : 2 * std::fabs(qlog2_mag(a)));
  mpfr_inits2(prec + 64 + wide, fa, fb, t, frac, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_q(fa, qa, kN);
  mpfr_set_q(fb, qb, kN);
  long n = b && qis_int(b) && b->num.len == 1 ? static_cast<long>(b->num.digits[0]) : 0;
  f.truth(t, fa, fb, n);
  mpfr_prec_round(t, prec, kN);
  mpfr_abs(t, t, kN);
  if (f.reciprocal_below_one && mpfr_cmp_ui(t, 1) < 0) mpfr_ui_div(t, 1, t, kN);
  mpfr_mul_2si(t, t, grid, kN);
  // Undecidable at this width: within 2^-56 of a half.
  mpfr_frac(frac, t, kN);
  mpfr_sub_d(frac, frac, 0.5, kN);
  mpfr_abs(frac, frac, kN);
  if (mpfr_cmp_d(frac, 0x1p-56) < 0 && !mpfr_integer_p(t)) {
    ++counts->undecided;
  } else {
    mpfr_round(t, t);
    mpfr_get_z(want, t, kN);
    EXPECT_EQ(mpz_cmp(mine, want), 0) << what << " is not the nearest point of its grid of " << grid;
    EXPECT_EQ(qis_neg(r), qis_neg(w)) << what << ": sign";
  }
  mpfr_clears(fa, fb, t, frac, static_cast<mpfr_ptr>(nullptr));
  mpq_clears(qa, qb, nullptr);
  mpz_clears(mine, written, want, nullptr);
}

TEST(TranscendentalNearest, MpfrRoundedToTheWrittenGrid) {
  Draw d;
  for (const Function& f : kFunctions) {
    Counts counts;
    for (int i = 0; i < kCases; ++i) {
      QRef a, b;
      f.draw(d, a, b);
      check_case(f, a, b, i == 0 ? 10000 : d.places(), &counts);
    }
    // The grid is the written one, not a finer one: many written values
    // use its last place.
    EXPECT_GE(counts.full_grid, kCases / 5) << f.name;
    std::printf("%s: %d cases, %d undecided at the grid + 64 bits, %d changed from the written value\n", f.name,
                kCases, counts.undecided, counts.changed);
  }
}

// Arguments at the edges of the approximations' reductions: tiny and huge
// arctangents (no halving; the reflection 1/x), arcsines next to 1, the
// axes of atan2, powers of a long exponent.
TEST(TranscendentalNearest, EdgesAsMpfr) {
  struct Edge {
    int function;  // index in kFunctions
    const char *a, *b;
  };
  const Edge kEdges[] = {
      {0, "1/1000000000000000000000000000000", nullptr}, {0, "999999999999/1000000000000", nullptr},
      {0, "-1", nullptr},  {1, "-999999999999/1000000000000", nullptr}, {1, "1/3", nullptr},
      {2, "1/10000000000000000000000000000000000000000", nullptr}, {2, "-10000000000000000000000000000000000000000", nullptr},
      {2, "1", nullptr},   {2, "-1", nullptr}, {2, "24", nullptr}, {2, "22", nullptr},
      {3, "1", "0"},       {3, "-1", "0"}, {3, "0", "-3"}, {3, "-1", "-1"}, {3, "1/1000000", "-1"},
      {4, "7/10", "-49/4"}, {4, "1/2", "123456789/1000000000"}, {4, "3", "-1/1000003"},
      {4, "1180591620717411303425/1180591620717411303424", "18446744073709551616/3"},
      {5, "8", "3"},       {5, "-27/64", "3"}, {5, "2", "1000"}, {5, "1/1000", "7"},
  };
  Counts counts;
  // "n" or "n/d", integers in decimal.
  auto parse = [](const char* s) {
    const std::string t = s;
    const size_t slash = t.find('/');
    const char* end;
    QRef n(atoq(t.substr(0, slash).c_str(), &end));
    if (slash == std::string::npos) return n.release();
    QRef d(atoq(t.substr(slash + 1).c_str(), &end));
    return qdiv(n, d);
  };
  for (const Edge& e : kEdges) {
    QRef a(parse(e.a)), b;
    if (e.b) b.reset(parse(e.b));
    for (int places : {1001, 4000}) check_case(kFunctions[e.function], a, b, places, &counts);
  }
  std::printf("edges: %d undecided\n", counts.undecided);
}

// The approximations the rule decides from keep their bound: |r - v| <= e
// against MPFR far past e, for bounds 2^-b from 40 to 40000 places and
// arguments of every size their callers give them (the arctangent's
// reflection and halvings, the exponential's squarings).
TEST(TranscendentalNearest, ApproximationsWithinTheirBound) {
  std::mt19937_64 gen(4242);
  auto pick = [&gen](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(gen); };
  for (int i = 0; i < 4 * kCases; ++i) {
    const int bits = i % 8 == 0 ? 40000 : static_cast<int>(pick(40, 8000));
    QRef e(qshare(qone, bits)), x, y;
    const int kind = i % 5;
    const long den = pick(1, 3) == 1 ? 1 : pick(2, 100000);
    QRef base(iitoq(static_cast<std::int32_t>(pick(-2000000, 2000000)), static_cast<std::int32_t>(den)));
    QRef scale(qshare(qone, pick(-60, 60)));
    x.reset(qmul(base, scale));
    if (kind == 1) x.reset(iitoq(static_cast<std::int32_t>(pick(-1000, 1000)), 1000));  // asin, acos
    if (kind == 3) x.reset(qabs(QRef(qshare(x, 40))));                                  // exp: 0 <= u
    if (kind == 4) y.reset(iitoq(static_cast<std::int32_t>(pick(-30, 30)), static_cast<std::int32_t>(pick(1, 7))));
    if (kind == 2 && qis_zero(x)) continue;
    const bool acos = kind == 1 && pick(0, 1) == 1;
    QRef r;
    switch (kind) {
      case 0: r.reset(qatan_burst(x, e)); break;
      case 1: r.reset(acos ? qacos_burst(x, e) : qasin_burst(x, e)); break;
      case 2: r.reset(qatan_burst(QRef(qinv(x)), e)); break;
      case 3: r.reset(qexp_burst(x, e)); break;
      default: r.reset(qatan2_burst(x, y, e)); break;
    }
    const double size = qis_zero(r) ? 0 : std::max(0.0, qlog2_mag(r));
    const auto prec = static_cast<mpfr_prec_t>(bits + 64 + size + 200);
    mpq_t qx, qy, qr;
    mpq_inits(qx, qy, qr, nullptr);
    to_mpq(kind == 2 ? QRef(qinv(x)).get() : x.get(), qx);
    if (y) to_mpq(y, qy);
    to_mpq(r, qr);
    mpfr_t fx, fy, t;
    mpfr_inits2(prec, fx, fy, t, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_q(fx, qx, kN);
    mpfr_set_q(fy, qy, kN);
    switch (kind) {
      case 0: case 2: mpfr_atan(t, fx, kN); break;
      case 1: acos ? mpfr_acos(t, fx, kN) : mpfr_asin(t, fx, kN); break;
      case 3: mpfr_exp(t, fx, kN); break;
      default: mpfr_atan2(t, fx, fy, kN); break;
    }
    mpfr_sub_q(t, t, qr, kN);
    mpfr_abs(t, t, kN);
    mpfr_mul_2si(t, t, bits, kN);
    EXPECT_LE(mpfr_cmp_ui(t, 1), 0) << "kind " << kind << " of " << text(x) << " to 2^-" << bits << ": off by "
                                    << mpfr_get_d(t, kN) << " of the bound";
    mpfr_clears(fx, fy, t, static_cast<mpfr_ptr>(nullptr));
    mpq_clears(qx, qy, qr, nullptr);
  }
}

// On either side of the threshold: one place fewer gives the written value
// bit for bit, kNearestBits the nearest point (which the written value
// need not be).
TEST(TranscendentalNearest, BothSidesOfTheThreshold) {
  QRef below(qshare(qone, kNearestBits - 1)), at(qshare(qone, kNearestBits));
  ASSERT_FALSE(qnearest_wanted(below));
  ASSERT_TRUE(qnearest_wanted(at));
  QRef x(iitoq(7, 3)), y(iitoq(3, 10)), n(itoq(3)), five(itoq(5));
  QRef r1(qatan(x, below)), w1(qatan_written(x, below));
  EXPECT_EQ(qcmp(r1, w1), 0);
  QRef r2(qpower(x, y, below)), w2(qpower_written(x, y, below));
  EXPECT_EQ(qcmp(r2, w2), 0);
  QRef r3(qroot(five, n, below)), w3(qroot_written(five, n, below));
  EXPECT_EQ(qcmp(r3, w3), 0);
  // At the threshold the root of 5 is floor(5^(1/3) 2^(g + 1)) halved up.
  const int g = qpower_places(five, QRef(qinv(n)), at);
  QRef r4(qroot(five, n, at));
  mpz_t m, c;
  mpz_inits(m, c, nullptr);
  ASSERT_TRUE(on_grid(r4, g, m));
  mpz_set_ui(c, 5);
  mpz_mul_2exp(c, c, 3 * (static_cast<mp_bitcnt_t>(g) + 1));
  mpz_root(c, c, 3);
  mpz_add_ui(c, c, 1);
  mpz_fdiv_q_2exp(c, c, 1);
  EXPECT_EQ(mpz_cmp(m, c), 0);
  mpz_clears(m, c, nullptr);
}

}  // namespace
}  // namespace qx
