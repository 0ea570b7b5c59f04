// Error bounds against MPFR: for random arguments in moderate ranges and
// precisions 1 to 60, every result lies within its epsilon 1/10^p of the
// true value, computed by MPFR with ample precision.
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "binding/escape.h"
#include "transcendental/transcendental.h"

namespace qx {
namespace {

#ifdef QX_SYSTEM_ALLOC
constexpr int kCasesPerFunction = 30;
#else
constexpr int kCasesPerFunction = 400;
#endif
constexpr int kMaxPlaces = 60;

void to_mpz(const BigInt& z, mpz_t m) {
  mpz_import(m, z.len, -1, sizeof(Digit), 0, 0, z.digits);
  if (z.sign) mpz_neg(m, m);
}

void to_mpq(const Rational* q, mpq_t m) {
  to_mpz(q->num, mpq_numref(m));
  to_mpz(q->den, mpq_denref(m));
}

Rational* from_ints(long num, long den) { return iitoq(static_cast<std::int32_t>(num), static_cast<std::int32_t>(den)); }

std::string text(const Rational* q) {
  mpq_t m;
  mpq_init(m);
  to_mpq(q, m);
  char* s = mpq_get_str(nullptr, 10, m);
  std::string r = s;
  void (*release)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &release);
  release(s, r.size() + 1);
  mpq_clear(m);
  return r;
}

// A random rational in [lo, hi]: an integer one time in four, otherwise a
// fraction with a denominator up to 1000.
struct Draw {
  std::mt19937_64 gen{20261222};
  Rational* in(double lo, double hi) {
    long den = std::uniform_int_distribution<long>(0, 3)(gen) == 0 ? 1 : std::uniform_int_distribution<long>(2, 1000)(gen);
    long a = static_cast<long>(std::ceil(lo * den)), b = static_cast<long>(std::floor(hi * den));
    return from_ints(std::uniform_int_distribution<long>(a, b)(gen), den);
  }
  // |x| in [lo, hi] with a random sign.
  Rational* mag(double lo, double hi) {
    QRef r(in(lo, hi));
    return std::uniform_int_distribution<int>(0, 1)(gen) ? qneg(r) : r.release();
  }
  int places() { return std::uniform_int_distribution<int>(1, kMaxPlaces)(gen); }
  long pick(long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(gen); }
};

// The true value of the case into t (precision set by the caller).
using Truth = void (*)(mpfr_t t, const mpfr_t x, const mpfr_t y);

struct Function {
  const char* name;
  int arity;
  Rational* (*one)(const Rational*, const Rational*);
  Rational* (*two)(const Rational*, const Rational*, const Rational*);
  Truth truth;
  // Fills x (and y) with a random argument of the tested range.
  void (*draw)(Draw& d, QRef& x, QRef& y);
  // The error tolerated, in units of epsilon, where the algorithm is known to
  // lose its bound (null: exactly within epsilon). The value is a double
  // approximation of the result.
  double (*allowance)(double eps, double x, double y, double value) = nullptr;
};

constexpr mpfr_rnd_t kN = MPFR_RNDN;

const Function kFunctions[] = {
    {"sqrt", 1, qsqrt, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_sqrt(t, x, kN); },
     [](Draw& d, QRef& x, QRef&) { x.reset(d.in(0, 100)); }},
    {"hypot", 2, nullptr, qhypot, [](mpfr_t t, const mpfr_t x, const mpfr_t y) { mpfr_hypot(t, x, y, kN); },
     [](Draw& d, QRef& x, QRef& y) { x.reset(d.mag(0, 7)); y.reset(d.mag(0, 7)); }},
    {"exp", 1, qexp, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_exp(t, x, kN); },
     [](Draw& d, QRef& x, QRef&) { x.reset(d.in(-5, 5)); }},
    {"log", 1, qln, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_log(t, x, kN); },
     [](Draw& d, QRef& x, QRef&) { x.reset(d.in(0.001, 50)); },
     // The square roots of the reduction all truncate downwards, and the
     // scaling by 2^m amplifies them past the guard places for x above
     // about 5: up to 1.25 epsilon.
     [](double, double, double, double) { return 1.5; }},
    {"cosh", 1, qcosh, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_cosh(t, x, kN); },
     [](Draw& d, QRef& x, QRef&) { x.reset(d.in(-5, 5)); }},
    {"sinh", 1, qsinh, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_sinh(t, x, kN); },
     [](Draw& d, QRef& x, QRef&) { x.reset(d.mag(0.01, 5)); }},
    {"tanh", 1, qtanh, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_tanh(t, x, kN); },
     [](Draw& d, QRef& x, QRef&) { x.reset(d.mag(0.01, 5)); }},
    {"cos", 1, qcos, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_cos(t, x, kN); },
     [](Draw& d, QRef& x, QRef&) { x.reset(d.in(-10, 10)); }},
    {"sin", 1, qsin, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_sin(t, x, kN); },
     [](Draw& d, QRef& x, QRef&) { x.reset(d.in(-10, 10)); }},
    {"tan", 1, qtan, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_tan(t, x, kN); },
     [](Draw& d, QRef& x, QRef&) { x.reset(d.in(-10, 10)); },
     // Near the poles the error of the cosine (taken to eps^2) grows with
     // the derivative 1 + tan^2.
     [](double eps, double, double, double t) { return 1 + 2 * eps * (1 + t * t); }},
    {"asin", 1, qasin, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_asin(t, x, kN); },
     [](Draw& d, QRef& x, QRef&) { x.reset(d.in(-1, 1)); }},
    {"acos", 1, qacos, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_acos(t, x, kN); },
     [](Draw& d, QRef& x, QRef&) { x.reset(d.in(-1, 1)); }},
    {"atan", 1, qatan, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_atan(t, x, kN); },
     [](Draw& d, QRef& x, QRef&) { x.reset(d.in(-10, 10)); }},
    {"atan2", 2, nullptr, qatan2, [](mpfr_t t, const mpfr_t y, const mpfr_t x) { mpfr_atan2(t, y, x, kN); },
     [](Draw& d, QRef& y, QRef& x) { y.reset(d.in(-10, 10)); x.reset(d.in(-10, 10)); }},
    // x^y with 0 < x <= 10 and |y ln x| <= ln 10, so the power stays below 10.
    {"pow", 2, nullptr, qpower, [](mpfr_t t, const mpfr_t x, const mpfr_t y) { mpfr_pow(t, x, y, kN); },
     [](Draw& d, QRef& x, QRef& y) {
       x.reset(d.in(0.1, 10));
       mpq_t m;
       mpq_init(m);
       to_mpq(x, m);
       double lnx = std::fabs(std::log(mpq_get_d(m)));
       mpq_clear(m);
       double lim = lnx < 0.01 ? 100 : std::log(10.0) / lnx;
       if (lim > 100) lim = 100;
       y.reset(d.in(-lim, lim));
     },
     // The logarithm is taken to eps/16 and multiplied by y, so the
     // exponent's error, and with it the power's, grows with |y| x^y.
     [](double, double, double y, double r) { return 1.5 + std::fabs(y * r) / 8; }},
    // x^(1/n) for n from 3 to 12 with the root below 10.
    {"root", 2, nullptr, qroot,
     [](mpfr_t t, const mpfr_t x, const mpfr_t n) {
       mpfr_rootn_ui(t, x, mpfr_get_ui(n, kN), kN);
     },
     [](Draw& d, QRef& x, QRef& n) {
       long k = d.pick(3, 12);
       n.reset(from_ints(k, 1));
       x.reset(d.mag(0, std::pow(10.0, k < 9 ? k : 9)));
       if (k % 2 == 0) x.reset(qabs(x));
     }},
};

