// sqrt(2), exp(1), log(2), sin(1), atan(1), pi, exp(100.5), log(10^50 + 1),
// atan(10^6) and sinh(10^-20) to 100, 1000 and 10000 decimal places, and
// every other real function at 1000 and 10000 places: the library's functions
// against bc -l at the same scale and MPFR at the same precision, timed in
// the same run. Each benchmark
// times the library in its loop and reports, as counters, the times of bc
// (one process per evaluation, printing included) and of MPFR, and the
// ratios. bc's figure includes starting its process (about 2 ms). Each row
// also times the correctly rounded value (qx_rounding nearest) against the
// default's.
#include <benchmark/benchmark.h>
#include <gmp.h>
#include <mpfr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "transcendental/fixed.h"
#include "transcendental/transcendental.h"

namespace {

using Clock = std::chrono::steady_clock;
using qx::RealValue;

struct Case {
  const char* name;
  const char* bc;  // the bc -l expression, or null
  Rational* (*quorix)(const Rational* eps);
  void (*mpfr)(mpfr_t r);
  bool all_places = true;  // else only at 1000 and 10000 places (the per-function rows)
  // The value rounded to nearest where the dispatch does not take qnearest.
  Rational* (*nearest)(std::int32_t places, const Rational* unit) = nullptr;
};

// x = num / den as a Rational, and the same value into an MPFR number of r's
// precision.
Rational* ratio(std::int32_t num, std::int32_t den) { return qx::iitoq(num, den); }
void mpfr_ratio(mpfr_t x, long num, long den) {
  mpfr_set_si(x, num, MPFR_RNDN);
  mpfr_div_si(x, x, den, MPFR_RNDN);
}

template <Rational* (*F)(const Rational*, const Rational*), std::int32_t N, std::int32_t D = 1>
Rational* unary(const Rational* eps) {
  qx::QRef x(ratio(N, D));
  return F(x, eps);
}
template <Rational* (*F)(const Rational*, const Rational*, const Rational*), std::int32_t N1, std::int32_t D1,
          std::int32_t N2, std::int32_t D2>
Rational* binary(const Rational* eps) {
  qx::QRef x(ratio(N1, D1)), y(ratio(N2, D2));
  return F(x, y, eps);
}
template <int (*F)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), long N, long D = 1>
void mpfr_unary(mpfr_t r) {
  mpfr_ratio(r, N, D);
  F(r, r, MPFR_RNDN);
}

// 10^e (+ add) as a Rational and into MPFR.
Rational* ten_to(int e, int add) {
  qx::QRef ex(qx::itoq(e)), t(qx::qpowi(qx::qten, ex)), a(qx::itoq(add));
  return qx::qadd(t, a);
}
void mpfr_ten_to(mpfr_t r, long e, long add) {
  mpfr_set_ui(r, 10, MPFR_RNDN);
  mpfr_pow_si(r, r, e, MPFR_RNDN);
  mpfr_add_si(r, r, add, MPFR_RNDN);
}

