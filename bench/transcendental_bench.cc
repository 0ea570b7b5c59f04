// sqrt(2), exp(1), log(2), sin(1), atan(1) and pi to 100, 1000 and 10000
// decimal places: the library's functions against bc -l at the same scale
// and MPFR at the same precision, timed in the same run. Each benchmark
// times the library in its loop and reports, as counters, the times of bc
// (one process per evaluation, printing included) and of MPFR, and the
// ratios. bc's figure includes starting its process (about 2 ms).
#include <benchmark/benchmark.h>
#include <mpfr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "transcendental/transcendental.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Case {
  const char* name;
  const char* bc;  // the bc -l expression
  Rational* (*quorix)(const Rational* eps);
  void (*mpfr)(mpfr_t r);
  // The largest place counts run: 10000 places take about 50 s for exp(1)
  // here (and bc longer still), 117 s for bc's pi, so those are left out.
  int max_places = 1000;
  int bc_max_places = 1000;
};

Rational* with_int(Rational* (*f)(const Rational*, const Rational*), int n, const Rational* eps) {
  qx::QRef x(qx::itoq(n));
  return f(x, eps);
}

const Case kCases[] = {
    {"sqrt2", "sqrt(2)", [](const Rational* e) { return with_int(qx::qsqrt, 2, e); },
     [](mpfr_t r) { mpfr_sqrt_ui(r, 2, MPFR_RNDN); }, 10000, 10000},
    {"exp1", "e(1)", [](const Rational* e) { return with_int(qx::qexp, 1, e); },
     [](mpfr_t r) {
       mpfr_set_ui(r, 1, MPFR_RNDN);
       mpfr_exp(r, r, MPFR_RNDN);
     }},
    {"log2", "l(2)", [](const Rational* e) { return with_int(qx::qln, 2, e); },
     [](mpfr_t r) {
       mpfr_set_ui(r, 2, MPFR_RNDN);
       mpfr_log(r, r, MPFR_RNDN);
     }},
    {"sin1", "s(1)", [](const Rational* e) { return with_int(qx::qsin, 1, e); },
     [](mpfr_t r) {
       mpfr_set_ui(r, 1, MPFR_RNDN);
       mpfr_sin(r, r, MPFR_RNDN);
     }},
    {"atan1", "a(1)", [](const Rational* e) { return with_int(qx::qatan, 1, e); },
     [](mpfr_t r) {
       mpfr_set_ui(r, 1, MPFR_RNDN);
       mpfr_atan(r, r, MPFR_RNDN);
     }},
    {"pi", "4*a(1)", [](const Rational* e) { return qx::qpi(e); },
     [](mpfr_t r) { mpfr_const_pi(r, MPFR_RNDN); }, 10000, 1000},
};

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// One bc -l run at the given scale, output discarded (best of a few).
double bc_seconds(const char* expr, int places) {
  std::string cmd = "echo 'scale=" + std::to_string(places) + "; " + expr + "' | bc -l > /dev/null";
  double best = 1e300;
  for (int i = 0; i < (places >= 10000 ? 1 : 3); ++i) {
    auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) return NAN;
    best = std::min(best, seconds_since(t0));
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
    auto t0 = Clock::now();
    qx::QRef r(c.quorix(eps));
    benchmark::DoNotOptimize(r.get());
    total += seconds_since(t0);
  }
  double quorix = total / static_cast<double>(state.iterations());
  double bc = places <= c.bc_max_places ? bc_seconds(c.bc, places) : NAN;
  double mpfr = mpfr_seconds(c.mpfr, places);
  state.SetLabel(std::string(c.name) + " " + std::to_string(places) + " places");
  state.counters["quorix_ms"] = quorix * 1e3;
  if (!std::isnan(bc)) {
    state.counters["bc_ms"] = bc * 1e3;
    state.counters["quorix/bc"] = quorix / bc;
  }
  state.counters["mpfr_ms"] = mpfr * 1e3;
  state.counters["quorix/mpfr"] = quorix / mpfr;
}

void Arguments(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i)
    for (int places : {100, 1000, 10000})
      if (places <= kCases[i].max_places) b->Args({i, places});
}

BENCHMARK(BM_Transcendental)->Apply(Arguments)->Unit(benchmark::kMillisecond)->MinTime(0.2);

}  // namespace
