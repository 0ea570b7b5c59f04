// Decimal printing of large integers (divide and conquer through the shared
// powers of five) beside GMP's mpz_get_str on the same values, and reading
// decimal texts (zread_digits) beside mpz_set_str. Each Quorix run also
// reports x_gmp: its time per print (or read) over GMP's, measured in the
// same process on the same value.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>

#include "integer/integer.h"
#include "rational/rational.h"

namespace {

using qx::BigInt;
using qx::ZOwner;

// 3^200000 by left-to-right binary powering with zsquare and zmul.
const BigInt& three_power() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid and later calls cost nothing.
  static ZOwner result = [] {
    ZOwner acc;
    qx::itoz(3, acc.out());
    const unsigned e = 200000;
    // The loop below looks for the highest set bit of e and has no lower stop, so e must not be 0.
    // For 200000 it stops at bit 17, and acc = 3 already accounts for that bit.
    int top = 31;
    while (!((e >> top) & 1)) --top;
    ZOwner three;
    qx::itoz(3, three.out());
    // Each lower bit doubles the exponent and a set bit adds one: 1, 3, 6, 12, 24, 48, 97 and so
    // on up to 200000. Results go into a fresh owner and are swapped in, so no call writes over
    // its own operand.
    for (int b = top - 1; b >= 0; --b) {
      ZOwner sq;
      qx::zsquare(acc, sq.out());
      acc.swap(sq);
      if ((e >> b) & 1) {
        ZOwner prod;
        qx::zmul(acc, three, prod.out());
        acc.swap(prod);
      }
    }
    return acc;
  }();
  return result.get();
}

// Initialises m itself: pass an mpz_t that is not yet initialised, and clear it afterwards.
void to_mpz(mpz_t m, const BigInt& z) {
  mpz_init(m);
  mpz_import(m, static_cast<size_t>(z.len), -1, sizeof(qx::Digit), 0, 0, z.digits);
  // mpz_import yields a non-negative value, so the sign is applied separately.
  if (z.sign) mpz_neg(m, m);
}

// A random value of the given number of decimal digits (fixed seed).
const BigInt& random_value(int digits) {
  // One value per size. Map nodes do not move when others are inserted, so references handed out
  // earlier stay valid.
  static std::map<int, ZOwner> made;
  auto it = made.find(digits);
  if (it != made.end()) return it->second.get();
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, static_cast<unsigned long>(digits));
  mpz_t m, low;
  mpz_inits(m, low, nullptr);
  // With low = 10^(digits-1), a draw below 9 * low plus low covers exactly the numbers of that
  // length: for 3 digits, 0..899 plus 100 gives 100..999. The value is therefore never zero.
  mpz_ui_pow_ui(low, 10, static_cast<unsigned long>(digits - 1));
  mpz_mul_ui(m, low, 9);
  mpz_urandomm(m, state, m);
  mpz_add(m, m, low);  // exactly `digits` digits
  // Bits rounded up to whole BigInt digits, which is the room mpz_export needs. The length of 1
  // set below is a placeholder until the exported count is known.
  const size_t n = (mpz_sizeinbase(m, 2) + qx::kDigitBits - 1) / qx::kDigitBits;
  BigInt z{qx::zalloc(static_cast<std::int64_t>(n)), 1, 0};
  size_t count = 0;
  mpz_export(z.digits, &count, -1, sizeof(qx::Digit), 0, 0, m);
  z.len = static_cast<std::int32_t>(count);
  mpz_clears(m, low, nullptr);
  gmp_randclear(state);
  return made.emplace(digits, ZOwner(z)).first->second.get();
}

// Each call pairs out_divert with out_getdiverted around the print, so a timed round includes
// collecting the text as well as converting it.
void quorix_print(const BigInt& z) {
  qx::out_divert();
  qx::zprintval(z, 0, 0);
  qx::OutText text(qx::out_getdiverted());
  benchmark::DoNotOptimize(text.get());
}