const Case kCases[] = {
    {"sqrt(2)", "sqrt(2)", unary<qx::qsqrt, 2>, mpfr_unary<mpfr_sqrt, 2>, true,
     [](std::int32_t places, const Rational* unit) {
       qx::QRef x(qx::itoq(2));
       return qx::qsqrt_nearest(x, places, unit);
     }},
    {"exp(1)", "e(1)", unary<qx::qexp, 1>, mpfr_unary<mpfr_exp, 1>},
    {"log(2)", "l(2)", unary<qx::qln, 2>, mpfr_unary<mpfr_log, 2>},
    {"sin(1)", "s(1)", unary<qx::qsin, 1>, mpfr_unary<mpfr_sin, 1>},
    {"atan(1)", "a(1)", unary<qx::qatan, 1>, mpfr_unary<mpfr_atan, 1>},
    {"pi()", "4*a(1)", [](const Rational* e) { return qx::qpi(e); },
     [](mpfr_t r) { mpfr_const_pi(r, MPFR_RNDN); }},
    {"exp(100.5)", "e(100.5)", unary<qx::qexp, 201, 2>, mpfr_unary<mpfr_exp, 201, 2>},
    {"log(10^50+1)", "l(10^50+1)",
     [](const Rational* e) {
       qx::QRef x(ten_to(50, 1));
       return qx::qln(x, e);
     },
     [](mpfr_t r) {
       mpfr_ten_to(r, 50, 1);
       mpfr_log(r, r, MPFR_RNDN);
     }},
    {"atan(10^6)", "a(10^6)", unary<qx::qatan, 1000000>, mpfr_unary<mpfr_atan, 1000000>},
    {"sinh(10^-20)", "x=10^-20; (e(x)-e(-x))/2",
     [](const Rational* e) {
       qx::QRef x(ten_to(-20, 0));
       return qx::qsinh(x, e);
     },
     [](mpfr_t r) {
       mpfr_ten_to(r, -20, 0);
       mpfr_sinh(r, r, MPFR_RNDN);
     }},
    // Every other function of the table at 10000 places, a modest argument.
    {"cos(1)", nullptr, unary<qx::qcos, 1>, mpfr_unary<mpfr_cos, 1>, false},
    {"tan(1)", nullptr, unary<qx::qtan, 1>, mpfr_unary<mpfr_tan, 1>, false},
    {"asin(3/10)", nullptr, unary<qx::qasin, 3, 10>, mpfr_unary<mpfr_asin, 3, 10>, false},
    {"acos(3/10)", nullptr, unary<qx::qacos, 3, 10>, mpfr_unary<mpfr_acos, 3, 10>, false},
    {"cosh(1)", nullptr, unary<qx::qcosh, 1>, mpfr_unary<mpfr_cosh, 1>, false},
    {"sinh(1)", nullptr, unary<qx::qsinh, 1>, mpfr_unary<mpfr_sinh, 1>, false},
    {"tanh(1)", nullptr, unary<qx::qtanh, 1>, mpfr_unary<mpfr_tanh, 1>, false},
    {"log(3/2)", nullptr, unary<qx::qln, 3, 2>, mpfr_unary<mpfr_log, 3, 2>, false},
    {"atan2(1,2)", nullptr, binary<qx::qatan2, 1, 1, 2, 1>,
     [](mpfr_t r) {
       mpfr_t x;
       mpfr_init2(x, mpfr_get_prec(r));
       mpfr_set_ui(x, 2, MPFR_RNDN);
       mpfr_set_ui(r, 1, MPFR_RNDN);
       mpfr_atan2(r, r, x, MPFR_RNDN);
       mpfr_clear(x);
     },
     false},
    {"hypot(1,2)", nullptr, binary<qx::qhypot, 1, 1, 2, 1>,
     [](mpfr_t r) {
       mpfr_t x;
       mpfr_init2(x, mpfr_get_prec(r));
       mpfr_set_ui(x, 2, MPFR_RNDN);
       mpfr_set_ui(r, 1, MPFR_RNDN);
       mpfr_hypot(r, r, x, MPFR_RNDN);
       mpfr_clear(x);
     },
     false,
     [](std::int32_t places, const Rational* unit) {
       qx::QRef one(qx::itoq(1)), two(qx::itoq(2)), x2(qx::qsquare(one)), y2(qx::qsquare(two)), s(qx::qadd(x2, y2));
       return qx::qsqrt_nearest(s, places, unit);
     }},
    {"pow(2,1/3)", nullptr, binary<qx::qpower, 2, 1, 1, 3>,
     [](mpfr_t r) {
       mpfr_t y;
       mpfr_init2(y, mpfr_get_prec(r));
       mpfr_ratio(y, 1, 3);
       mpfr_set_ui(r, 2, MPFR_RNDN);
       mpfr_pow(r, r, y, MPFR_RNDN);
       mpfr_clear(y);
     },
     false},
    {"pow(5/2,3/10)", nullptr, binary<qx::qpower, 5, 2, 3, 10>,
     [](mpfr_t r) {
       mpfr_t y;
       mpfr_init2(y, mpfr_get_prec(r));
       mpfr_ratio(y, 3, 10);
       mpfr_ratio(r, 5, 2);
       mpfr_pow(r, r, y, MPFR_RNDN);
       mpfr_clear(y);
     },
     false},
    {"pow(7/10,-49/4)", nullptr, binary<qx::qpower, 7, 10, -49, 4>,
     [](mpfr_t r) {
       mpfr_t y;
       mpfr_init2(y, mpfr_get_prec(r));
       mpfr_ratio(y, -49, 4);
       mpfr_ratio(r, 7, 10);
       mpfr_pow(r, r, y, MPFR_RNDN);
       mpfr_clear(y);
     },
     false},
    {"root(5,3)", nullptr, binary<qx::qroot, 5, 1, 3, 1>,
     [](mpfr_t r) {
       mpfr_set_ui(r, 5, MPFR_RNDN);
       mpfr_cbrt(r, r, MPFR_RNDN);
     },
     false},
};

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// bc gets this long per run; a run cut off at it counts as taking it (so
// the ratio printed is an upper bound, flagged by bc_cut = 1). bc -l takes
// minutes at 10000 places (pi about two).
constexpr int kBcSeconds = 150;

