// Integer square and n-th roots, decimal logarithm and digit count, factor
// removal and the search for a small prime factor.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/escape.h"
#include "base/wide.h"
#include "integer/integer.h"
#include "integer/kernel.h"
#include "numtheory/numtheory.h"
#include "rational/rational.h"

namespace qx {
namespace {

// zfacrem keeps f, f^2, f^4, ...; 32 squares exceed any BigInt.
constexpr int kSquareTableSize = 32;

// floor(sqrt(x)) for a word: the floating-point root, corrected in exact
// arithmetic (it may be off by one either way).
std::uint64_t word_isqrt(std::uint64_t x) {
  auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(x)));
  using Wide = UWide128;
  while (r > 0 && Wide{r} * r > x) --r;
  while (Wide{r + 1} * (r + 1) <= x) ++r;
  return r;
}


// The low bits bits of |z| (bits >= 0).
void low_bits(BigInt z, std::int64_t bits, BigInt* res) {
  const std::int64_t whole = bits / kDigitBits;
  const int part = static_cast<int>(bits % kDigitBits);
  if (whole >= z.len) {
    zcopy(BigInt{z.digits, z.len, 0}, res);
    return;
  }
  const auto len = static_cast<std::int32_t>(whole + (part != 0 ? 1 : 0));
  if (len == 0) {
    *res = zconst_zero;
    return;
  }
  BigInt r{zalloc(len), len, 0};
  kn_copy(r.digits, z.digits, len);
  if (part != 0) r.digits[len - 1] &= static_cast<Digit>((DoubleDigit{1} << part) - 1);
  ztrim(&r);
  if (zis_zero(r)) {
    zfree(r);
    r = zconst_zero;
  }
  *res = r;
}

// res = x 2^k + y, x let go once used.
void shift_add(ZOwner& x, std::int32_t k, const BigInt& y, BigInt* res) {
  ZOwner shifted;
  zshift(x, k, shifted.out());
  x.assign(zconst_zero);
  zadd(shifted, y, res);
}

// floor(sqrt n) and n - root^2 by Newton's method with the precision
// doubled at each step (the integer form that Python's math.isqrt uses),
// for short n (at least 2^62), where it takes fewer operations than the
// recursion: with c = floor((bits - 1) / 2), a holds an approximation of
// sqrt(n >> 2 (c - d)) within 1 for d = c >> s as s counts down to 0; each
// step is one division of operands of about d bits, the start the root of
// a word.
void newton_sqrt_rem(BigInt n, BigInt* root, BigInt* rem) {
  const std::int64_t c = zhighbit(n) / 2;
  int s = 0;
  while ((c >> s) > sqrt_word_root_bits) ++s;
  std::int64_t d = c >> s;
  ZOwner a;
  {
    ZOwner top;
    zshift(n, static_cast<std::int32_t>(-2 * (c - d)), top.out());
    std::uint64_t t = 0;
    zmag_u64(top, &t);  // below 2^(2 sqrt_word_root_bits)
    wtoz(word_isqrt(t), a.out());
  }
  for (--s; s >= 0; --s) {
    const std::int64_t e = d;
    d = c >> s;
    // a = (a << (d - e - 1)) + (n >> (2c - e - d + 1)) / a
    ZOwner part, q, up, next;
    zshift(n, static_cast<std::int32_t>(-(2 * c - e - d + 1)), part.out());
    zquo(part, a, q.out());
    zshift(a, static_cast<std::int32_t>(d - e - 1), up.out());
    zadd(up, q, next.out());
    a.swap(next);
  }
  // a is the root or one more; (a - 1)^2 = a^2 - 2a + 1.
  ZOwner sq, r;
  zsquare(a, sq.out());
  zsub(n, sq, r.out());
  if (zis_neg(r)) {
    ZOwner twice, up, lower, fixed;
    zshift(a, 1, twice.out());
    zadd(r, twice, up.out());
    zsub(up, zconst_one, fixed.out());
    r.swap(fixed);
    zsub(a, zconst_one, lower.out());
    a.swap(lower);
  }
  *root = a.release();
  *rem = r.release();
}

