// zmul, zsquare, zdiv and zgcd beside GMP's mpz_mul, mpz_mul (squaring),
// mpz_tdiv_qr and mpz_gcd on the same values. Each benchmark runs the
// Quorix call in its timed loop, then the GMP call as many times, and
// reports both per-call times and their ratio as counters (qx_us, gmp_us,
// ratio = Quorix time / GMP time).
//
// Sizes are in decimal digits (each operand of that many digits, the
// dividend of twice as many), turned into BigInt digits of kDigitBits.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <random>
#include <vector>

#include "integer/integer.h"

namespace {

using qx::BigInt;
using qx::Digit;
using qx::ZOwner;

// BigInt digits of a value of the given number of decimal digits.
int digits_for_decimal(std::int64_t decimal) {
  const double bits = static_cast<double>(decimal) * 3.321928094887362;
  return std::max(1, static_cast<int>(bits / qx::kDigitBits + 0.5));
}

BigInt random_value(std::mt19937& gen, int len) {
  BigInt z{qx::zalloc(len), len, 0};
  for (int i = 0; i < len; ++i) z.digits[i] = static_cast<Digit>(gen());
  if (z.digits[len - 1] == 0) z.digits[len - 1] = 1;
  return z;
}

void to_mpz(const BigInt& z, mpz_t out) {
  mpz_import(out, static_cast<size_t>(z.len), -1, sizeof(Digit), 0, 0, z.digits);
}

struct Operands {
  ZOwner a, b;
  mpz_t ma, mb, r1, r2;
  Operands(int na, int nb, unsigned seed) {
    std::mt19937 gen(seed);
    a.assign(random_value(gen, na));
    b.assign(random_value(gen, nb));
    mpz_inits(ma, mb, r1, r2, nullptr);
    to_mpz(a, ma);
    to_mpz(b, mb);
  }
  ~Operands() { mpz_clears(ma, mb, r1, r2, nullptr); }
};

// Runs qx_call in the benchmark's timed loop and then gmp_call as many
// times, and sets the counters from both wall-clock totals.
template <typename Q, typename G>
void run_against_gmp(benchmark::State& state, Q qx_call, G gmp_call) {
  using Clock = std::chrono::steady_clock;
  const auto qx_start = Clock::now();
  for (auto _ : state) qx_call();
  const double qx_total = std::chrono::duration<double, std::micro>(Clock::now() - qx_start).count();
  const auto iterations = static_cast<std::int64_t>(state.iterations());
  const auto gmp_start = Clock::now();
  for (std::int64_t i = 0; i < iterations; ++i) gmp_call();
  const double gmp_total = std::chrono::duration<double, std::micro>(Clock::now() - gmp_start).count();
  state.counters["qx_us"] = qx_total / static_cast<double>(iterations);
  state.counters["gmp_us"] = gmp_total / static_cast<double>(iterations);
  state.counters["ratio"] = qx_total / gmp_total;
}

void BM_zmul(benchmark::State& state) {
  const int n = digits_for_decimal(state.range(0));
  Operands o(n, n, 1);
  run_against_gmp(
      state,
      [&] {
        ZOwner r;
        qx::zmul(o.a, o.b, r.out());
        benchmark::DoNotOptimize(r->digits);
      },
      [&] { mpz_mul(o.r1, o.ma, o.mb); });
}

void BM_zsquare(benchmark::State& state) {
  const int n = digits_for_decimal(state.range(0));
  Operands o(n, 1, 2);
  run_against_gmp(
      state,
      [&] {
        ZOwner r;
        qx::zsquare(o.a, r.out());
        benchmark::DoNotOptimize(r->digits);
      },
      [&] { mpz_mul(o.r1, o.ma, o.ma); });
}

// zdiv of o.a by o.b beside mpz_tdiv_qr.
void run_zdiv(benchmark::State& state, Operands& o) {
  run_against_gmp(
      state,
      [&] {
        ZOwner q, r;
        qx::zdiv(o.a, o.b, q.out(), r.out());
        benchmark::DoNotOptimize(q->digits);
      },
      [&] { mpz_tdiv_qr(o.r1, o.r2, o.ma, o.mb); });
}

// A 2n-digit dividend by an n-digit divisor.
void BM_zdiv(benchmark::State& state) {
  const int n = digits_for_decimal(state.range(0));
  Operands o(2 * n, n, 3);
  run_zdiv(state, o);
}

// A dividend of range(1) / 100 times as many BigInt digits as the divisor's
// range(0) (not decimal digits): 200 for the 2n / n blocks of the long
// division, 243 for the splits of the decimal printer (the part above 2^h
// of a value below 10^(2h), by 5^h).
void BM_zdiv_shape(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  Operands o(static_cast<int>(state.range(1) * n / 100), n, 7);
  run_zdiv(state, o);
}

// A value of n BigInt digits (not decimal ones) by a one-digit divisor,
// beside mpz_tdiv_qr_ui: the sweep beside div_digit_reciprocal_digits.
void BM_zdiv_digit(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Operands o(n, 1, 7);
  const unsigned long d = o.b->digits[0] | 1;
  ZOwner divisor;
  qx::wtoz(d, divisor.out());
  run_against_gmp(
      state,
      [&] {
        ZOwner q, r;
        qx::zdiv(o.a, divisor, q.out(), r.out());
        benchmark::DoNotOptimize(q->digits);
      },
      [&] { mpz_tdiv_qr_ui(o.r1, o.r2, o.ma, d); });
}

// The remainder alone of a value of n BigInt digits by a one-digit
// divisor, beside mpz_fdiv_ui: the sweep beside div_digit_fold_digits.
void BM_zmod_digit(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Operands o(n, 1, 8);
  const unsigned long d = o.b->digits[0] | 1;
  run_against_gmp(
      state, [&] { benchmark::DoNotOptimize(qx::zmod_digit(o.a, static_cast<Digit>(d))); },
      [&] { benchmark::DoNotOptimize(mpz_fdiv_ui(o.ma, d)); });
}

// A multiple of a one-digit divisor, of n BigInt digits, divided exactly,
// beside mpz_divexact_ui: the sweep beside div_exact_digit_digits (an
// even divisor, as most gcds of the harmonic sums are).
void BM_zdivexact_digit(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Operands o(n - 1, 1, 9);
  const Digit d = (o.b->digits[0] | 1) << 3;
  ZOwner u;
  qx::zmul_digit(o.a, d, u.out());
  mpz_t mu;
  mpz_init(mu);
  to_mpz(u, mu);
  run_against_gmp(
      state,
      [&] {
        ZOwner q;
        qx::zdivexact_digit(u, d, q.out());
        benchmark::DoNotOptimize(q->digits);
      },
      [&] { mpz_divexact_ui(o.r1, mu, d); });
  mpz_clear(mu);
}

// Two n-digit values with a common factor of n/2 digits.
void BM_zgcd(benchmark::State& state) {
  const int n = digits_for_decimal(state.range(0));
  const int h = n / 2 > 0 ? n / 2 : 1;
  Operands f(n - h > 0 ? n - h : 1, n - h > 0 ? n - h : 1, 4);
  Operands c(h, 1, 5);
  ZOwner a, b;
  qx::zmul(f.a, c.a, a.out());
  qx::zmul(f.b, c.a, b.out());
  mpz_t ma, mb, g;
  mpz_inits(ma, mb, g, nullptr);
  to_mpz(a, ma);
  to_mpz(b, mb);
  run_against_gmp(
      state,
      [&] {
        ZOwner r;
        qx::zgcd(a, b, r.out());
        benchmark::DoNotOptimize(r->digits);
      },
      [&] { mpz_gcd(g, ma, mb); });
  mpz_clears(ma, mb, g, nullptr);
}

// Two random n-digit values (almost always coprime): the reduction runs to
// the end, where BM_zgcd's stops halfway at the common factor.
void BM_zgcd_random(benchmark::State& state) {
  const int n = digits_for_decimal(state.range(0));
  Operands o(n, n, 8);
  mpz_t g;
  mpz_init(g);
  run_against_gmp(
      state,
      [&] {
        ZOwner r;
        qx::zgcd(o.a, o.b, r.out());
        benchmark::DoNotOptimize(r->digits);
      },
      [&] { mpz_gcd(g, o.ma, o.mb); });
  mpz_clear(g);
}

// The transform product alone at lengths where zmul may take Toom-3: the
// sweep beside ntt_mul_digits and ntt_square_digits reads these against
// BM_zmul and BM_zsquare at the same sizes.
void BM_transform_product(benchmark::State& state, bool square) {
  const int n = digits_for_decimal(state.range(0));
  Operands o(n, n, 6);
  const BigInt b = square ? o.a.get() : o.b.get();
  std::vector<Digit> out(2 * static_cast<size_t>(n) + 1);
  run_against_gmp(
      state, [&] { benchmark::DoNotOptimize(qx::digits_mul_ntt(o.a->digits, n, b.digits, n, out.data())); },
      [&] { mpz_mul(o.r1, o.ma, square ? o.ma : o.mb); });
}
void BM_transform_mul(benchmark::State& state) { BM_transform_product(state, false); }
void BM_transform_square(benchmark::State& state) { BM_transform_product(state, true); }

// The machine is shared, so each figure is the best of three runs.
double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void sizes(benchmark::internal::Benchmark* b, std::initializer_list<int> digits) {
  for (int n : digits) b->Arg(n);
  b->Unit(benchmark::kMicrosecond)->Repetitions(3)->ComputeStatistics("min", best)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_zmul)->Apply([](auto* b) { sizes(b, {10, 100, 1000, 3000, 10000, 30000, 60000, 100000, 300000, 1000000}); });
BENCHMARK(BM_zsquare)->Apply([](auto* b) { sizes(b, {10, 100, 1000, 3000, 10000, 30000, 60000, 100000, 300000, 1000000}); });
BENCHMARK(BM_zdiv)->Apply([](auto* b) { sizes(b, {10, 100, 1000, 10000, 100000}); });
BENCHMARK(BM_zdiv_shape)->Apply([](auto* b) {
  for (int n : {150, 300, 600, 1200, 2400, 4800}) b->Args({n, 200});
  for (int n : {75, 150, 300, 600}) b->Args({n, 243});
  b->Unit(benchmark::kMicrosecond)->Repetitions(3)->ComputeStatistics("min", best)->ReportAggregatesOnly(true);
});
BENCHMARK(BM_zdiv_digit)->Apply([](auto* b) { sizes(b, {2, 3, 4, 5, 6, 8, 12, 16, 24, 32, 50, 100, 1000}); });
BENCHMARK(BM_zdivexact_digit)->Apply([](auto* b) { sizes(b, {4, 6, 8, 10, 12, 16, 24, 50, 100, 1000}); });
BENCHMARK(BM_zmod_digit)->Apply([](auto* b) { sizes(b, {2, 4, 6, 8, 10, 12, 16, 24, 100, 1000}); });
BENCHMARK(BM_zgcd)->Apply([](auto* b) { sizes(b, {10, 100, 1000, 10000, 100000}); });
BENCHMARK(BM_zgcd_random)->Apply([](auto* b) { sizes(b, {1000, 10000, 50000, 100000}); });
BENCHMARK(BM_transform_mul)->Apply([](auto* b) { sizes(b, {10000, 20000, 30000, 40000, 50000, 60000, 70000}); });
BENCHMARK(BM_transform_square)->Apply([](auto* b) { sizes(b, {10000, 20000, 30000, 40000, 50000, 60000, 70000}); });
// A quadratic gcd of 10^6 digits takes tens of seconds: one run only.
BENCHMARK(BM_zgcd)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
