// Correctly rounded real functions: under nearest rounding, every function
// of the table (through its row, as an expression calls it) on the
// argument classes of the error-bound test, at precisions 0 to 1000, gives
// the decimal nearest its true value, ties to even, and prints it. The
// truth comes from MPFR with 30 digits beyond the places, computed wider
// when that cannot decide the rounding, or exactly from GMP where the value
// is rational (sqrt, hypot, root and pow of perfect powers).
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstring>
#include <string>

#include "base/escape.h"
#include "expr/expr.h"
#include "transcendental/mpfr_cases.h"

namespace qx {
namespace {

using namespace mpfr_cases;

// MPFR's digits beyond the places at the first try; each retry doubles
// them, up to kMaxTruthDigits. A case is decided once the scaled truth is
// more than 10^-(digits - kTruthSlack) from a midpoint: the working
// precision's allowance for the arguments' rounding (as in the bound test)
// leaves far more than that to spare.
constexpr int kTruthDigits = 30;
constexpr int kMaxTruthDigits = kTruthDigits << 6;
constexpr int kTruthSlack = 5;

const FuncRow& row_named(const char* name) {
  for (const FuncRow* row = builtinFunctions; row->name != nullptr; ++row) {
    if (std::strcmp(row->name, name) == 0) return *row;
  }
  ADD_FAILURE() << "no row " << name;
  return builtinFunctions[0];
}

// n = the integer nearest s (ties to even).
void round_even(const mpq_t s, mpz_t n) {
  mpz_t twice;
  mpz_init(twice);
  mpz_mul_2exp(twice, mpq_numref(s), 1);
  mpz_add(twice, twice, mpq_denref(s));
  mpz_mul_2exp(n, mpq_denref(s), 1);
  mpz_fdiv_q(n, twice, n);  // floor(s + 1/2)
  mpq_t back;
  mpq_init(back);
  mpz_set(mpq_numref(back), n);
  mpz_mul_2exp(mpq_numref(back), mpq_numref(back), 1);
  mpz_sub_ui(mpq_numref(back), mpq_numref(back), 1);
  mpz_set_ui(mpq_denref(back), 2);
  mpq_canonicalize(back);
  if (mpq_equal(back, s) && mpz_odd_p(n)) mpz_sub_ui(n, n, 1);  // s = n - 1/2
  mpq_clear(back);
  mpz_clear(twice);
}

// The exact b-th root of z >= 0 into r, or false.
bool exact_root(const mpz_t z, unsigned long b, mpz_t r) { return mpz_root(r, z, b) != 0; }

// The true value as a rational where the function has one there (perfect
// powers under sqrt, hypot, root and pow); false otherwise.
bool rational_truth(const char* name, const mpq_t x, const mpq_t y, mpq_t t) {
  mpq_t base;
  mpq_init(base);
  unsigned long b = 0;
  long a = 1;
  bool negative = false;
  if (std::strcmp(name, "sqrt") == 0) {
    mpq_set(base, x);
    b = 2;
  } else if (std::strcmp(name, "hypot") == 0) {
    mpq_t y2;
    mpq_init(y2);
    mpq_mul(base, x, x);
    mpq_mul(y2, y, y);
    mpq_add(base, base, y2);
    mpq_clear(y2);
    b = 2;
  } else if (std::strcmp(name, "root") == 0 && mpz_fits_ulong_p(mpq_numref(y))) {
    b = mpz_get_ui(mpq_numref(y));
    mpq_set(base, x);
  } else if (std::strcmp(name, "pow") == 0 && mpz_fits_ulong_p(mpq_denref(y)) && mpz_fits_slong_p(mpq_numref(y))) {
    b = mpz_get_ui(mpq_denref(y));
    a = mpz_get_si(mpq_numref(y));
    mpq_set(base, x);
  }
  // The real b-th root of a negative base, for an odd b, is negative.
  if (mpq_sgn(base) < 0) {
    if (b % 2 == 0) b = 0;
    negative = a % 2 != 0;
    mpq_abs(base, base);
  }
  bool found = false;
  if (b != 0) {
    mpz_t u, v;
    mpz_inits(u, v, nullptr);
    if (exact_root(mpq_numref(base), b, u) && exact_root(mpq_denref(base), b, v)) {
      mpz_pow_ui(u, u, static_cast<unsigned long>(a < 0 ? -a : a));
      mpz_pow_ui(v, v, static_cast<unsigned long>(a < 0 ? -a : a));
      mpz_set(mpq_numref(t), a < 0 ? v : u);
      mpz_set(mpq_denref(t), a < 0 ? u : v);
      mpq_canonicalize(t);
      if (negative) mpq_neg(t, t);
      found = true;
    }
    mpz_clears(u, v, nullptr);
  }
  mpq_clear(base);
  return found;
}

// n = the true value times 10^places rounded to nearest, ties to even;
// false when MPFR at its widest still leaves the rounding open.
bool nearest_truth(const char* name, Truth truth, const Rational* x, const Rational* y, int places, mpz_t n) {
  mpq_t qx, qy, s, ten;
  mpq_inits(qx, qy, s, ten, nullptr);
  to_mpq(x, qx);
  if (y) to_mpq(y, qy);
  mpz_ui_pow_ui(mpq_numref(ten), 10, places);
  bool decided = false;
  if (rational_truth(name, qx, qy, s)) {
    mpq_mul(s, s, ten);
    round_even(s, n);
    decided = true;
  }
  for (int digits = kTruthDigits; !decided && digits <= kMaxTruthDigits; digits *= 2) {
    // The bound test's allowance for the arguments' rounding, with the
    // result's size estimated from a first, short evaluation.
    mpfr_t fx, fy, t;
    mpfr_inits2(256, fx, fy, t, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_q(fx, qx, kN);
    mpfr_set_q(fy, qy, kN);
    truth(t, fx, fy);
    const double result_bits = mpfr_zero_p(t) ? 0 : std::max<double>(0, mpfr_get_exp(t));
    double bits = 192 + (places + digits) * 3.3219280948873623 + 2 * (size_bits(x) + size_bits(y) + result_bits);
    if (std::strcmp(name, "pow") == 0) bits += result_bits + 64;
    mpfr_set_prec(fx, static_cast<mpfr_prec_t>(bits));
    mpfr_set_prec(fy, static_cast<mpfr_prec_t>(bits));
    mpfr_set_prec(t, static_cast<mpfr_prec_t>(bits));
    mpfr_set_q(fx, qx, kN);
    mpfr_set_q(fy, qy, kN);
    truth(t, fx, fy);
    mpfr_get_q(s, t);
    mpfr_clears(fx, fy, t, static_cast<mpfr_ptr>(nullptr));
    mpq_mul(s, s, ten);
    // The distance of s from the nearest midpoint: |frac(s) - 1/2|.
    mpz_t whole;
    mpz_init(whole);
    mpz_fdiv_q(whole, mpq_numref(s), mpq_denref(s));
    mpq_t off, limit;
    mpq_inits(off, limit, nullptr);
    mpq_set_z(off, whole);
    mpq_sub(off, s, off);
    mpq_set_ui(limit, 1, 2);
    mpq_sub(off, off, limit);
    mpq_abs(off, off);
    mpz_ui_pow_ui(mpq_denref(limit), 10, digits - kTruthSlack);
    mpz_set_ui(mpq_numref(limit), 1);
    if (mpq_cmp(off, limit) > 0) {
      round_even(s, n);
      decided = true;
    }
    mpq_clears(off, limit, nullptr);
    mpz_clear(whole);
  }
  mpq_clears(qx, qy, s, ten, nullptr);
  return decided;
}

// The text n / 10^places prints as: the decimals it needs, at least one.
std::string decimal_text(const mpz_t n, int places) {
  mpz_t m;
  mpz_init(m);
  mpz_abs(m, n);
  std::string digits(mpz_sizeinbase(m, 10) + 2, '\0');
  mpz_get_str(digits.data(), 10, m);
  digits.resize(std::strlen(digits.c_str()));
  mpz_clear(m);
  if (static_cast<int>(digits.size()) <= places) digits.insert(0, places + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - places), fraction = digits.substr(digits.size() - places);
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  if (fraction.empty()) fraction = "0";
  return (mpz_sgn(n) < 0 ? "-" : "") + whole + "." + fraction;
}

// An evaluation context at places decimals under nearest rounding.
struct NearestContext {
  ExprContext ctx{0, nullptr, nullptr, nullptr};
  explicit NearestContext(int places) {
    ctx.precision = places;
    ctx.epsilon = tenpow(-places);
    ctx.rounding = QX_ROUND_NEAREST;
  }
  ~NearestContext() {
    free_func_cache(&ctx);
    qfree(ctx.epsilon);
  }
  NearestContext(const NearestContext&) = delete;
  NearestContext& operator=(const NearestContext&) = delete;
};

// Calls the row of name on x (and y) as an expression would and checks its
// value and printed text against the correctly rounded truth.
void check_nearest(const char* name, Truth truth, const Rational* x, const Rational* y, int places) {
  const FuncRow& row = row_named(name);
  NearestContext nc(places);
  CallRecords records;
  if (x) value_set_rational(&records.args[0], qlink(x));
  if (y) value_set_rational(&records.args[1], qlink(y));
  const std::string call = std::string(name) + "(" + (x ? text(x) : "") + (y ? ", " + text(y) : "") + ")";
  try {
    row.call.wrapper(row.call.operation, nullptr, records.args, &nc.ctx, &records.result);
  } catch (const ArithError& e) {
    // tan keeps its division by zero where its cosine rounds to 0 (as in
    // the bound test).
    if (std::strcmp(name, "tan") == 0 && places > 0 && e.message &&
        std::string(e.message) == "Division by zero" && cosine_below_square(x, places))
      return;
    ADD_FAILURE() << call << " at precision " << places << " failed: " << (e.message ? e.message : "stopped");
    return;
  }
  mpz_t n;
  mpz_init(n);
  if (!nearest_truth(name, truth, x ? x : qzero, y, places, n)) {
    ADD_FAILURE() << call << " at precision " << places << ": MPFR cannot decide the rounding";
    mpz_clear(n);
    return;
  }
  mpq_t got, want;
  mpq_inits(got, want, nullptr);
  to_mpq(records.result.rational, got);
  mpz_set(mpq_numref(want), n);
  mpz_ui_pow_ui(mpq_denref(want), 10, places);
  mpq_canonicalize(want);
  EXPECT_TRUE(mpq_equal(got, want)) << call << " at precision " << places << " is " << text(records.result.rational)
                                    << ", not the nearest " << decimal_text(n, places);
  OutText printed = value_text(places, &records.result);
  EXPECT_EQ(std::string(printed.get()), decimal_text(n, places)) << call << " at precision " << places;
  mpq_clears(got, want, nullptr);
  mpz_clear(n);
}

TEST(NearestRounding, EveryFunctionCorrectlyRoundedAgainstMpfr) {
  Draw d;
  for (const Function& f : kFunctions) {
    for (int i = 0; i < kCasesPerFunction; ++i) {
      QRef x, y;
      const int places = d.places();
      f.draw(d, x, y, places);
      check_nearest(f.name, f.truth, x, f.arity == 2 ? y.get() : nullptr, places);
    }
  }
  // The two functions of the table the bound test leaves to others.
  for (int i = 0; i < kCasesPerFunction; ++i) {
    QRef x(d.magnitude(kMinExp, kMaxExp));
    check_nearest("log10", [](mpfr_t t, const mpfr_t a, const mpfr_t) { mpfr_log10(t, a, kN); }, x, nullptr,
                  d.places());
  }
  for (int places : kPlaces) {
    check_nearest("pi", [](mpfr_t t, const mpfr_t, const mpfr_t) { mpfr_const_pi(t, kN); }, nullptr, nullptr,
                  places);
  }
}

// "n/d" or "n" as a Rational.
Rational* fraction(const char* s) {
  const char* end;
  QRef num(atoq(s, &end));
  if (*end != '/') return num.release();
  QRef den(atoq(end + 1, &end));
  return qdiv(num, den);
}

Truth truth_of(const char* name) {
  for (const Function& f : kFunctions)
    if (std::strcmp(f.name, name) == 0) return f.truth;
  return [](mpfr_t t, const mpfr_t a, const mpfr_t) { mpfr_log10(t, a, kN); };
}

// Values that are decimal midpoints themselves go to the even neighbour;
// values a hair from one are still decided (by more guard digits).
TEST(NearestRounding, MidpointsAndNearMisses) {
  struct Case {
    const char* name;
    const char* x;
    const char* y;
    int places;
  };
  const Case cases[] = {
      {"sqrt", "25/4", nullptr, 0},         {"sqrt", "121/16", nullptr, 0},   {"sqrt", "1/400", nullptr, 1},
      {"sqrt", "9/400", nullptr, 1},        {"hypot", "3/2", "2", 0},         {"hypot", "-3/2", "-2", 0},
      {"root", "125/8", "3", 0},            {"root", "-125/8", "3", 0},       {"root", "-343/8", "3", 0},
      {"root", "5/2", "1", 0},              {"pow", "25/4", "1/2", 0},        {"pow", "1/4", "3/2", 2},
      {"pow", "4", "-1/2", 0},              {"pow", "5/2", "1", 0},           {"pow", "-5/2", "3", 2},
      {"pow", "7/2", "2", 1},               {"pow", "16/81", "5/4", 3},       {"log10", "1000", nullptr, 0},
      {"sin", "0", nullptr, 5},             {"acos", "1", nullptr, 5},        {"atan", "0", nullptr, 5},
      {"cos", "0", nullptr, 0},             {"tanh", "0", nullptr, 3},        {"exp", "0", nullptr, 0},
  };
  for (const Case& c : cases) {
    QRef x(fraction(c.x)), y(c.y ? fraction(c.y) : nullptr);
    check_nearest(c.name, truth_of(c.name), x, y.get(), c.places);
  }
  // sqrt(6.25 +- 10^-40) = 2.5 +- 2 10^-41 (about): 41 guard digits.
  QRef tiny(tenpow(-40)), square(fraction("25/4"));
  for (Rational* (*step)(const Rational*, const Rational*) : {qadd, qsub}) {
    QRef x(step(square, tiny));
    check_nearest("sqrt", truth_of("sqrt"), x, nullptr, 0);
  }
}

}  // namespace
}  // namespace qx