// Karatsuba's square root with remainder (Zimmermann; Brent and Zimmermann,
// Modern Computer Arithmetic, Algorithm 1.12): with beta = 2^k and
// n = a3 beta^3 + a2 beta^2 + a1 beta + a0, a3 >= beta / 4, the root s' and
// remainder r' of the top half a3 beta + a2 give s = s' beta + q and
// r = u beta + a0 - q^2 from (q, u) = divrem(r' beta + a1, 2 s'); s is the
// root or one above it. Each level costs one division of about half n's
// length by a quarter of it and one square of a quarter, so the whole costs
// about two such steps at the top level. root = floor(sqrt n) and
// rem = n - root^2 for n >= 0.
void sqrt_rem(BigInt n, BigInt* root, BigInt* rem) {
  const std::int64_t bits = zis_zero(n) ? 0 : std::int64_t{zhighbit(n)} + 1;
  if (bits <= 2 * sqrt_word_root_bits) {
    std::uint64_t v = 0;
    zmag_u64(n, &v);
    const std::uint64_t r = word_isqrt(v);
    ZOwner s, rest;
    wtoz(r, s.out());
    wtoz(v - r * r, rest.out());
    *root = s.release();
    *rem = rest.release();
    return;
  }
  if constexpr (std::numeric_limits<long double>::digits >= 64) {
    if (bits <= 2 * sqrt_wide_root_bits) {
      // The extended root is within a few units of the root's 62 bits.
      UWide v = 0;
      zmag_u128(n, &v);
      auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<long double>(v)));
      while (r > 0 && UWide{r} * r > v) --r;
      while (UWide{r + 1} * (r + 1) <= v) ++r;
      Digit d[kU128Digits];
      ZOwner s, rest;
      wtoz(r, s.out());
      zcopy(BigInt{d, zput_u128(v - UWide{r} * r, d), 0}, rest.out());
      *root = s.release();
      *rem = rest.release();
      return;
    }
  }
  if (bits <= sqrt_newton_bits) {
    newton_sqrt_rem(n, root, rem);
    return;
  }
  const auto k = static_cast<std::int32_t>((bits - 2) / 4);
  // Each intermediate is let go as soon as it is used, so that the top
  // level holds a few values of a quarter or half of n's length at once.
  ZOwner s1, r1;
  {
    ZOwner high;
    zshift(n, -2 * k, high.out());
    sqrt_rem(high, s1.out(), r1.out());
  }
  ZOwner a1, a0;
  {
    ZOwner low;
    low_bits(n, 2 * std::int64_t{k}, low.out());
    zshift(low, -k, a1.out());
    low_bits(low, k, a0.out());
  }
  ZOwner q, u;
  {
    ZOwner numa, twos;
    shift_add(r1, k, a1, numa.out());
    a1.assign(zconst_zero);
    zshift(s1, 1, twos.out());
    zdiv(numa, twos, q.out(), u.out());
  }
  ZOwner s, r;
  shift_add(s1, k, q, s.out());
  {
    ZOwner ua, q2;
    shift_add(u, k, a0, ua.out());
    a0.assign(zconst_zero);
    zsquare(q, q2.out());
    zsub(ua, q2, r.out());
  }
  work_poll(std::uint64_t{static_cast<std::uint32_t>(n.len)} * static_cast<std::uint32_t>(q->len));
  // From a3 >= beta / 4 one step down is enough; the loops only guard it.
  while (zis_neg(r)) {
    // (s - 1)^2 = s^2 - 2s + 1.
    ZOwner twice, up, lower;
    zshift(s, 1, twice.out());
    zadd(r, twice, up.out());
    zsub(up, zconst_one, r.out());
    zsub(s, zconst_one, lower.out());
    s.swap(lower);
  }
  for (;;) {
    ZOwner twice, next;
    zshift(s, 1, twice.out());
    zadd(twice, zconst_one, next.out());
    if (zrel(r, next) < 0) break;
    ZOwner less, more;
    zsub(r, next, less.out());
    r.swap(less);
    zadd(s, zconst_one, more.out());
    s.swap(more);
  }
  *root = s.release();
  *rem = r.release();
}