// Conversion to mpz_t stays outside the timed span, while freeing each string is inside it. rounds
// must be positive, as it divides the total.
double gmp_seconds_per_print(const BigInt& z, int rounds) {
  mpz_t m;
  to_mpz(m, z);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    char* s = mpz_get_str(nullptr, 10, m);
    benchmark::DoNotOptimize(s);
    // mpz_get_str allocated the string with GMP's current allocator, so it has to go back through
    // the matching free function, which also wants the block size: the text plus its terminator.
    void (*release)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(s, std::strlen(s) + 1);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  mpz_clear(m);
  return took.count() / rounds;
}

void run_quorix(benchmark::State& state, const BigInt& z) {
  quorix_print(z);  // the powers of ten are computed once per process
  const auto start = std::chrono::steady_clock::now();
  // Counted by hand to turn the wall-clock total into a time per print; x_gmp = 2 means twice
  // GMP's time.
  std::int64_t prints = 0;
  for (auto _ : state) {
    quorix_print(z);
    ++prints;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const double ours = took.count() / static_cast<double>(prints);
  state.counters["x_gmp"] = ours / gmp_seconds_per_print(z, 20);
}

void run_gmp(benchmark::State& state, const BigInt& z) {
  mpz_t m;
  to_mpz(m, z);
  void (*release)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &release);
  for (auto _ : state) {
    char* s = mpz_get_str(nullptr, 10, m);
    benchmark::DoNotOptimize(s);
    release(s, std::strlen(s) + 1);
  }
  mpz_clear(m);
}

// The decimal text of random_value(digits).
const std::string& random_text(int digits) {
  // Cached like the values, so both read benchmarks parse the same string and making it falls
  // outside their loops.
  static std::map<int, std::string> made;
  auto it = made.find(digits);
  if (it != made.end()) return it->second;
  mpz_t m;
  to_mpz(m, random_value(digits));
  char* s = mpz_get_str(nullptr, 10, m);
  std::string text(s);
  void (*release)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &release);
  release(s, text.size() + 1);
  mpz_clear(m);
  return made.emplace(digits, std::move(text)).first->second;
}

double gmp_seconds_per_read(const std::string& text, int rounds) {
  mpz_t m;
  mpz_init(m);
  const auto start = std::chrono::steady_clock::now();
  // m is reused, so later rounds can write into the space the first one allocated.
  for (int i = 0; i < rounds; ++i) mpz_set_str(m, text.c_str(), 10);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  mpz_clear(m);
  return took.count() / rounds;
}

void BM_QuorixRead(benchmark::State& state) {
  const std::string& text = random_text(static_cast<int>(state.range(0)));
  ZOwner warm;
  qx::zread_digits(text.c_str(), 0, false, warm.out());  // the powers are made once per process
  const auto start = std::chrono::steady_clock::now();
  std::int64_t reads = 0;
  for (auto _ : state) {
    ZOwner z;
    qx::zread_digits(text.c_str(), 0, false, z.out());
    benchmark::DoNotOptimize(z.get().digits);
    ++reads;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  // Evaluated left to right: total over reads, then over GMP's time. 6 ms for 3 reads against 1 ms
  // gives 2.
  state.counters["x_gmp"] = took.count() / static_cast<double>(reads) / gmp_seconds_per_read(text, 5);
}
void BM_GmpRead(benchmark::State& state) {
  const std::string& text = random_text(static_cast<int>(state.range(0)));
  mpz_t m;
  mpz_init(m);
  for (auto _ : state) mpz_set_str(m, text.c_str(), 10);
  mpz_clear(m);
}

// The power is computed while the argument is evaluated, before any timing starts.
void BM_QuorixPrintThreePower(benchmark::State& state) { run_quorix(state, three_power()); }
void BM_GmpPrintThreePower(benchmark::State& state) { run_gmp(state, three_power()); }
void BM_QuorixPrintRandom(benchmark::State& state) {
  run_quorix(state, random_value(static_cast<int>(state.range(0))));
}
void BM_GmpPrintRandom(benchmark::State& state) {
  run_gmp(state, random_value(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_QuorixPrintThreePower)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GmpPrintThreePower)->Unit(benchmark::kMillisecond);
// 1000 to 10^6 digits; 400000 digits split a level by the kept reciprocal
// of a power of five (from the second print on).
BENCHMARK(BM_QuorixPrintRandom)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(400000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GmpPrintRandom)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(400000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuorixRead)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GmpRead)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
