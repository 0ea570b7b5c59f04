// Products of long operands by number-theoretic transforms: the digits are
// the coefficients of two polynomials, whose cyclic convolution is computed
// modulo three primes p = c 2^k + 1 below 2^31 (each with roots of unity of
// every order 2^j and 3 2^j up to 2^k), at the length 2^j or 3 2^j that
// wastes the least padding, and the three residues of every
// coefficient are joined by the Chinese remainder theorem (Garner's form)
// into the exact coefficient, below min(na, nb) 2^64 < p1 p2 p3. Arithmetic
// modulo p is Montgomery's with R = 2^32 (Brent and Zimmermann, Modern
// Computer Arithmetic 2.4 and 2.9).
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12 takes the undefined pass-through operand inside its own AVX-512
// intrinsics for an uninitialized value (GCC bug 105593, mended in 13):
// "maybe" when optimizing, certain without.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#endif

#include "base/escape.h"
#include "base/wide.h"
#include "integer/integer.h"
#include "integer/kernel.h"
#include "integer/ntt.h"

// The butterfly loops gain a sixth from the vectorizer (measured on the
// 10^6-digit product of the layer benchmark).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

namespace qx {
namespace {

using Wide = UWide128;

constexpr std::uint64_t pow_mod(std::uint64_t b, std::uint64_t e, std::uint64_t p) {
  std::uint64_t r = 1;
  for (b %= p; e != 0; e >>= 1, b = b * b % p)
    if (e & 1) r = r * b % p;
  return r;
}

// A prime p = c 2^k + 1 with the odd prime factors of c, and its roots of
// unity of the orders 2^j and 3 2^j (j up to k) and their inverses, from
// the smallest generator of its multiplicative group: all found at compile
// time (as powers made for each transform, with 64-bit remainders, they
// were a sixth of a 10^4-digit product's time).
struct PrimeSpec {
  std::uint32_t p;
  int k;
  std::uint32_t factors[3];              // the prime factors of p - 1 (0: none)
  std::uint32_t roots[2][2][32] = {};  // [inverse][order 3 2^j][j]
};

constexpr std::uint32_t generator(const PrimeSpec& s) {
  for (std::uint32_t g = 2;; ++g) {
    bool ok = true;
    for (std::uint32_t q : s.factors)
      if (q != 0 && pow_mod(g, (s.p - 1) / q, s.p) == 1) ok = false;
    if (ok) return g;
  }
}

// True when the listed factors are all the prime factors of p - 1 and p - 1
// is divisible by 2^k.
constexpr bool factors_complete(const PrimeSpec& s) {
  std::uint32_t m = s.p - 1;
  if (m % (std::uint32_t{1} << s.k) != 0) return false;
  for (std::uint32_t q : s.factors)
    if (q != 0)
      while (m % q == 0) m /= q;
  return m == 1;
}

constexpr PrimeSpec with_roots(PrimeSpec s) {
  const std::uint64_t g = generator(s);
  for (int j = 0; j <= s.k; ++j) {
    const std::uint64_t w = pow_mod(g, (s.p - 1) >> j, s.p);
    const std::uint64_t w3 = pow_mod(g, ((s.p - 1) >> j) / 3, s.p);
    s.roots[0][0][j] = static_cast<std::uint32_t>(w);
    s.roots[1][0][j] = static_cast<std::uint32_t>(pow_mod(w, s.p - 2, s.p));
    s.roots[0][1][j] = static_cast<std::uint32_t>(w3);
    s.roots[1][1][j] = static_cast<std::uint32_t>(pow_mod(w3, s.p - 2, s.p));
  }
  return s;
}

constexpr PrimeSpec kPrimes[3] = {
    with_roots({2013265921u, 27, {2, 3, 5}}),  // 15 * 2^27 + 1
    with_roots({1811939329u, 26, {2, 3, 0}}),  // 27 * 2^26 + 1
    with_roots({2113929217u, 25, {2, 3, 7}}),  // 63 * 2^25 + 1
};

// A root of unity of order n (2^j or 3 2^j, j up to the prime's k) modulo
// s.p, or its inverse.
constexpr std::uint32_t root_of_unity(const PrimeSpec& s, std::uint32_t n, bool inverse) {
  return s.roots[inverse][n % 3 == 0][std::countr_zero(n)];
}
static_assert(factors_complete(kPrimes[0]) && factors_complete(kPrimes[1]) && factors_complete(kPrimes[2]));
static_assert((kPrimes[0].p - 1) % 3 == 0 && (kPrimes[1].p - 1) % 3 == 0 && (kPrimes[2].p - 1) % 3 == 0,
              "three-point steps need roots of order 3");
static_assert(kDigitBits == 32, "the transform takes whole 32-bit digits as coefficients");
static_assert(3 * std::uint64_t{kPrimes[0].p} > kDigitMask && 3 * std::uint64_t{kPrimes[1].p} > kDigitMask &&
                  3 * std::uint64_t{kPrimes[2].p} > kDigitMask,
              "a digit is reduced by two subtractions");

// Arithmetic modulo one prime, Montgomery form with R = 2^32.
struct Field {
  std::uint32_t p;
  std::uint32_t neg_inv;  // -p^-1 mod 2^32
  std::uint32_t r2;       // R^2 mod p