// A first estimate of |z|^(1/k) from log2 |z| in floating point: slightly
// above the root, with 20 or more right bits. From above, Newton's method
// converges quadratically at once. A start within a factor 2 (such as
// 2^ceil(h / k)) creeps down by a factor of about 1 - 1/k per step while far
// above the root, and a start below it overshoots by up to (root/g)^(k-1),
// so for large k either costs thousands of steps. Any positive start gives
// the same final root. k >= 2, z >= 2^k.
void root_estimate(const BigInt& z, std::int32_t k, BigInt* res) {
  // log2 |z| from below within 2^-44, raised by a margin far above that
  // and the rounding errors of exp2.
  const double lg = zlog2_lower(z);
  constexpr double kMargin = 0x1p-40;
  const double x = (lg * (1 + kMargin) + kMargin) / k;  // log2 of the root, at least 1
  constexpr int kMantissaBits = 52;
  if (x < kMantissaBits) {
    wtoz(static_cast<std::uint64_t>(std::exp2(x)) + 1, res);
    return;
  }
  const int shift = static_cast<int>(x) - kMantissaBits;
  ZOwner mantissa;
  wtoz(static_cast<std::uint64_t>(std::exp2(x - shift)) + 1, mantissa.out());
  zshift(mantissa, shift, res);
}

}  // namespace

double zlog2_lower(BigInt z) {
  // log2 of the top (up to) 64 bits, which is low by less than 2^-47
  // relative, lowered by a margin far above the rounding error of log2.
  constexpr int kWords = 64 / kDigitBits;
  std::uint64_t top = 0;
  const int words = z.len < kWords ? z.len : kWords;
  for (int i = 1; i <= words; ++i) top = (top << (kDigitBits % 64)) | z.digits[z.len - i];
  const double lg = std::log2(static_cast<double>(top)) + double{kDigitBits} * (z.len - words);
  return lg * (1 - 0x1p-44);
}

int zsqrt(BigInt z, BigInt* res) {
  if (zis_neg(z)) raise_error(ErrorClass::kDomain, "Square root of negative number");
  ZOwner root, rem;
  sqrt_rem(z, root.out(), rem.out());
  *res = root.release();
  return zis_zero(rem) ? 1 : 0;
}

