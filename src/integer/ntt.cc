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
#include <cstdint>
#include <vector>

#include "base/escape.h"
#include "base/wide.h"
#include "integer/integer.h"
#include "integer/kernel.h"

// The butterfly loops gain a sixth from the vectorizer (measured on the
// 10^6-digit product of the layer benchmark).
#pragma GCC optimize("O3")

namespace qx {
namespace {

using Wide = UWide128;

constexpr std::uint64_t pow_mod(std::uint64_t b, std::uint64_t e, std::uint64_t p) {
  std::uint64_t r = 1;
  for (b %= p; e != 0; e >>= 1, b = b * b % p)
    if (e & 1) r = r * b % p;
  return r;
}

// A prime p = c 2^k + 1 with the odd prime factors of c, and a generator
// of its multiplicative group (the smallest, found at compile time).
struct PrimeSpec {
  std::uint32_t p;
  int k;
  std::uint32_t factors[3];  // the prime factors of p - 1 (0: none)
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

constexpr PrimeSpec kPrimes[3] = {
    {2013265921u, 27, {2, 3, 5}},  // 15 * 2^27 + 1
    {1811939329u, 26, {2, 3, 0}},  // 27 * 2^26 + 1
    {2113929217u, 25, {2, 3, 7}},  // 63 * 2^25 + 1
};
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
  std::uint32_t mul(std::uint32_t a, std::uint32_t b) const {
    const std::uint64_t t = std::uint64_t{a} * b;
    const std::uint32_t m = static_cast<std::uint32_t>(t) * neg_inv;
    const auto u = static_cast<std::uint32_t>((t + std::uint64_t{m} * p) >> 32);
    return u >= p ? u - p : u;
  }
  std::uint32_t to_form(std::uint32_t a) const { return mul(a % p, r2); }
  std::uint32_t add(std::uint32_t a, std::uint32_t b) const {
    const std::uint32_t s = a + b;
    return s >= p ? s - p : s;
  }
  std::uint32_t sub(std::uint32_t a, std::uint32_t b) const { return a >= b ? a - b : a + p - b; }
};

// twiddle[len + j] = w^j in Montgomery form, w a root of unity of order
// 2 len, for every power of two len below n (inverse roots when inverse).
// The top level runs four chains of products by w^4; each level below takes
// every other root of the level above (the square of a root of order 4 len
// has order 2 len).
void make_twiddles(const Field& f, const PrimeSpec& s, std::uint32_t n, bool inverse, std::uint32_t* twiddle) {
  if (n < 2) return;
  const std::uint32_t top = n / 2;
  std::uint64_t w = pow_mod(generator(s), (s.p - 1) / n, s.p);
  if (inverse) w = pow_mod(w, s.p - 2, s.p);
  std::uint32_t x[4];
  for (std::uint32_t c = 0; c < 4; ++c) x[c] = f.to_form(static_cast<std::uint32_t>(pow_mod(w, c, s.p)));
  const std::uint32_t w4 = f.to_form(static_cast<std::uint32_t>(pow_mod(w, 4, s.p)));
  std::uint32_t* level = twiddle + top;
  for (std::uint32_t j = 0; j < top; j += 4) {
    for (std::uint32_t c = 0; c < 4 && j + c < top; ++c) {
      level[j + c] = x[c];
      x[c] = f.mul(x[c], w4);
    }
  }
  for (std::uint32_t len = top / 2; len >= 1; len /= 2)
    for (std::uint32_t j = 0; j < len; ++j) twiddle[len + j] = twiddle[2 * len + 2 * j];
}

// One pass of butterflies on the pairs (x[i + j], x[i + j + len]) with the
// roots tw[len + j]. The butterflies take the field by value: its
// constants then live in registers, where stores into the uint32_t arrays
// cannot reach them.
template <class Butterfly>
void pass(std::uint32_t* __restrict x, std::uint32_t n, std::uint32_t len, const std::uint32_t* __restrict tw,
          Butterfly butterfly) {
  for (std::uint32_t i = 0; i < n; i += 2 * len) {
    std::uint32_t* __restrict lo = x + i;
    std::uint32_t* __restrict hi = x + i + len;
    const std::uint32_t* __restrict w = tw + len;
    for (std::uint32_t j = 0; j < len; ++j) butterfly(lo[j], hi[j], w[j]);
  }
  work_poll(n);
}

// The passes of length 1, whose one root is 1 (R in Montgomery form, which
// the product would give back unchanged).
void pass_of_one(const Field f, std::uint32_t* __restrict x, std::uint32_t n) {
  for (std::uint32_t i = 0; i + 1 < n; i += 2) {
    const std::uint32_t u = x[i];
    const std::uint32_t v = x[i + 1];
    x[i] = f.add(u, v);
    x[i + 1] = f.sub(u, v);
  }
  work_poll(n);
}

// The passes of lengths 2 and 1 together on each four entries, whose roots
// are 1 and one root of order 4 (tw[3]): a product on one butterfly of the
// four, and each entry read and written once. Forward: the pass of length
// 2, then 1; inverse: 1, then 2.
void passes_of_two_and_one(const Field f, std::uint32_t* __restrict x, std::uint32_t n, std::uint32_t w4,
                           bool inverse_direction) {
  for (std::uint32_t i = 0; i + 3 < n; i += 4) {
    const std::uint32_t x0 = x[i], x1 = x[i + 1], x2 = x[i + 2], x3 = x[i + 3];
    if (!inverse_direction) {
      const std::uint32_t a0 = f.add(x0, x2);
      const std::uint32_t a2 = f.sub(x0, x2);
      const std::uint32_t a1 = f.add(x1, x3);
      const std::uint32_t a3 = f.mul(x1 + f.p - x3, w4);
      x[i] = f.add(a0, a1);
      x[i + 1] = f.sub(a0, a1);
      x[i + 2] = f.add(a2, a3);
      x[i + 3] = f.sub(a2, a3);
    } else {
      const std::uint32_t b0 = f.add(x0, x1);
      const std::uint32_t b1 = f.sub(x0, x1);
      const std::uint32_t b2 = f.add(x2, x3);
      const std::uint32_t v = f.mul(f.sub(x2, x3), w4);
      x[i] = f.add(b0, b2);
      x[i + 2] = f.sub(b0, b2);
      x[i + 1] = f.add(b1, v);
      x[i + 3] = f.sub(b1, v);
    }
  }
  work_poll(2 * n);
}

// Decimation in frequency: natural order in, bit-reversed order out.
void forward(const Field f, const std::uint32_t* tw, std::uint32_t* x, std::uint32_t n) {
  const std::uint32_t last = n >= 4 ? 4 : 2;  // the passes below this length are done together
  for (std::uint32_t len = n / 2; len >= last; len /= 2) {
    pass(x, n, len, tw, [f](std::uint32_t& lo, std::uint32_t& hi, std::uint32_t w) {
      const std::uint32_t u = lo;
      const std::uint32_t v = hi;
      lo = f.add(u, v);
      // u - v + p is below 2p, which the product takes unreduced.
      hi = f.mul(u + f.p - v, w);
    });
  }
  if (n >= 4)
    passes_of_two_and_one(f, x, n, tw[3], false);
  else
    pass_of_one(f, x, n);
}

// Decimation in time with the inverse roots: bit-reversed order in, natural
// order out (times n).
void inverse(const Field f, const std::uint32_t* tw, std::uint32_t* x, std::uint32_t n) {
  std::uint32_t first = 4;  // the passes below this length are done together
  if (n >= 4) {
    passes_of_two_and_one(f, x, n, tw[3], true);
  } else {
    pass_of_one(f, x, n);
    first = 2;
  }
  for (std::uint32_t len = first; len < n; len *= 2) {
    pass(x, n, len, tw, [f](std::uint32_t& lo, std::uint32_t& hi, std::uint32_t w) {
      const std::uint32_t u = lo;
      const std::uint32_t v = f.mul(hi, w);
      lo = f.add(u, v);
      hi = f.sub(u, v);
    });
  }
}

// The three-point step of a transform of length 3m (m a power of two):
// with w of order 3m, omega = w^m and j below m, the triple (x[j], x[j+m],
// x[j+2m]) becomes its three-point transform times (1, w^j, w^2j); the
// three thirds then take transforms of length m (with the root w^3), so the
// whole is a transform of length 3m in a permuted order that both operands
// share. omega^2 = -1 - omega leaves one product for the three points.
// tw3[j] = w^j and tw3[m + j] = w^2j in Montgomery form, omega as well.
void forward3(const Field f, const std::uint32_t* __restrict tw3, std::uint32_t omega, std::uint32_t* __restrict x,
              std::uint32_t m) {
  for (std::uint32_t j = 0; j < m; ++j) {
    const std::uint32_t a = x[j];
    const std::uint32_t b = x[j + m];
    const std::uint32_t c = x[j + 2 * m];
    const std::uint32_t d = f.mul(f.sub(b, c), omega);
    x[j] = f.add(f.add(a, b), c);
    x[j + m] = f.mul(f.add(f.sub(a, c), d), tw3[j]);
    x[j + 2 * m] = f.mul(f.sub(f.sub(a, b), d), tw3[m + j]);
  }
  work_poll(3 * m);
}

// The inverse of forward3 (times 3), with the inverse roots in tw3 and
// omega.
void inverse3(const Field f, const std::uint32_t* __restrict tw3, std::uint32_t omega, std::uint32_t* __restrict x,
              std::uint32_t m) {
  for (std::uint32_t j = 0; j < m; ++j) {
    const std::uint32_t a = x[j];
    const std::uint32_t b = f.mul(x[j + m], tw3[j]);
    const std::uint32_t c = f.mul(x[j + 2 * m], tw3[m + j]);
    const std::uint32_t d = f.mul(f.sub(b, c), omega);
    x[j] = f.add(f.add(a, b), c);
    x[j + m] = f.add(f.sub(a, c), d);
    x[j + 2 * m] = f.sub(f.sub(a, b), d);
  }
  work_poll(3 * m);
}

// The roots of the three-point step for a transform of length n = 3m:
// tw3 as forward3 takes it, and omega returned (inverse roots when inverse).
std::uint32_t make_twiddles3(const Field& f, const PrimeSpec& s, std::uint32_t n, bool inverse,
                             std::uint32_t* tw3) {
  const std::uint32_t m = n / 3;
  std::uint64_t w = pow_mod(generator(s), (s.p - 1) / n, s.p);
  if (inverse) w = pow_mod(w, s.p - 2, s.p);
  const std::uint32_t wf = f.to_form(static_cast<std::uint32_t>(w));
  std::uint32_t x = f.to_form(1);
  for (std::uint32_t j = 0; j < m; ++j) {
    tw3[j] = x;
    tw3[m + j] = f.mul(x, x);
    x = f.mul(x, wf);
  }
  return f.to_form(static_cast<std::uint32_t>(pow_mod(w, m, s.p)));
}

// A whole transform of length n, 2^k or 3 2^k; tw holds n entries, the
// power-of-two roots at the front and those of the three-point step above
// them.
void transform(const Field f, const PrimeSpec& s, std::uint32_t* tw, std::uint32_t* x, std::uint32_t n,
               bool inverse_direction, bool make_roots, std::uint32_t& omega) {
  if (n % 3 != 0) {
    if (make_roots) make_twiddles(f, s, n, inverse_direction, tw);
    if (inverse_direction)
      inverse(f, tw, x, n);
    else
      forward(f, tw, x, n);
    return;
  }
  const std::uint32_t m = n / 3;
  if (make_roots) {
    make_twiddles(f, s, m, inverse_direction, tw);
    omega = make_twiddles3(f, s, n, inverse_direction, tw + m);
  }
  if (!inverse_direction) forward3(f, tw + m, omega, x, m);
  for (std::uint32_t t = 0; t < 3; ++t) {
    if (inverse_direction)
      inverse(f, tw, x + t * m, m);
    else
      forward(f, tw, x + t * m, m);
  }
  if (inverse_direction) inverse3(f, tw + m, omega, x, m);
}

// The transform length for a product of total digits: the smallest 2^k or
// 3 2^k that holds them.
std::uint32_t transform_length(int total) {
  std::uint32_t n = 1;
  while (n < static_cast<std::uint32_t>(total)) n *= 2;
  if (n >= 4 && n / 4 * 3 >= static_cast<std::uint32_t>(total)) return n / 4 * 3;
  return n;
}

// A transform-sized buffer of residues from Tcl's allocator.
class Residues {
 public:
  explicit Residues(std::uint32_t n)
      : p_(static_cast<std::uint32_t*>(qx_alloc(qx_array_bytes(n, sizeof(std::uint32_t))))) {}
  Residues(const Residues&) = delete;
  Residues& operator=(const Residues&) = delete;
  ~Residues() { qx_free(p_); }
  std::uint32_t* get() const { return p_; }