  explicit constexpr Field(std::uint32_t prime) : p(prime), neg_inv(0), r2(0) {
    std::uint32_t inv = p;  // Newton's iteration for p^-1 mod 2^32
    for (int i = 0; i < 5; ++i) inv *= 2 - p * inv;
    neg_inv = 0u - inv;
    const std::uint64_t r = (std::uint64_t{1} << 32) % p;
    r2 = static_cast<std::uint32_t>(r * r % p);
  }
  // a b R^-1 mod p, for a b < p 2^32.
  constexpr std::uint32_t mul(std::uint32_t a, std::uint32_t b) const {
    const std::uint64_t t = std::uint64_t{a} * b;
    const std::uint32_t m = static_cast<std::uint32_t>(t) * neg_inv;
    const auto u = static_cast<std::uint32_t>((t + std::uint64_t{m} * p) >> 32);
    return u >= p ? u - p : u;
  }
  constexpr std::uint32_t to_form(std::uint32_t a) const { return mul(a % p, r2); }
  std::uint32_t add(std::uint32_t a, std::uint32_t b) const {
    const std::uint32_t s = a + b;
    return s >= p ? s - p : s;
  }
  std::uint32_t sub(std::uint32_t a, std::uint32_t b) const { return a >= b ? a - b : a + p - b; }
};

// The smallest transform length, 2^k or 3 2^k, of at least count entries.
std::uint32_t transform_length(std::uint32_t count) {
  std::uint32_t n = 1;
  while (n < count) n *= 2;
  if (n >= 4 && n / 4 * 3 >= count) return n / 4 * 3;
  return n;
}

// The next transform length below n (n at least 2).
std::uint32_t shorter_length(std::uint32_t n) { return n % 3 == 0 ? n / 3 * 2 : n / 4 * 3 + (n < 4); }

using Residues = QxArray<std::uint32_t>;

// c[k] = the coefficient of index from + k of the product of the
// polynomials a and b (digits as coefficients), for k < count: each is
// below min(na, nb) 2^64.
void coefficients_from(const Digit* a, int na, const Digit* b, int nb, std::uint32_t from, std::uint32_t count,
                       Wide* c) {
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::int64_t j = std::int64_t{from} + k;
    const std::int64_t first = std::max<std::int64_t>(0, j - (nb - 1));
    const std::int64_t last = std::min<std::int64_t>(na - 1, j);
    Wide sum = 0;
    for (std::int64_t i = first; i <= last; ++i) sum += std::uint64_t{a[i]} * b[j - i];
    c[k] = sum;
    work_poll(static_cast<std::uint64_t>(last - first + 1));
  }
}

// The transforms are compiled three times where the processor can be asked
// at run time (x86-64, GCC or clang): for AVX-512 and for AVX2, whose
// vector forms of the passes (ntt_lanes_avx512.inc, ntt_lanes_avx2.inc)
// take sixteen and eight residues per Montgomery product, and for the
// baseline, whose loops the compiler vectorizes as it can. Transform
// product alone, ratio to GMP, AVX2 against AVX-512 (on a processor with
// whole 512-bit units): 10^4 decimal digits 1.21 against 0.87, 10^5 0.97
// against 0.51, 10^6 0.79 against 0.59; squares 1.23 against 0.89, 0.74
// against 0.52, 0.90 against 0.70. The baseline is 3 to 4 times slower
// than AVX2 (10^5 digits 3.25 times GMP). (When the vector builds left the
// lanes to the compiler, AVX-512 gained nothing: its shuffles between
// 32- and 64-bit lanes were the cost.)
// The choice is a plain test, not the loader's ifunc: GCC took calls
// through an ifunc as unable to throw, and a stop raised inside the
// transform ended the process instead of unwinding.
namespace ntt_base {
#include "integer/ntt_transform.inc"
}  // namespace ntt_base

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QX_NTT_AVX2 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace ntt_avx2 {
#define QX_NTT_VECTOR_KERNELS "integer/ntt_lanes_avx2.inc"
#include "integer/ntt_transform.inc"
#undef QX_NTT_VECTOR_KERNELS
}  // namespace ntt_avx2
#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif
namespace ntt_avx512 {
#define QX_NTT_VECTOR_KERNELS "integer/ntt_lanes_avx512.inc"
#include "integer/ntt_transform.inc"
#undef QX_NTT_VECTOR_KERNELS
}  // namespace ntt_avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
std::atomic<bool> avx2_allowed{true};
std::atomic<bool> avx512_allowed{true};
// The build the processor runs: AVX-512 where it has it, else AVX2, else
// the baseline (each step down also where the tests turn it off): 2, 1, 0.
int build() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  static const bool avx512 = __builtin_cpu_supports("avx512f");
  if (!avx2 || !avx2_allowed.load(std::memory_order_relaxed)) return 0;
  return avx512 && avx512_allowed.load(std::memory_order_relaxed) ? 2 : 1;
}
#else
namespace ntt_avx2 = ntt_base;
namespace ntt_avx512 = ntt_base;
int build() { return 0; }
#endif

