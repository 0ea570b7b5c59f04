// Modular powers: zpowermod beside GMP's mpz_powm, and the REDC path beside
// the window path over the modulus sizes where the choice between them is
// made.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdint>

#include "integer/integer.h"

namespace {

using qx::BigInt;
using qx::Digit;
using qx::ZOwner;

BigInt to_big(mpz_srcptr m) {
  size_t count = (mpz_sizeinbase(m, 2) + qx::kDigitBits - 1) / qx::kDigitBits;
  BigInt z{qx::zalloc(static_cast<std::int64_t>(count)), 1, 0};
  z.digits[0] = 0;
  size_t written = 0;
  mpz_export(z.digits, &written, -1, sizeof(Digit), 0, 0, m);
  z.len = written == 0 ? 1 : static_cast<std::int32_t>(written);
  return z;
}

// A random odd number of exactly bits bits, from GMP's generator.
void random_odd(gmp_randstate_t rng, unsigned long bits, mpz_ptr out) {
  mpz_urandomb(out, rng, bits);
  mpz_setbit(out, bits - 1);
  mpz_setbit(out, 0);
}

// A generator with a fixed seed.
struct Rng {
  gmp_randstate_t state;
  explicit Rng(unsigned long seed) {
    gmp_randinit_default(state);
    gmp_randseed_ui(state, seed);
  }
  ~Rng() { gmp_randclear(state); }
};

// 3^(m-1) mod m, the Fermat test of m.
struct FermatCase {
  mpz_t m, e, b;
  explicit FermatCase(bool mersenne) {
    mpz_inits(m, e, b, nullptr);
    if (mersenne) {
      mpz_setbit(m, 4423);
      mpz_sub_ui(m, m, 1);  // 2^4423 - 1, a Mersenne prime: folding reduction
    } else {
      Rng rng(2000);
      random_odd(rng.state, 2000, m);
    }
    mpz_sub_ui(e, m, 1);
    mpz_set_ui(b, 3);
  }
  ~FermatCase() { mpz_clears(m, e, b, nullptr); }
};

void quorix_fermat(benchmark::State& state) {
  FermatCase c(state.range(0) != 0);
  ZOwner b(to_big(c.b)), e(to_big(c.e)), m(to_big(c.m));
  for (auto _ : state) {
    ZOwner r;
    qx::zpowermod(b, e, m, r.out());
    benchmark::DoNotOptimize(r->digits);
  }
}

void gmp_fermat(benchmark::State& state) {
  FermatCase c(state.range(0) != 0);
  mpz_t r;
  mpz_init(r);
  for (auto _ : state) {
    mpz_powm(r, c.b, c.e, c.m);
    benchmark::DoNotOptimize(r->_mp_d);
  }
  mpz_clear(r);
}

// Arg 1: the Mersenne prime 2^4423 - 1; arg 0: a random 2000-bit odd modulus.
BENCHMARK(quorix_fermat)->ArgName("mersenne4423")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(gmp_fermat)->ArgName("mersenne4423")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// b^e mod m for an odd modulus of range(0) digits and an exponent of 256
// bits, on either path.
enum class Path { kRedc, kLimbs, kWindow };

template <Path kPath>
void path(benchmark::State& state) {
  Rng rng(static_cast<unsigned long>(state.range(0)));
  mpz_t m, e, b;
  mpz_inits(m, e, b, nullptr);
  random_odd(rng.state, static_cast<unsigned long>(state.range(0)) * qx::kDigitBits, m);
  random_odd(rng.state, 256, e);
  random_odd(rng.state, static_cast<unsigned long>(state.range(0)) * qx::kDigitBits - 3, b);
  ZOwner zb(to_big(b)), ze(to_big(e)), zm(to_big(m));
  mpz_clears(m, e, b, nullptr);
  for (auto _ : state) {
    ZOwner r;
    if (kPath != Path::kWindow) {  // the REDC path forced, also below the size where zpowermod takes it
      qx::RedcOwner redc(qx::zredcalloc(zm));
      ZOwner x;
      qx::zredcencode(redc.get(), zb, x.out());
      ZOwner p;
      if (kPath == Path::kLimbs)
        qx::zredc_limb_power(redc.get(), x, ze, p.out());
      else
        qx::zredcpower(redc.get(), x, ze, p.out());
      qx::zredcdecode(redc.get(), p, r.out());
    } else {
      qx::zpowermod_window(zb, ze, zm, r.out());
    }
    benchmark::DoNotOptimize(r->digits);
  }
}

void redc_path(benchmark::State& state) { path<Path::kRedc>(state); }
void limb_path(benchmark::State& state) { path<Path::kLimbs>(state); }
void window_path(benchmark::State& state) { path<Path::kWindow>(state); }

void modulus_digits(benchmark::internal::Benchmark* b) {
  for (int digits : {4, 8, 12, 16, 20, 25, 30, 40, 50, 63, 80, 100, 150, 200, 300, 400, 600, 800, 1000, 1300}) b->Arg(digits);
  b->ArgName("digits")->Unit(benchmark::kMicrosecond);
}

BENCHMARK(redc_path)->Apply(modulus_digits);
BENCHMARK(limb_path)->Apply(modulus_digits);
BENCHMARK(window_path)->Apply(modulus_digits);

}  // namespace
