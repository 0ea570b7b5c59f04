// Number theory beside GMP: n! (1000 to 10^6), comb(100000, 50000),
// F(10^5) and F(10^6), 3^1000000, isqrt(2 * 10^200000), the integer cube
// root of a 100000-digit value, and gcd of two values of 10 to 100000
// decimal digits. Each benchmark runs the Quorix call in its timed loop,
// then GMP's corresponding call as many times, and reports both per-call
// times and their ratio as counters (qx_ms, gmp_ms, ratio = Quorix time /
// GMP time).
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <chrono>
#include <cstdint>

#include "integer/integer.h"
#include "numtheory/numtheory.h"

namespace {

using qx::BigInt;
using qx::ZOwner;

constexpr unsigned long kPowE = 1000000;
constexpr unsigned long kSqrtDigits = 200000;
constexpr unsigned long kRootDigits = 100000;
constexpr unsigned long kRootN = 3;
constexpr unsigned long kCombN = 100000;
constexpr unsigned long kCombK = 50000;

// An mpz_t that clears itself.
struct Mpz {
  mpz_t v;
  Mpz() { mpz_init(v); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  ~Mpz() { mpz_clear(v); }
  operator mpz_ptr() { return v; }  // NOLINT
};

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

// Runs quorix in the benchmark's timed loop, then gmp as many times, and
// sets the counters from both wall-clock totals.
template <typename Q, typename G>
void run_pair(benchmark::State& state, Q quorix, G gmp) {
  using Clock = std::chrono::steady_clock;
  const auto q0 = Clock::now();
  for (auto _ : state) quorix();
  const double ours = std::chrono::duration<double, std::milli>(Clock::now() - q0).count();
  const auto iterations = static_cast<std::int64_t>(state.iterations());
  const auto g0 = Clock::now();
  for (std::int64_t i = 0; i < iterations; ++i) gmp();
  const double theirs = std::chrono::duration<double, std::milli>(Clock::now() - g0).count();
  state.counters["qx_ms"] = ours / static_cast<double>(iterations);
  state.counters["gmp_ms"] = theirs / static_cast<double>(iterations);
  state.counters["ratio"] = ours / theirs;
}

// A one-argument Quorix function of a word beside GMP's.
void unary_pair(benchmark::State& state, void (*op)(BigInt, BigInt*), void (*gmp)(mpz_ptr, unsigned long)) {
  const auto n = static_cast<unsigned long>(state.range(0));
  ZOwner arg;
  qx::itoz(static_cast<std::int32_t>(n), arg.out());
  Mpz r;
  run_pair(
      state,
      [&] {
        ZOwner z;
        op(arg, z.out());
        benchmark::DoNotOptimize(z->digits);
      },
      [&] { gmp(r, n); });
}

void BM_Fact(benchmark::State& state) { unary_pair(state, qx::zfact, mpz_fac_ui); }
void BM_Fib(benchmark::State& state) { unary_pair(state, qx::zfib, mpz_fib_ui); }

void BM_Comb(benchmark::State& state) {
  ZOwner n, k;
  qx::itoz(kCombN, n.out());
  qx::itoz(kCombK, k.out());
  Mpz r;
  run_pair(
      state,
      [&] {
        ZOwner z;
        qx::zcomb(n, k, z.out());
        benchmark::DoNotOptimize(z->digits);
      },
      [&] { mpz_bin_uiui(r, kCombN, kCombK); });
}

void BM_Pow(benchmark::State& state) {
  ZOwner base, e;
  qx::itoz(3, base.out());
  qx::itoz(kPowE, e.out());
  Mpz r;
  run_pair(
      state,
      [&] {
        ZOwner z;
        qx::zpowi(base, e, z.out());
        benchmark::DoNotOptimize(z->digits);
      },
      [&] { mpz_ui_pow_ui(r, 3, kPowE); });
}

void BM_Sqrt(benchmark::State& state) {
  Mpz x, r;
  mpz_ui_pow_ui(x, 10, kSqrtDigits);
  mpz_mul_ui(x, x, 2);
  ZOwner z(to_big(x));
  run_pair(
      state,
      [&] {
        ZOwner root;
        qx::zsqrt(z, root.out());
        benchmark::DoNotOptimize(root->digits);
      },
      [&] { mpz_sqrt(r, x); });
}

void BM_Root(benchmark::State& state) {
  Mpz x, r;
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
}

// Two random values of the given number of decimal digits sharing a random
// factor of half that length.
void BM_Gcd(benchmark::State& state) {
  const auto digits = static_cast<unsigned long>(state.range(0));
  gmp_randstate_t rs;
  gmp_randinit_mt(rs);
  gmp_randseed_ui(rs, 4);
  const auto bits = static_cast<unsigned long>(static_cast<double>(digits) * 3.3219280948873623);
  Mpz a, b, c, g;
  mpz_urandomb(c, rs, bits / 2 + 1);
  mpz_urandomb(a, rs, bits - bits / 2);
  mpz_urandomb(b, rs, bits - bits / 2);
  mpz_mul(a, a, c);
  mpz_mul(b, b, c);
  gmp_randclear(rs);
  ZOwner za(to_big(a)), zb(to_big(b));
  run_pair(
      state,
      [&] {
        ZOwner z;
        qx::zgcd(za, zb, z.out());
        benchmark::DoNotOptimize(z->digits);
      },
      [&] { mpz_gcd(g, a, b); });
}

}  // namespace

BENCHMARK(BM_Fact)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fact)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Comb)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Fib)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Pow)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Sqrt)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Root)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Gcd)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gcd)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