// One bc -l run at the given scale, output discarded (best of a few).
double bc_seconds(const char* expr, int places, bool* cut) {
  std::string cmd = "echo 'scale=" + std::to_string(places) + "; " + expr + "' | timeout " +
                    std::to_string(kBcSeconds) + " bc -l > /dev/null";
  double best = 1e300;
  *cut = false;
  for (int i = 0; i < (places >= 10000 ? 1 : 3); ++i) {
    auto t0 = Clock::now();
    int status = std::system(cmd.c_str());
    double t = seconds_since(t0);
    if (status != 0) {
      *cut = true;
      return kBcSeconds;
    }
    best = std::min(best, t);
  }
  return best;
}

double mpfr_seconds(void (*f)(mpfr_t), int places) {
  mpfr_t r;
  mpfr_init2(r, static_cast<mpfr_prec_t>(std::ceil(places * 3.3219280948873623)) + 8);
  int reps = 0;
  auto t0 = Clock::now();
  do {
    mpfr_free_cache();  // no cached constants between runs
    f(r);
    ++reps;
  } while (seconds_since(t0) < 0.05);
  double each = seconds_since(t0) / reps;
  mpfr_clear(r);
  return each;
}

void BM_Transcendental(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  int places = static_cast<int>(state.range(1));
  qx::QRef ten(qx::itoq(10)), p(qx::itoq(-places));
  qx::QRef eps(qx::qpowi(ten, p));
  double total = 0;
  for (auto _ : state) {
    qx::qforget_pi();  // no cached constant between runs, as for MPFR
    auto t0 = Clock::now();
    qx::QRef r(c.quorix(eps));
    benchmark::DoNotOptimize(r.get());
    total += seconds_since(t0);
  }
  double quorix = total / static_cast<double>(state.iterations());
  // The same value rounded to nearest (qnearest, as under qx_rounding
  // nearest), timed beside it: the row's ratio is the mode's cost.
  const RealValue value{[](const void* args, const Rational* e) { return static_cast<const Case*>(args)->quorix(e); },
                        &c};
  int reps = 0;
  auto n0 = Clock::now();
  do {
    qx::qforget_pi();
    qx::QRef r(c.nearest != nullptr ? c.nearest(places, eps) : qx::qnearest(value, places, eps));
    benchmark::DoNotOptimize(r.get());
    ++reps;
  } while (reps < state.iterations() || seconds_since(n0) < 0.2);
  const double nearest = seconds_since(n0) / reps;
  // The peers are timed once per row: the framework may call a benchmark
  // several times while it settles the iteration count.
  // QX_BENCH_NO_BC=1 leaves bc out (its runs take most of the time).
  struct Peers {
    double bc, mpfr;
    bool cut;
  };
  static std::map<std::pair<int, int>, Peers> peers;
  const auto key = std::make_pair(static_cast<int>(state.range(0)), places);
  if (peers.find(key) == peers.end()) {
    bool cut = false;
    double bc = c.bc && std::getenv("QX_BENCH_NO_BC") == nullptr ? bc_seconds(c.bc, places, &cut) : NAN;
    peers[key] = Peers{bc, mpfr_seconds(c.mpfr, places), cut};
  }
  const double bc = peers[key].bc, mpfr = peers[key].mpfr;
  const bool cut = peers[key].cut;
  state.SetLabel(std::string(c.name) + " " + std::to_string(places) + " places");
  state.counters["quorix_ms"] = quorix * 1e3;
  state.counters["nearest_ms"] = nearest * 1e3;
  state.counters["nearest/bound"] = nearest / quorix;
  if (!std::isnan(bc)) {
    state.counters["bc_ms"] = bc * 1e3;
    state.counters["quorix/bc"] = quorix / bc;
    if (cut) state.counters["bc_cut"] = 1;
  }
  state.counters["mpfr_ms"] = mpfr * 1e3;
  state.counters["quorix/mpfr"] = quorix / mpfr;
}

