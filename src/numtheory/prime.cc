// Primality (cheap screens, then the strong probable-prime test of Miller
// and Rabin), coprimality, and the modular inverse by Lehmer's extended
// Euclidean algorithm.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/escape.h"
#include "integer/integer.h"
#include "numtheory/numtheory.h"

namespace qx {
namespace {

// Every composite up to 10200 < 101^2 has a prime factor of at most 97, so
// trial division by the odd numbers up to 97 decides it.
constexpr Digit kTrialDivisionLimit = 10200;
constexpr DoubleDigit kLargestTrialDivisor = 97;
// 3 * 5 * 7 * 11 * 13: one remainder answers five divisibility questions.
constexpr std::int32_t kSmallOddPrimorial = 15015;
constexpr std::int32_t kSmallOddPrimes[] = {3, 5, 7, 11, 13};
// 17 * 19 * 23, the next three primes, for the coprimality screen.
constexpr std::int32_t kNextPrimorial = 7429;
constexpr std::int32_t kNextPrimes[] = {17, 19, 23};
// The product of the 26 primes up to this bound screens every candidate
// with one gcd before any modular power.
constexpr std::int32_t kProductPrimeBound = 101;

// Computed on first use and never released; call_once publishes the digits
// complete to every thread that reads it. The product is made outside the
// once: its loops poll for a stop, and a stop handler that tests a prime on
// this thread must not find the once held. Threads that race to the first
// use each make it, and all but the first drop theirs.
BigInt small_prime_product = {nullptr, 0, 0};
std::once_flag small_prime_product_once;
std::atomic<bool> small_prime_product_ready{false};

BigInt get_small_prime_product() {
  if (!small_prime_product_ready.load(std::memory_order_acquire)) {
    ZOwner bound;
    itoz(kProductPrimeBound, bound.out());
    ZOwner product;
    zpfact(bound, product.out());
    std::call_once(small_prime_product_once, [&product] {
      small_prime_product = product.release();
      small_prime_product_ready.store(true, std::memory_order_release);
    });
  }
  return small_prime_product;
}

bool has_small_odd_factor(std::int32_t r) {
  for (std::int32_t p : kSmallOddPrimes)
    if (r % p == 0) return true;
  return false;
}

// The magnitude of z, which is below 2^32.
std::uint32_t small_magnitude(BigInt z) {
  std::uint64_t v = 0;
  for (std::int32_t i = z.len - 1; i >= 0; --i) v = (v << kDigitBits) | z.digits[i];
  return static_cast<std::uint32_t>(v);
}

// One strong probable-prime round for base b: with n - 1 = d * 2^s, d odd,
// n passes when b^d = 1 or b^(d*2^j) = n - 1 for some j < s.
bool strong_round(BigInt n, BigInt n_minus_1, BigInt d, int s, Digit base) {
  Digit base_digit[1] = {base};
  const BigInt b{base_digit, 1, 0};
  ZOwner x;
  zpowermod(b, d, n, x.out());
  for (int j = 0;; ++j) {
    if (zis_one(x)) return j == 0;  // later, 1 has a square root other than +-1
    if (zcmp(x, n_minus_1) == 0) return true;
    if (j + 1 >= s) return false;
    ZOwner square;
    zsquare(x, square.out());
    ZOwner reduced;
    zmod(square, n, reduced.out());
    x.swap(reduced);
    work_poll(3 * std::uint64_t{static_cast<std::uint32_t>(n.len)} * static_cast<std::uint32_t>(n.len));
  }
}

}  // namespace

int zprimetest(BigInt n, std::int32_t count) {
  n.sign = 0;
  if (!zis_odd(n)) return n.len == 1 && n.digits[0] == 2 ? 1 : 0;
  if (n.len == 1 && n.digits[0] <= kTrialDivisionLimit) {
    const DoubleDigit v = n.digits[0];
    if (v == 1) return 0;  // a unit, not a prime (trial division would pass it)
    for (DoubleDigit d = 3; d <= kLargestTrialDivisor && d * d <= v; d += 2)
      if (v % d == 0) return 0;
    return 1;
  }
  if (has_small_odd_factor(zmodi(n, kSmallOddPrimorial))) return 0;
  {
    ZOwner g;
    zgcd(n, get_small_prime_product(), g.out());
    if (!zis_one(g)) return 0;
  }

  // Keep every base 2i + 3 below n; from two digits on this rarely bites
  // and beyond them never.
  if (zhighbit(n) < 32) {
    const std::uint32_t limit = (small_magnitude(n) - 3) / 2;
    if (count > 0 && static_cast<std::uint32_t>(count) > limit) count = static_cast<std::int32_t>(limit);
  }
  if (count <= 0) return 1;

  ZOwner n_minus_1;
  zsub(n, zconst_one, n_minus_1.out());
  const int s = zlowbit(n_minus_1);
  ZOwner d;
  zshift(n_minus_1, -s, d.out());
  for (std::int32_t i = 0; i < count; ++i) {
    // The base is taken below 65536: from round 32767 on it wraps around.
    constexpr std::uint32_t kBaseMask = 0xFFFF;
    const Digit base = static_cast<Digit>((2 * static_cast<std::uint32_t>(i) + 3) & kBaseMask);
    if (!strong_round(n, n_minus_1, d, s, base)) return 0;
    work_poll(static_cast<std::uint32_t>(n.len));
  }
  return 1;
}

int zrelprime(BigInt a, BigInt b) {
  a.sign = 0;
  b.sign = 0;
  if (!zis_odd(a) && !zis_odd(b)) return 0;
  if (zis_one(a) || zis_one(b)) return 1;
  if (zis_zero(a) || zis_zero(b)) return 0;
  const bool a_is_two = a.len == 1 && a.digits[0] == 2;
  const bool b_is_two = b.len == 1 && b.digits[0] == 2;
  if (a_is_two || b_is_two) return 1;  // the other one is odd

  std::int32_t r1 = zmodi(a, kSmallOddPrimorial);
  std::int32_t r2 = zmodi(b, kSmallOddPrimorial);
  for (std::int32_t p : kSmallOddPrimes)
    if (r1 % p == 0 && r2 % p == 0) return 0;
  r1 = zmodi(a, kNextPrimorial);
  r2 = zmodi(b, kNextPrimorial);
  for (std::int32_t p : kNextPrimes)
    if (r1 % p == 0 && r2 % p == 0) return 0;

  ZOwner g;
  zgcd(a, b, g.out());
  return zis_one(g) ? 1 : 0;
}

namespace {

// The leading (at most) 32 bits of u's top two digits and the bits of v at
// the same positions.
void leading_words(BigInt u, BigInt v, std::int64_t* uh, std::int64_t* vh) {
  std::uint64_t hu = (std::uint64_t{u.digits[u.len - 1]} << kDigitBits) | u.digits[u.len - 2];
  std::uint64_t hv = 0;
  if (v.len + 1 >= u.len) hv = v.digits[v.len - 1];
  if (v.len == u.len) hv = (hv << kDigitBits) | v.digits[v.len - 2];
  int drop = 0;
  while ((hu >> drop) >> 32 != 0) ++drop;
  *uh = static_cast<std::int64_t>(hu >> drop);
  *vh = static_cast<std::int64_t>(hv >> drop);
}

// The cofactors of one Lehmer step, as a 2 x 2 matrix of machine words.
struct LehmerMatrix {
  std::int64_t a11 = 1, a12 = 0, a21 = 0, a22 = 1;
};

// Collins' form of Lehmer's condition (Knuth 4.5.2, Algorithm L): a
// quotient of the leading words is the true quotient of u by v when the
// two extreme estimates agree. The words and entries are kept exact in 64
// bits, and the gathering stops before an entry leaves the signed 32-bit
// range that zmuli takes.
LehmerMatrix lehmer_matrix(std::int64_t uh, std::int64_t vh) {
  LehmerMatrix t;
  for (;;) {
    const std::int64_t den1 = vh + t.a21;
    const std::int64_t den2 = vh + t.a22;
    if (den1 <= 0 || den2 <= 0 || uh + t.a11 < 0 || uh + t.a12 < 0) break;
    const std::int64_t q = (uh + t.a11) / den1;
    if (q != (uh + t.a12) / den2) break;
    const std::int64_t a21 = t.a11 - q * t.a21;
    const std::int64_t a22 = t.a12 - q * t.a22;
    if (a21 > kMaxInt || -a21 > kMaxInt || a22 > kMaxInt || -a22 > kMaxInt) break;
    t.a11 = t.a21;
    t.a21 = a21;
    t.a12 = t.a22;
    t.a22 = a22;
    const std::int64_t r = uh - q * vh;
    uh = vh;
    vh = r;
  }
  return t;
}

// (x, y) = (c11 x + c12 y, c21 x + c22 y) with word coefficients.
void apply_matrix(const LehmerMatrix& t, ZOwner& x, ZOwner& y) {
  auto combine = [&](std::int64_t cx, std::int64_t cy, ZOwner& out) {
    ZOwner px;
    zmuli(x, static_cast<std::int32_t>(cx), px.out());
    ZOwner py;
    zmuli(y, static_cast<std::int32_t>(cy), py.out());
    zadd(px, py, out.out());
  };
  ZOwner nx;
  combine(t.a11, t.a12, nx);
  ZOwner ny;
  combine(t.a21, t.a22, ny);
  x.swap(nx);
  y.swap(ny);
}

// (x, y) = (y, x - q y).
void euclid_step(BigInt q, ZOwner& x, ZOwner& y) {
  ZOwner qy;
  zmul(q, y, qy.out());
  ZOwner rest;
  zsub(x, qy, rest.out());
  x.swap(y);
  y.swap(rest);
}

}  // namespace

int zmodinv(BigInt a, BigInt m, BigInt* res) {
  ZOwner v;
  if (!a.sign && !m.sign && zrel(a, m) < 0)
    zcopy(a, v.out());
  else
    zmod(a, m, v.out());
  ZOwner u;
  zcopy(m, u.out());
  // Throughout u == cu * a and v == cv * a (mod m), and u >= v.
  ZOwner cu(zconst_zero);
  ZOwner cv(zconst_one);
  while (u->len > 1 && !zis_zero(v)) {
    std::int64_t uh = 0;
    std::int64_t vh = 0;
    leading_words(u, v, &uh, &vh);
    const LehmerMatrix t = lehmer_matrix(uh, vh);
    if (t.a12 == 0) {  // not one quotient was certain: a full division
      ZOwner q;
      zquo(u, v, q.out());
      euclid_step(q, cu, cv);
      euclid_step(q, u, v);
    } else {
      apply_matrix(t, cu, cv);
      apply_matrix(t, u, v);
    }
    work_poll(4 * std::uint64_t{static_cast<std::uint32_t>(u->len)});
  }
  if (zis_zero(v) && !zis_one(u)) return 1;

  // Both fit a digit now: finish in machine words.
  DoubleDigit ui = u->digits[0];
  DoubleDigit vi = v->digits[0];
  while (vi != 0) {
    const DoubleDigit q = ui / vi;
    Digit qd[1] = {static_cast<Digit>(q)};
    ZOwner qcv;
    zmul(cv, BigInt{qd, 1, 0}, qcv.out());
    ZOwner next;
    zsub(cu, qcv, next.out());
    cu.swap(cv);
    cv.swap(next);
    const DoubleDigit r = ui - q * vi;
    ui = vi;
    vi = r;
  }
  if (ui != 1) return 1;
  if (cu->sign)
    zadd(m, cu, res);
  else
    *res = cu.release();
  return 0;
}

}  // namespace qx