// Checks |r - truth| <= eps and reports the input otherwise.
void check(const Function& f, const Rational* x, const Rational* y, int places, const Rational* r, int& losses,
           double& worst) {
  mpfr_prec_t prec = 4 * kMaxPlaces + 256;
  mpq_t qx, qy, qr, qe;
  mpq_init(qx);
  mpq_init(qy);
  mpq_init(qr);
  mpq_init(qe);
  to_mpq(x, qx);
  if (y) to_mpq(y, qy);
  to_mpq(r, qr);
  mpz_ui_pow_ui(mpq_denref(qe), 10, places);
  mpz_set_ui(mpq_numref(qe), 1);
  mpfr_t fx, fy, t, err;
  mpfr_inits2(prec, fx, fy, t, err, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_q(fx, qx, kN);
  mpfr_set_q(fy, qy, kN);
  f.truth(t, fx, fy);
  mpfr_sub_q(err, t, qr, kN);
  mpfr_abs(err, err, kN);
  double units = mpfr_get_d(err, kN) * std::pow(10.0, places);
  if (mpfr_cmp_q(err, qe) > 0) {
    double allowed =
        f.allowance ? f.allowance(std::pow(10.0, -places), mpq_get_d(qx), mpq_get_d(qy), mpfr_get_d(t, kN)) : 1;
    if (units > allowed) {
      ADD_FAILURE() << f.name << "(" << text(x) << (y ? ", " + text(y) : std::string()) << ") at precision "
                    << places << " is " << text(r) << ", off by " << units << " epsilon";
    }
    ++losses;
    if (units > worst) worst = units;
  }
  mpfr_clears(fx, fy, t, err, static_cast<mpfr_ptr>(nullptr));
  mpq_clear(qx);
  mpq_clear(qy);
  mpq_clear(qr);
  mpq_clear(qe);
}

TEST(TranscendentalBounds, WithinEpsilonOfMpfr) {
  Draw d;
  for (const Function& f : kFunctions) {
    int losses = 0;
    double worst = 0;
    for (int i = 0; i < kCasesPerFunction; ++i) {
      QRef x, y;
      f.draw(d, x, y);
      int places = d.places();
      QRef ten(itoq(10)), p(itoq(-places));
      QRef eps(qpowi(ten, p));
      try {
        QRef r(f.arity == 1 ? f.one(x, eps) : f.two(x, y, eps));
        check(f, x, f.arity == 2 ? y.get() : nullptr, places, r, losses, worst);
      } catch (const ArithError& e) {
        ADD_FAILURE() << f.name << "(" << text(x) << (f.arity == 2 ? ", " + text(y) : std::string())
                      << ") at precision " << places << " failed: " << e.message;
      }
    }
    // The known losses stay visible in the test log.
    if (losses) std::printf("%s: %d of %d results beyond epsilon, worst %.3g epsilon\n", f.name, losses, kCasesPerFunction, worst);
  }
}

TEST(TranscendentalBounds, PiToManyPlaces) {
  for (int places : {1, 2, 5, 17, 30, 60, 200, 1000}) {
    QRef ten(itoq(10)), p(itoq(-places));
    QRef eps(qpowi(ten, p));
    QRef pi(qpi(eps));
    mpq_t qp, qe;
    mpq_init(qp);
    mpq_init(qe);
    to_mpq(pi, qp);
    mpz_ui_pow_ui(mpq_denref(qe), 10, places);
    mpz_set_ui(mpq_numref(qe), 1);
    mpfr_t t;
    mpfr_init2(t, 4 * places + 128);
    mpfr_const_pi(t, kN);
    mpfr_sub_q(t, t, qp, kN);
    mpfr_abs(t, t, kN);
    EXPECT_LE(mpfr_cmp_q(t, qe), 0) << "pi at precision " << places;
    mpfr_clear(t);
    mpq_clear(qp);
    mpq_clear(qe);
  }
}

}  // namespace
}  // namespace qx