void Arguments(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i)
    for (int places : {100, 1000, 10000})
      if (kCases[i].all_places || places >= 1000) b->Args({i, places});
}

BENCHMARK(BM_Transcendental)->Apply(Arguments)->Unit(benchmark::kMillisecond)->MinTime(0.2);

// What identical results cost at the least for atan(1): its arcsine series
// (of sin(pi/8), after the half-angle step) runs on a fixed grid, each term
// rounded from the last, so each term needs one product of its own length
// by the ratio's top (a full-length binary fraction), one after the other.
// This times GMP's mpn_mul on exactly those lengths (term times ratio, the
// lengths shrinking as the terms do), beside MPFR's atan and quorix's; a
// short product would save at most half of it (the schoolbook's lower
// triangle), so gmp_half_ms is the floor for any implementation with
// identical results and GMP's products.
void BM_AtanLowerBound(benchmark::State& state) {
  const int places = static_cast<int>(state.range(0));
  qx::QRef ten(qx::itoq(10)), p(qx::itoq(-places));
  qx::QRef eps(qx::qpowi(ten, p));
  // The series' grid: the arcsine's share eps / 16, its own eps / 256, ten
  // guard places; it stops at terms of about 2^7 units.
  qx::QRef share(qx::qscale(eps, -12));
  const int bits = qx::qprecision(share) + 1 + qx::kSeriesGuardBits;
  const double a2 = (1 - std::sqrt(0.5)) / 2;  // sin^2(pi / 8)
  std::vector<std::pair<mp_size_t, mp_size_t>> lengths;
  double l = bits + 0.5 * std::log2(a2);  // log2 of the first term, in units
  for (long k = 1; l > 7; k += 2) {
    l += std::log2(a2 * k * k / ((k + 1.0) * (k + 2.0)));
    const double tn = l + 2 * std::log2(static_cast<double>(k));  // the term times k^2
    const auto lt = static_cast<mp_size_t>(std::ceil((tn + 1) / 64));
    const auto la = static_cast<mp_size_t>(std::ceil((tn + 1 + 64) / 64));
    lengths.emplace_back(std::max<mp_size_t>(lt, 1), la);
  }
  const mp_size_t longest = lengths.empty() ? 1 : lengths.front().second;
  std::vector<mp_limb_t> a(longest + 1), b(longest + 1), r(2 * longest + 2);
  for (mp_size_t i = 0; i <= longest; ++i) {
    a[i] = 0x9e3779b97f4a7c15ULL * (i + 1);
    b[i] = 0xc2b2ae3d27d4eb4fULL * (i + 3);
  }
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const auto& [lt, la] : lengths) mpn_mul(r.data(), b.data(), la, a.data(), lt);
    benchmark::DoNotOptimize(r.data());
    total += seconds_since(t0);
  }
  const double gmp = total / static_cast<double>(state.iterations());
  const double mpfr = mpfr_seconds(mpfr_unary<mpfr_atan, 1>, places);
  auto t0 = Clock::now();
  int reps = 0;
  do {
    qx::QRef one(qx::itoq(1)), v(qx::qatan(one, eps));
    benchmark::DoNotOptimize(v.get());
    ++reps;
  } while (seconds_since(t0) < 0.2);
  const double quorix = seconds_since(t0) / reps;
  state.SetLabel("atan(1) " + std::to_string(places) + " places, " + std::to_string(lengths.size()) + " terms");
  state.counters["terms"] = static_cast<double>(lengths.size());
  state.counters["gmp_full_ms"] = gmp * 1e3;
  state.counters["gmp_half_ms"] = gmp * 0.5e3;
  state.counters["mpfr_ms"] = mpfr * 1e3;
  state.counters["quorix_ms"] = quorix * 1e3;
  state.counters["floor/mpfr"] = gmp * 0.5 / mpfr;
  state.counters["quorix/mpfr"] = quorix / mpfr;
  state.counters["quorix/floor"] = quorix / (gmp * 0.5);
}
BENCHMARK(BM_AtanLowerBound)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.2);