// One of the three builds' forms of a function.
template <class F>
F in_build(F base, F avx2, F avx512) {
  const int b = build();
  return b == 2 ? avx512 : b == 1 ? avx2 : base;
}

// The root tables of make_twiddles, forward and inverse, for each prime,
// built for the process as far as its transforms need them (a twelfth of
// the work of a product of 10^4 decimal digits went into building them
// afresh for each of its transforms). The entries of a table do not depend
// on its length, so a longer one is the shorter one with more levels: the
// first tier of ntt_root_tiers (2^10 entries, 24 KB in all) is a table of
// its own, and the next tiers fill one table of ntt_cached_roots entries a
// level at a time, each on the first transform whose power-of-two part
// needs it. A process whose products stay short keeps 24 KB; one whose
// longest transforms have 2^11 points touches 48 KB more, where building
// the whole table touched 192 KB (about a tenth of the first evaluation of
// 3^100000, measured in page faults). Both builds make the same entries,
// Montgomery products being fully reduced.
const std::uint32_t* cached_roots(int which, bool inverse, int tier) {
  constexpr int tiers = std::size(ntt_root_tiers);
  static std::once_flag once[3][2][tiers];
  static std::uint32_t* first[3][2];  // the first tier
  static std::uint32_t* table[3][2];  // the others, ntt_cached_roots entries
  const auto fill = [which, inverse](std::uint32_t from, std::uint32_t to, std::uint32_t* t) {
    in_build(ntt_base::make_twiddle_levels, ntt_avx2::make_twiddle_levels, ntt_avx512::make_twiddle_levels)(
        Field(kPrimes[which].p), kPrimes[which], from, to, inverse, t);
  };
  std::call_once(once[which][inverse][tier], [&] {
    const auto entries = [](std::uint32_t n) { return qx_array_bytes(n, sizeof(std::uint32_t)); };
    if (tier == 0) {
      auto* t = static_cast<std::uint32_t*>(qx_alloc(entries(ntt_root_tiers[0])));
      fill(1, ntt_root_tiers[0], t);
      first[which][inverse] = t;
      return;
    }
    const std::uint32_t* below = cached_roots(which, inverse, tier - 1);
    if (tier == 1) {
      auto* t = static_cast<std::uint32_t*>(qx_alloc(entries(ntt_cached_roots)));
      std::memcpy(t, below, entries(ntt_root_tiers[0]));
      table[which][inverse] = t;
    }
    fill(ntt_root_tiers[tier - 1], ntt_root_tiers[tier], table[which][inverse]);
  });
  return tier == 0 ? first[which][inverse] : table[which][inverse];
}

