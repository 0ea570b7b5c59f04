// The cases of the error-bound tests against MPFR: random arguments of
// every magnitude from 1e-30 to 1e30 the domain allows (results up to
// 10^5000), precisions 0 to 1000, each function's true value in MPFR, and
// the conversions between the library's numbers and GMP's.
#pragma once

#include <gmp.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "transcendental/transcendental.h"

namespace qx::mpfr_cases {

#ifdef QX_SYSTEM_ALLOC
inline constexpr int kCasesPerFunction = 14;
#else
inline constexpr int kCasesPerFunction = 250;
#endif
// Precisions drawn for each case: mostly small, a few of 300 and 1000.
inline constexpr int kPlaces[] = {0, 0, 1, 2, 5, 5, 10, 17, 17, 30, 45, 60, 100, 100, 150, 300, 1000};
// Exponents of the argument magnitudes, and of the largest result.
inline constexpr int kMinExp = -30, kMaxExp = 30;
inline constexpr double kMaxResultLog10 = 5000;

inline void to_mpz(const BigInt& z, mpz_t m) {
  mpz_import(m, z.len, -1, sizeof(Digit), 0, 0, z.digits);
  if (z.sign) mpz_neg(m, m);
}

inline void to_mpq(const Rational* q, mpq_t m) {
  to_mpz(q->num, mpq_numref(m));
  to_mpz(q->den, mpq_denref(m));
}

inline std::string text(const Rational* q) {
  mpq_t m;
  mpq_init(m);
  to_mpq(q, m);
  char* s = mpq_get_str(nullptr, 10, m);
  std::string r = s;
  void (*release)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &release);
  release(s, r.size() + 1);
  mpq_clear(m);
  if (r.size() > 160) {
    const size_t slash = r.find('/');
    const std::string num = r.substr(0, slash), den = slash == std::string::npos ? "" : r.substr(slash);
    r = (num.size() > 70 ? num.substr(0, 30) + "..." + num.substr(num.size() - 30) : num) +
        (den.size() > 70 ? den.substr(0, 30) + "..." + den.substr(den.size() - 30) : den);
  }
  return r;
}

inline Rational* tenpow(int k) {
  QRef e(itoq(k));
  return qpowi(qten, e);
}

// Random arguments over all magnitudes: m / 10^6 * 10^e with m up to 10^6,
// e uniform in a range, or a fraction with a small denominator.
struct Draw {
  std::mt19937_64 gen{20261222};
  long pick(long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(gen); }
  double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); }
  // |x| about 10^e for e in [lo, hi], positive.
  Rational* magnitude(double lo, double hi) {
    if (pick(0, 5) == 0 && lo <= 0 && hi >= 1) {
      long den = pick(1, 1000);
      long top = static_cast<long>(std::min(1e6, std::pow(10.0, hi)) * den);
      return iitoq(static_cast<std::int32_t>(pick(1, std::min(top, 2000000000L))), static_cast<std::int32_t>(den));
    }
    int e = static_cast<int>(std::floor(real(lo, hi)));
    QRef m(iitoq(static_cast<std::int32_t>(pick(100000, 999999)), 1000000)), t(tenpow(e));
    return qmul(m, t);
  }
  Rational* sign(Rational* x) {
    QRef r(x);
    return pick(0, 1) ? qneg(r) : r.release();
  }
  int places() { return kPlaces[pick(0, std::size(kPlaces) - 1)]; }
};

// The true value of the case into t (precision set by the caller).
using Truth = void (*)(mpfr_t t, const mpfr_t x, const mpfr_t y);

struct Function {
  const char* name;
  int arity;
  Rational* (*one)(const Rational*, const Rational*);
  Rational* (*two)(const Rational*, const Rational*, const Rational*);
  Truth truth;
  // Fills x (and y) with a random argument of the domain, for a case at
  // the given places.
  void (*draw)(Draw& d, QRef& x, QRef& y, int places);
};

inline constexpr mpfr_rnd_t kN = MPFR_RNDN;
// ln of the largest argument of exp whose result is still printed.
inline const double kMaxExpArg = kMaxResultLog10 * std::log(10.0);

// x^y for y drawn so that |y log10 x| <= 5000 and y is not an integer.
inline void draw_power(Draw& d, QRef& x, QRef& y, int) {
  x.reset(d.magnitude(kMinExp, kMaxExp));
  double l = std::fabs(qlog2_mag(x) * std::log10(2.0));
  double lim = l < 1e-3 ? 1e3 : kMaxResultLog10 / l;
  y.reset(d.sign(d.magnitude(-6, std::log10(std::min(lim, 1e6)))));
  if (qis_int(y)) y.reset(qadd(y, qonehalf));
}

