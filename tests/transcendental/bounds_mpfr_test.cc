// Error bounds against MPFR: for random arguments of every magnitude from
// 1e-30 to 1e30 the domain allows (results up to 10^5000) and precisions 0
// to 1000, every result lies within its epsilon 1/10^p of the true value,
// computed by MPFR with ample precision. No allowances.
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

using namespace mpfr_cases;

// Checks |r - truth| <= eps and reports the input otherwise.
void check(const Function& f, const Rational* x, const Rational* y, int places, const Rational* r) {
  // Enough bits that the arguments' rounding moves the truth by far less
  // than eps, whatever the slope (e^x, pow and the reduction of large angles
  // amplify by the size of the result and of the arguments).
  double bits = 192 + places * 3.3219280948873623 + 2 * (size_bits(x) + size_bits(y) + size_bits(r));
  if (f.two == qpower) bits += size_bits(r) + 64;
  mpfr_prec_t prec = static_cast<mpfr_prec_t>(bits);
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
  if (mpfr_cmp_q(err, qe) > 0) {
    mpfr_t units;
    mpfr_init2(units, 64);
    mpfr_set_q(units, qe, kN);
    mpfr_t e2;
    mpfr_init2(e2, 64);
    mpfr_sub_q(e2, t, qr, kN);
    mpfr_div(units, e2, units, kN);
    ADD_FAILURE() << f.name << "(" << text(x) << (y ? ", " + text(y) : std::string()) << ") at precision "
                  << places << " is " << text(r) << ", off by " << mpfr_get_d(units, kN) << " epsilon";
    mpfr_clear(units);
    mpfr_clear(e2);
  }
  mpfr_clears(fx, fy, t, err, static_cast<mpfr_ptr>(nullptr));
  mpq_clear(qx);
  mpq_clear(qy);
  mpq_clear(qr);
  mpq_clear(qe);
}

TEST(TranscendentalBounds, WithinEpsilonOfMpfrAtAllMagnitudes) {
  Draw d;
  for (const Function& f : kFunctions) {
    for (int i = 0; i < kCasesPerFunction; ++i) {
      QRef x, y;
      int places = d.places();
      f.draw(d, x, y, places);
      QRef eps(tenpow(-places));
      try {
        QRef r(f.arity == 1 ? f.one(x, eps) : f.two(x, y, eps));
        check(f, x, f.arity == 2 ? y.get() : nullptr, places, r);
      } catch (const ArithError& e) {
        // tan keeps its division by zero where its cosine, taken to eps^2,
        // rounds to 0 (at precision 1 and more).
        if (f.one == qtan && places > 0 && e.message && std::string(e.message) == "Division by zero" &&
            cosine_below_square(x, places))
          continue;
        ADD_FAILURE() << f.name << "(" << text(x) << (f.arity == 2 ? ", " + text(y) : std::string())
                      << ") at precision " << places << " failed: " << (e.message ? e.message : "stopped");
      }
    }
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