void convolve(int which, const Digit* a, int na, const Digit* b, int nb, std::uint32_t n, std::uint32_t* c,
              std::uint32_t* other, std::uint32_t* tw) {
  const std::uint32_t power_of_two = n % 3 == 0 ? n / 3 : n;
  const std::uint32_t* cached[2] = {nullptr, nullptr};
  for (int tier = 0; tier < static_cast<int>(std::size(ntt_root_tiers)); ++tier)
    if (power_of_two <= ntt_root_tiers[tier]) {
      cached[0] = cached_roots(which, false, tier);
      cached[1] = cached_roots(which, true, tier);
      break;
    }
  in_build(ntt_base::convolve, ntt_avx2::convolve, ntt_avx512::convolve)(which, a, na, b, nb, n, c, other, tw, cached);
}

}  // namespace

int ntt_vector_lanes() { return build() * 8; }

int ntt_mul_threshold() { return in_build(ntt_mul_digits, ntt_mul_digits_avx2, ntt_mul_digits_avx512); }

int ntt_square_threshold() { return in_build(ntt_square_digits, ntt_square_digits_avx2, ntt_square_digits_avx512); }

#ifdef QX_NTT_AVX2
void ntt_allow_avx2(bool allowed) noexcept { avx2_allowed.store(allowed, std::memory_order_relaxed); }
void ntt_allow_avx512(bool allowed) noexcept { avx512_allowed.store(allowed, std::memory_order_relaxed); }
#else
void ntt_allow_avx2(bool) noexcept {}
void ntt_allow_avx512(bool) noexcept {}
#endif

bool ntt_fits(int na, int nb) { return std::int64_t{na} + nb <= ntt_max_points; }

int digits_mul_ntt(const Digit* a, int na, const Digit* b, int nb, Digit* out) {
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  const int total = na + nb;
  // The product's total - 1 coefficients, cyclically at the length n: the
  // `wrapped` ones above n fall onto the lowest, and are found directly
  // (from the top digits alone) and taken off again.
  const auto coefficients = static_cast<std::uint32_t>(total - 1);
  std::uint32_t n = transform_length(coefficients);
  std::uint32_t wrapped = 0;
  if (n >= 2) {
    const std::uint32_t shorter = shorter_length(n);
    const std::uint32_t over = coefficients - shorter;
    if (over <= ntt_most_wrapped(shorter) && over < static_cast<std::uint32_t>(nb)) {
      n = shorter;
      wrapped = over;
    }
  }
  // A square transforms one operand: no buffer for the other.
  const bool square = a == b && na == nb;
  Residues r0(n), r1(n), r2(n), other(square ? 1 : n), tw(n);
  QxArray<Wide> top(wrapped + 1);
  convolve(0, a, na, b, nb, n, r0.get(), other.get(), tw.get());
  convolve(1, a, na, b, nb, n, r1.get(), other.get(), tw.get());
  convolve(2, a, na, b, nb, n, r2.get(), other.get(), tw.get());
  coefficients_from(a, na, b, nb, n, wrapped, top.get());
  std::uint32_t* const residues[3] = {r0.get(), r1.get(), r2.get()};
  for (int which = 0; which < 3; ++which) {
    const Field f(kPrimes[which].p);
    for (std::uint32_t k = 0; k < wrapped; ++k)
      residues[which][k] = f.sub(residues[which][k], static_cast<std::uint32_t>(top.get()[k] % f.p));
  }

  const int joined = static_cast<int>(std::min(n, coefficients));
  in_build(ntt_base::garner_digits, ntt_avx2::garner_digits, ntt_avx512::garner_digits)(r0.get(), r1.get(), r2.get(),
                                                                                       joined);
  const std::uint64_t p0 = kPrimes[0].p;
  const Wide p0p1 = Wide{p0} * kPrimes[1].p;
  Wide carry = 0;
  for (int i = 0; i < total; ++i) {
    if (i < joined)
      carry += Wide{r0.get()[i]} + Wide{p0} * r1.get()[i] + p0p1 * r2.get()[i];
    else if (i < joined + static_cast<int>(wrapped))
      carry += top.get()[i - joined];
    out[i] = static_cast<Digit>(carry);
    carry >>= kDigitBits;
  }
  return static_cast<int>(kn_strip(out, total));
}

}  // namespace qx