inline const Function kFunctions[] = {
    {"sqrt", 1, qsqrt, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_sqrt(t, x, kN); },
     [](Draw& d, QRef& x, QRef&, int) { x.reset(d.magnitude(kMinExp, kMaxExp)); }},
    {"hypot", 2, nullptr, qhypot, [](mpfr_t t, const mpfr_t x, const mpfr_t y) { mpfr_hypot(t, x, y, kN); },
     [](Draw& d, QRef& x, QRef& y, int) {
       x.reset(d.sign(d.magnitude(kMinExp, kMaxExp)));
       y.reset(d.sign(d.magnitude(kMinExp, kMaxExp)));
     }},
    {"exp", 1, qexp, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_exp(t, x, kN); },
     [](Draw& d, QRef& x, QRef&, int) {
       x.reset(d.sign(d.magnitude(kMinExp, std::log10(kMaxExpArg))));
     }},
    {"log", 1, qln, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_log(t, x, kN); },
     [](Draw& d, QRef& x, QRef&, int) { x.reset(d.magnitude(kMinExp, kMaxExp)); }},
    {"cosh", 1, qcosh, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_cosh(t, x, kN); },
     [](Draw& d, QRef& x, QRef&, int) { x.reset(d.sign(d.magnitude(kMinExp, std::log10(kMaxExpArg)))); }},
    {"sinh", 1, qsinh, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_sinh(t, x, kN); },
     [](Draw& d, QRef& x, QRef&, int) { x.reset(d.sign(d.magnitude(kMinExp, std::log10(kMaxExpArg)))); }},
    {"tanh", 1, qtanh, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_tanh(t, x, kN); },
     [](Draw& d, QRef& x, QRef&, int) { x.reset(d.sign(d.magnitude(kMinExp, kMaxExp))); }},
    {"cos", 1, qcos, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_cos(t, x, kN); },
     [](Draw& d, QRef& x, QRef&, int) { x.reset(d.sign(d.magnitude(kMinExp, kMaxExp))); }},
    {"sin", 1, qsin, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_sin(t, x, kN); },
     [](Draw& d, QRef& x, QRef&, int) { x.reset(d.sign(d.magnitude(kMinExp, kMaxExp))); }},
    {"tan", 1, qtan, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_tan(t, x, kN); },
     [](Draw& d, QRef& x, QRef&, int) { x.reset(d.sign(d.magnitude(kMinExp, kMaxExp))); }},
    {"asin", 1, qasin, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_asin(t, x, kN); },
     [](Draw& d, QRef& x, QRef&, int) {
       x.reset(d.sign(d.pick(0, 3) == 0 ? d.magnitude(0, 1) : d.magnitude(kMinExp, 0)));
       if (qreli(x, 1) > 0 || qreli(x, -1) < 0) x.reset(qlink(qis_neg(x) ? qnegone : qone));
     }},
    {"acos", 1, qacos, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_acos(t, x, kN); },
     [](Draw& d, QRef& x, QRef&, int) {
       x.reset(d.sign(d.pick(0, 3) == 0 ? d.magnitude(0, 1) : d.magnitude(kMinExp, 0)));
       if (qreli(x, 1) > 0 || qreli(x, -1) < 0) x.reset(qlink(qis_neg(x) ? qnegone : qone));
     }},
    {"atan", 1, qatan, nullptr, [](mpfr_t t, const mpfr_t x, const mpfr_t) { mpfr_atan(t, x, kN); },
     [](Draw& d, QRef& x, QRef&, int) { x.reset(d.sign(d.magnitude(kMinExp, kMaxExp))); }},
    {"atan2", 2, nullptr, qatan2, [](mpfr_t t, const mpfr_t y, const mpfr_t x) { mpfr_atan2(t, y, x, kN); },
     [](Draw& d, QRef& y, QRef& x, int) {
       y.reset(d.sign(d.magnitude(kMinExp, kMaxExp)));
       x.reset(d.sign(d.magnitude(kMinExp, kMaxExp)));
     }},
    {"pow", 2, nullptr, qpower, [](mpfr_t t, const mpfr_t x, const mpfr_t y) { mpfr_pow(t, x, y, kN); }, draw_power},
    {"root", 2, nullptr, qroot,
     [](mpfr_t t, const mpfr_t x, const mpfr_t n) { mpfr_rootn_ui(t, x, mpfr_get_ui(n, kN), kN); },
     [](Draw& d, QRef& x, QRef& n, int) {
       long k = d.pick(3, 12);
       n.reset(itoq(static_cast<std::int32_t>(k)));
       x.reset(d.magnitude(kMinExp, kMaxExp));
       if (k % 2) x.reset(d.sign(x.release()));
     }},
};

// log2 of max(1, |q|).
inline double size_bits(const Rational* q) {
  if (!q || qis_zero(q)) return 0;
  double l = qlog2_mag(q);
  return l > 0 ? l : 0;
}

// |cos x| <= 10^-2places.
inline bool cosine_below_square(const Rational* x, int places) {
  mpq_t qx;
  mpq_init(qx);
  to_mpq(x, qx);
  mpfr_t fx, c;
  mpfr_inits2(static_cast<mpfr_prec_t>(256 + 2 * places * 3.33 + size_bits(x)), fx, c, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_q(fx, qx, kN);
  mpfr_cos(c, fx, kN);
  mpfr_abs(c, c, kN);
  mpfr_t bound;
  mpfr_init2(bound, 64);
  mpfr_set_ui(bound, 10, kN);
  mpfr_pow_si(bound, bound, -2 * places, kN);
  const bool below = mpfr_cmp(c, bound) <= 0;
  mpfr_clears(fx, c, bound, static_cast<mpfr_ptr>(nullptr));
  mpq_clear(qx);
  return below;
}

}  // namespace qx::mpfr_cases