// What identical results cost at the least for root(5, 3) up to 1000
// places: the written root is exp(ln(5) / 3), a logarithm and an
// exponential each to the full precision (and more), whose values must be
// the written algorithms' own. This times MPFR's log and exp at the
// precision of the result (an underestimate: the written ones carry guard
// places) beside mpfr_cbrt and quorix's root, in one run; floor/cbrt is
// their ratio to the cube root.
void BM_RootLowerBound(benchmark::State& state) {
  const int places = static_cast<int>(state.range(0));
  qx::QRef ten(qx::itoq(10)), p(qx::itoq(-places));
  qx::QRef eps(qx::qpowi(ten, p));
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    qx::QRef x(qx::itoq(5)), n(qx::itoq(3)), v(qx::qroot(x, n, eps));
    benchmark::DoNotOptimize(v.get());
    total += seconds_since(t0);
  }
  const double quorix = total / static_cast<double>(state.iterations());
  const double cbrt = mpfr_seconds(
      [](mpfr_t r) {
        mpfr_set_ui(r, 5, MPFR_RNDN);
        mpfr_cbrt(r, r, MPFR_RNDN);
      },
      places);
  const double log = mpfr_seconds(mpfr_unary<mpfr_log, 5>, places);
  const double exp = mpfr_seconds(
      [](mpfr_t r) {
        mpfr_set_ui(r, 5, MPFR_RNDN);
        mpfr_log(r, r, MPFR_RNDN);
        mpfr_div_ui(r, r, 3, MPFR_RNDN);
        mpfr_exp(r, r, MPFR_RNDN);
      },
      places);
  state.SetLabel("root(5,3) " + std::to_string(places) + " places");
  state.counters["quorix_ms"] = quorix * 1e3;
  state.counters["cbrt_ms"] = cbrt * 1e3;
  state.counters["log_ms"] = log * 1e3;
  state.counters["log_exp_ms"] = exp * 1e3;
  state.counters["floor/cbrt"] = exp / cbrt;
  state.counters["quorix/cbrt"] = quorix / cbrt;
  state.counters["quorix/floor"] = quorix / exp;
}
BENCHMARK(BM_RootLowerBound)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(0.2);

}  // namespace