namespace {

// Newton's method g = ((k - 1) g + z / g^(k-1)) / k on |z|, from g. After
// any step g is at least the floor of the root (the arithmetic-geometric
// mean inequality, and floor((a + floor(b)) / k) = floor((a + b) / k)), and
// g <= z / g^(k-1) says g is at most the root: so once g is at or above
// the floor (from the start when it is, otherwise from the second round),
// c <= 0 means g is the floor. Stopping there matters for large k: one more
// step from just below the root would overshoot by a factor of up to
// (root / g)^(k-1) and then creep back down.
void newton_root(BigInt z, std::int32_t k, ZOwner& g, bool start_above) {
  ZOwner km1;
  itoz(k - 1, km1.out());
  for (bool first = !start_above;; first = false) {
    ZOwner pw, q;
    zpowi(g, km1, pw.out());
    zquo(z, pw, q.out());
    work_poll(std::uint64_t{static_cast<std::uint32_t>(z.len)} * static_cast<std::uint32_t>(q->len + 1));
    const int c = zrel(g, q);
    if (c == 0 || (c < 0 && !first)) return;
    ZOwner prod, sum, next;
    zmuli(g, k - 1, prod.out());
    zadd(prod, q, sum.out());
    zdivi(sum, k, next.out());
    g.swap(next);
  }
}

// floor(z^(1/k)) for z >= 2^k, k >= 2; without settle, a root of more than
// root_direct_bits bits may come out up to two above the floor (the last
// power that tells is left out, and the last Newton step divides short
// operands).
void root_floor(BigInt z, std::int32_t k, BigInt* res, bool settle = true) {
  const std::int64_t root_bits = zhighbit(z) / k + 1;  // the root is below 2^root_bits
  ZOwner g;
  if (root_bits <= root_direct_bits) {
    root_estimate(z, k, g.out());
    newton_root(z, k, g, false);
    *res = g.release();
    return;
  }
  // r = floor((z >> k m)^(1/k)), r + 1 or r + 2 has about root_bits - m
  // bits, and s = (that + 1) 2^m is above the root x of z (r + 1 is above
  // the root of z >> k m, whose k-th power is at most z / 2^(k m)) by at
  // most 3 2^m, a relative error e below 3 2^(m + 1 - root_bits). One
  // Newton step from s leaves x (1 + (k - 1) e^2 / 2 + O(k e^3)), above x by
  // less than 9 (k - 1) 2^(2 m + 1 - root_bits) < 9 (k - 1) / 2^(log2_k + 5)
  // < 9/32 for this m: so the near root suffices below, and no level but
  // the last pays for the power that would settle it.
  const int log2_k = static_cast<int>(std::bit_width(static_cast<std::uint32_t>(k)));
  const std::int64_t m = (root_bits - log2_k) / 2 - 3;
  ZOwner top, sub, up;
  zshift(z, static_cast<std::int32_t>(-k * m), top.out());
  root_floor(top, k, sub.out(), false);
  zadd(sub, zconst_one, up.out());
  zshift(up, static_cast<std::int32_t>(m), g.out());
  // g is above the root, so one Newton step is taken at once; the exact
  // step leaves g at least the floor and, by the choice of m, at most one
  // above it. g^(k-1) = up^(k-1) 2^(m (k-1)) = P 2^(m (k-1)), and
  // floor(z / (P 2^s)) is floor(floor(z / 2^s) / P): the power and the
  // division take the short operands.
  ZOwner km1, pw, zs, next;
  itoz(k - 1, km1.out());
  zpowi(up, km1, pw.out());
  zshift(z, static_cast<std::int32_t>(-m * (k - 1)), zs.out());
  if (settle) {
    ZOwner q, prod, sum;
    zquo(zs, pw, q.out());
    zmuli(g, k - 1, prod.out());
    zadd(prod, q, sum.out());
    zdivi(sum, k, next.out());
    work_poll(std::uint64_t{static_cast<std::uint32_t>(z.len)} * static_cast<std::uint32_t>(q->len + 1));
  } else {
    // The same step as a correction: with zs = floor(z / 2^(m (k-1))),
    // E = up^k 2^m - zs and D = k P, the exact step is g - ceil(E / D)
    // (g^k - z = (E - f) 2^(m (k-1)) P / P with 0 <= f < 1, and E, D are
    // whole). c = floor(floor(E / 2^t) / (floor(D / 2^t) + 1)), with D / 2^t
    // of m + kStepGuard bits, is at most E / D and above E / D - 1 - 2^(4 - kStepGuard)
    // (c < 4 2^m): g - c is at least the exact step and less than it plus
    // 1 + 1/16, so below x + 2. The quotient has about m bits, not the
    // root's 2 m.
    constexpr int kStepGuard = 8;
    ZOwner pk, lifted, e, d, et, dt, dt1, c;
    zmul(pw, up, pk.out());
    zshift(pk, static_cast<std::int32_t>(m), lifted.out());
    zsub(lifted, zs, e.out());
    zmuli(pw, k, d.out());
    const std::int64_t t = std::max<std::int64_t>(0, std::int64_t{zhighbit(d)} + 1 - (m + kStepGuard));
    zshift(e, static_cast<std::int32_t>(-t), et.out());
    zshift(d, static_cast<std::int32_t>(-t), dt.out());
    zadd(dt, zconst_one, dt1.out());
    zquo(et, dt1, c.out());
    zsub(g, c, next.out());
    work_poll(std::uint64_t{static_cast<std::uint32_t>(z.len)} * static_cast<std::uint32_t>(pw->len + 1));
  }
  g.swap(next);
  if (!settle) {
    *res = g.release();
    return;
  }
  for (int tries = 0; tries < 2; ++tries) {
    ZOwner kk, pw;
    itoz(k, kk.out());
    zpowi(g, kk, pw.out());
    if (zrel(pw, z) <= 0) {
      *res = g.release();
      return;
    }
    ZOwner less;
    zsub(g, zconst_one, less.out());
    g.swap(less);
  }
  newton_root(z, k, g, true);  // g is still above the root: Newton's steps from there
  *res = g.release();
}

}  // namespace

