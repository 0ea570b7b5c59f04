// Number theory beside GMP: 100000!, F(1000000), 3^1000000 and the integer
// cube root of a 100000-digit value. Each Quorix benchmark also times GMP's
// corresponding call in the same run and reports "gmp_ms" and
// "ratio" (Quorix time / GMP time); the GMP calls also run as benchmarks of
// their own.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "integer/integer.h"
#include "numtheory/numtheory.h"

namespace {

using qx::BigInt;
using qx::ZOwner;

constexpr unsigned long kFactN = 100000;
constexpr unsigned long kFibN = 1000000;
constexpr unsigned long kPowE = 1000000;
constexpr unsigned long kRootDigits = 100000;
constexpr unsigned long kRootN = 3;

// The 100000-digit radicand: 10^99999 plus a fixed odd pattern, so the root
// is not a round number.
void radicand_mpz(mpz_t out) {
  mpz_ui_pow_ui(out, 10, kRootDigits - 1);
  mpz_t pattern;
  mpz_init_set_str(pattern, "31415926535897932384626433832795028841971693993751", 10);
  mpz_mul_ui(pattern, pattern, 7);
  for (int i = 0; i < 400; ++i) {
    mpz_mul_2exp(pattern, pattern, 200);
    mpz_add_ui(pattern, pattern, 12345u + static_cast<unsigned>(i));
  }
  mpz_add(out, out, pattern);
  mpz_clear(pattern);
}

BigInt to_big(const mpz_t m) {
  size_t count = (mpz_sizeinbase(m, 2) + qx::kDigitBits - 1) / qx::kDigitBits;
  BigInt z{qx::zalloc(static_cast<std::int64_t>(count)), 1, 0};
  size_t written = 0;
  mpz_export(z.digits, &written, -1, sizeof(qx::Digit), 0, 0, m);
  z.len = static_cast<std::int32_t>(written);
  return z;
}

// Best of three timings of GMP's call, in seconds.
double gmp_seconds(const std::function<void()>& call) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    call();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

// Runs the Quorix call in the timed loop and sets the GMP comparison.
void run_pair(benchmark::State& state, const std::function<void()>& quorix,
              const std::function<void()>& gmp) {
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    quorix();
    auto t1 = std::chrono::steady_clock::now();
    total += std::chrono::duration<double>(t1 - t0).count();
  }
  const double ours = total / static_cast<double>(state.iterations());
  const double theirs = gmp_seconds(gmp);
  state.counters["gmp_ms"] = theirs * 1e3;
  state.counters["ratio"] = ours / theirs;
}

void gmp_fact() {
  mpz_t r;
  mpz_init(r);
  mpz_fac_ui(r, kFactN);
  benchmark::DoNotOptimize(r->_mp_d);
  mpz_clear(r);
}
void gmp_fib() {
  mpz_t r;
  mpz_init(r);
  mpz_fib_ui(r, kFibN);
  benchmark::DoNotOptimize(r->_mp_d);
  mpz_clear(r);
}
void gmp_pow() {
  mpz_t r;
  mpz_init(r);
  mpz_ui_pow_ui(r, 3, kPowE);
  benchmark::DoNotOptimize(r->_mp_d);
  mpz_clear(r);
}

void BM_Fact(benchmark::State& state) {
  ZOwner n;
  qx::itoz(kFactN, n.out());
  run_pair(
      state,
      [&] {
        ZOwner r;
        qx::zfact(n, r.out());
        benchmark::DoNotOptimize(r->digits);
      },
      gmp_fact);
}

void BM_Fib(benchmark::State& state) {
  ZOwner n;
  qx::itoz(kFibN, n.out());
  run_pair(
      state,
      [&] {
        ZOwner r;
        qx::zfib(n, r.out());
        benchmark::DoNotOptimize(r->digits);
      },
      gmp_fib);
}

void BM_Pow(benchmark::State& state) {
  ZOwner base, e;
  qx::itoz(3, base.out());
  qx::itoz(kPowE, e.out());
  run_pair(
      state,
      [&] {
        ZOwner r;
        qx::zpowi(base, e, r.out());
        benchmark::DoNotOptimize(r->digits);
      },
      gmp_pow);
}

void BM_Root(benchmark::State& state) {
  mpz_t x, r;
  mpz_init(x);
  mpz_init(r);
  radicand_mpz(x);
  ZOwner z(to_big(x)), n;
  qx::itoz(kRootN, n.out());
  run_pair(
      state,
      [&] {
        ZOwner root;
        qx::zroot(z, n, root.out());
        benchmark::DoNotOptimize(root->digits);
      },
      [&] { mpz_root(r, x, kRootN); });
  mpz_clear(x);
  mpz_clear(r);
}

void BM_GmpFact(benchmark::State& state) {
  for (auto _ : state) gmp_fact();
}
void BM_GmpFib(benchmark::State& state) {
  for (auto _ : state) gmp_fib();
}
void BM_GmpPow(benchmark::State& state) {
  for (auto _ : state) gmp_pow();
}
void BM_GmpRoot(benchmark::State& state) {
  mpz_t x, r;
  mpz_init(x);
  mpz_init(r);
  radicand_mpz(x);
  for (auto _ : state) mpz_root(r, x, kRootN);
  mpz_clear(x);
  mpz_clear(r);
}

}  // namespace

BENCHMARK(BM_Fact)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GmpFact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fib)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GmpFib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pow)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GmpPow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Root)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GmpRoot)->Unit(benchmark::kMillisecond);