 private:
  std::uint32_t* p_;
};

// x[0 .. n) = the digits of a modulo p, zero-padded: a digit is below
// 2^32 < 3p, so two conditional subtractions reduce it (a loop the
// vectorizer takes).
void load_residues(const Digit* a, int na, std::uint32_t p, std::uint32_t n, std::uint32_t* x) {
  const auto m = static_cast<std::uint32_t>(na);
  for (std::uint32_t i = 0; i < m; ++i) {
    std::uint32_t d = a[i];
    d = d >= p ? d - p : d;
    x[i] = d >= p ? d - p : d;
  }
  for (std::uint32_t i = m; i < n; ++i) x[i] = 0;
}

// The convolution of a and b modulo one prime into c (n entries, natural
// order); a == b squares.
void convolve(int which, const Digit* a, int na, const Digit* b, int nb, std::uint32_t n, std::uint32_t* c,
              std::uint32_t* other, std::uint32_t* tw) {
  const PrimeSpec& s = kPrimes[which];
  const Field f(s.p);
  const bool square = a == b && na == nb;
  // Plain residues go in; the twiddles carry R, so the transforms keep the
  // values plain and the pointwise products take one R^-1, which the
  // final scaling by n^-1 R^2 (in Montgomery form) gives back.
  load_residues(a, na, s.p, n, c);
  std::uint32_t omega = 0;
  transform(f, s, tw, c, n, false, true, omega);
  if (square) {
    for (std::uint32_t i = 0; i < n; ++i) c[i] = f.mul(c[i], c[i]);
  } else {
    load_residues(b, nb, s.p, n, other);
    transform(f, s, tw, other, n, false, false, omega);
    for (std::uint32_t i = 0; i < n; ++i) c[i] = f.mul(c[i], other[i]);
  }
  transform(f, s, tw, c, n, true, true, omega);
  const auto n_inv = static_cast<std::uint32_t>(pow_mod(n, s.p - 2, s.p));
  const std::uint32_t scale = f.mul(f.to_form(n_inv), f.r2);  // n^-1 R^2
  for (std::uint32_t i = 0; i < n; ++i) c[i] = f.mul(c[i], scale);
}

}  // namespace

bool ntt_fits(int na, int nb) { return std::int64_t{na} + nb <= ntt_max_points; }

int digits_mul_ntt(const Digit* a, int na, const Digit* b, int nb, Digit* out) {
  const int total = na + nb;
  const std::uint32_t n = transform_length(total);
  Residues r0(n), r1(n), r2(n), other(n), tw(n);
  convolve(0, a, na, b, nb, n, r0.get(), other.get(), tw.get());
  convolve(1, a, na, b, nb, n, r1.get(), other.get(), tw.get());
  convolve(2, a, na, b, nb, n, r2.get(), other.get(), tw.get());

  // Garner: x = x0 + p0 (t1 + p1 t2), each t below its prime.
  const std::uint64_t p0 = kPrimes[0].p;
  const std::uint64_t p1 = kPrimes[1].p;
  const std::uint64_t p2 = kPrimes[2].p;
  const std::uint64_t inv_p0_mod_p1 = pow_mod(p0, p1 - 2, p1);
  const std::uint64_t inv_p0p1_mod_p2 = pow_mod(p0 * p1 % p2, p2 - 2, p2);
  const std::uint64_t p0_mod_p2 = p0 % p2;
  const Wide p0p1 = Wide{p0} * p1;
  Wide carry = 0;
  for (int i = 0; i < total; ++i) {
    const std::uint64_t x0 = r0.get()[i];
    const std::uint64_t x1 = r1.get()[i];
    const std::uint64_t x2 = r2.get()[i];
    const std::uint64_t t1 = (x1 + p1 - x0 % p1) % p1 * inv_p0_mod_p1 % p1;
    const std::uint64_t low = (x0 + p0_mod_p2 * t1) % p2;
    const std::uint64_t t2 = (x2 + p2 - low) % p2 * inv_p0p1_mod_p2 % p2;
    carry += Wide{x0} + Wide{p0} * t1 + p0p1 * t2;
    out[i] = static_cast<Digit>(carry);
    carry >>= kDigitBits;
  }
  return static_cast<int>(kn_strip(out, total));
}

}  // namespace qx