void zroot(BigInt z, BigInt n, BigInt* res) {
  if (zis_neg(z) && !zis_odd(n)) raise_error(ErrorClass::kDomain, "Even root of negative number");
  if (zis_neg(n) || zis_zero(n)) raise_error(ErrorClass::kDomain, "Non-positive root");
  if (zis_zero(z)) {
    *res = zconst_zero;
    return;
  }
  if (zis_one(n)) {
    zcopy(z, res);
    return;
  }
  const std::int32_t sign = zis_neg(z) ? 1 : 0;
  const std::int64_t h = zhighbit(z);
  // A root below 2 (including every n >= 2^31) is 1.
  if (!zfits_int31(n) || h < ztoi(n)) {
    *res = zconst_one;
    res->sign = sign;
    return;
  }
  z.sign = 0;
  ZOwner g;
  if (ztoi(n) == 2)
    zsqrt(z, g.out());
  else
    root_floor(z, ztoi(n), g.out());
  *res = g.release();
  res->sign = sign;
}

void zroot_near(BigInt z, std::int32_t n, BigInt* res) {
  ZOwner g;
  root_floor(z, n, g.out(), false);
  *res = g.release();
}

int zlog10(BigInt z) {
  if (zis_neg(z) || zis_zero(z)) raise_error(ErrorClass::kDomain, "Non-positive number for log10");
  // Binary search over 10^(2^i): climb to the first entry whose square is
  // surely longer than z, then add the weights 2^i from there down while
  // the running power of ten stays at most z. A length test before each
  // product skips the multiplications that must overshoot.
  constexpr int kTopEntry = 31;
  int top = 0;
  std::int64_t w = 1;
  while (top < kTopEntry && 2 * std::int64_t{tenpower(top).len} - 1 <= z.len) {
    ++top;
    w *= 2;
  }
  ZOwner p(zconst_one);
  std::int64_t r = 0;
  for (int i = top; i >= 0; --i, w /= 2) {
    const BigInt& e = tenpower(i);
    if (std::int64_t{e.len} + p->len - 1 > z.len) continue;
    ZOwner t;
    if (zis_one(p))
      zcopy(e, t.out());
    else
      zmul(p, e, t.out());
    if (zrel(z, t) >= 0) {
      p.swap(t);
      r += w;
    }
  }
  return static_cast<int>(r);
}

int zdigits(BigInt z) {
  z.sign = 0;
  if (z.len == 1) {
    int n = 1;
    for (Digit d = z.digits[0]; d >= 10; d /= 10) ++n;
    return n;
  }
  return zlog10(z) + 1;
}

int zfacrem(BigInt z, BigInt f, BigInt* rem) {
  z.sign = 0;
  f.sign = 0;
  if (zis_abs_le1(f)) raise_error(ErrorClass::kDomain, "Bad argument for facrem");
  // Cases where f plainly does not divide z (zero included: it is caught by
  // the top-digit test or by its length).
  if (z.len < f.len || (zis_odd(z) && !zis_odd(f)) ||
      (z.len == f.len && z.digits[z.len - 1] < f.digits[f.len - 1])) {
    zcopy(z, rem);
    return 0;
  }
  if (zisonebit(f)) {
    const int fbits = zlowbit(f);
    const int count = zlowbit(z) / fbits;
    zshift(z, -count * fbits, rem);
    return count;
  }
  ZOwner cur;
  {
    ZOwner q, r;
    zdiv(z, f, q.out(), r.out());
    if (!zis_zero(r)) {
      zcopy(z, rem);
      return 0;
    }
    cur.swap(q);
  }
  // Divide by f, f^2, f^4, ... while they divide, then walk back down the
  // squares: the rest of the exponent is below 2^(last + 1), and each square
  // takes its bit of it. About 2 log2(count) divisions in all.
  ZOwner squares[kSquareTableSize];  // squares[i] = f^(2^i), i >= 1
  auto square = [&](int i) -> BigInt { return i == 0 ? f : squares[i].get(); };
  int count = 1;
  std::int64_t w = 1;
  int last = 0;
  while (last + 1 < kSquareTableSize && 2 * std::int64_t{square(last).len} - 1 <= cur->len) {
    ZOwner t, q, r;
    zsquare(square(last), t.out());
    zdiv(cur, t, q.out(), r.out());
    if (!zis_zero(r)) break;
    cur.swap(q);
    squares[++last].swap(t);
    w *= 2;
    count += static_cast<int>(w);
  }
  for (int i = last; i >= 0; --i, w /= 2) {
    const BigInt s = square(i);
    if (s.len > cur->len) continue;
    ZOwner q, r;
    zdiv(cur, s, q.out(), r.out());
    if (zis_zero(r)) {
      cur.swap(q);
      count += static_cast<int>(w);
    }
  }
  *rem = cur.release();
  return count;
}

void zgcdrem(BigInt a, BigInt b, BigInt* res) {
  ZOwner g;
  zgcd(a, b, g.out());
  if (zis_abs_le1(g)) {  // g is 0 or 1: nothing is shared
    zcopy(a, res);
    return;
  }
  // a = 0 with |b| >= 2: removing factors from 0 leaves 0, and the loop
  // below would never reach 1 because gcd(0, f) = f. The result is 0.
  if (zis_zero(a)) {
    *res = zconst_zero;
    return;
  }
  // Each round removes every power of f and replaces f by its gcd with
  // what is left, a proper divisor of f, so the rounds end at f = 1.
  ZOwner cur, f;
  zquo(a, g, cur.out());
  f.swap(g);
  while (!zis_one(f)) {
    ZOwner r, next;
    zfacrem(cur, f, r.out());
    cur.swap(r);
    zgcd(cur, f, next.out());
    f.swap(next);
    work_poll(static_cast<std::uint32_t>(cur->len));
  }
  *res = cur.release();
}

int zlowfactor(BigInt z, std::int32_t count) {
  std::int64_t left = std::int64_t{count} - 1;
  if (left < 0 || zis_zero(z)) return 1;
  if (!zis_odd(z)) return 2;
  // The odd primes in turn, by trial division; the search stays below 2^31,
  // which the count of any practical call never reaches.
  for (std::uint32_t p = 3; p < static_cast<std::uint32_t>(kMaxInt) && left > 0; p += 2) {
    if (!odd_is_prime(p)) continue;
    if (zmodi(z, static_cast<std::int32_t>(p)) == 0) return static_cast<int>(p);
    --left;
    work_poll(static_cast<std::uint32_t>(z.len) + (p >> 8));
  }
  return 1;
}

}  // namespace qx
