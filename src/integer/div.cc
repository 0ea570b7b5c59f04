// BigInt division: the long division (Knuth 4.3.1 Algorithm D), the
// remainder with its fast paths, and the mixed operations with a machine
// integer.
#include <cstring>
#include <optional>

#include "binding/escape.h"
#include "integer/integer.h"

namespace qx {

namespace {

constexpr const char* kDivisionByZero = "Division by zero";
constexpr const char* kNonPositiveModulus = "Non-positive modulus";

void copy_digits(Digit* to, const Digit* from, std::int64_t n) {
  std::memcpy(to, from, static_cast<std::size_t>(n) * sizeof(Digit));
}

// Number of leading zero bits of a nonzero digit.
int leading_zeros(Digit d) {
  int c = 0;
  while (!(d & kDigitTopBit)) {
    d = static_cast<Digit>(d << 1);
    ++c;
  }
  return c;
}

// Long division of |z1| by |z2| (z2 not zero). The remainder R goes to rem
// (sign 0, trimmed); the quotient digits, when quo is given, go to quo
// (sign 0, trimmed). When |z1| < |z2| nothing is divided: rem receives a copy
// of |z1| and quo is left alone; the result is then false.
bool long_division(BigInt z1, BigInt z2, BigInt* quo, BigInt* rem) {
  const int c = leading_zeros(z2.digits[z2.len - 1]);
  const std::int32_t nr = z1.len + 1;
  DigitsOwner rd(nr);
  BigInt r{rd.get(), nr, 0};
  copy_digits(r.digits, z1.digits, z1.len);
  r.digits[z1.len] = 0;
  DigitsOwner vd(z2.len);
  BigInt v{vd.get(), z2.len, 0};
  copy_digits(v.digits, z2.digits, z2.len);

  if (zrel(r, v) < 0) {
    r.len = z1.len;
    *rem = BigInt{rd.release(), r.len, 0};
    return false;
  }
  const std::int32_t nq = z1.len - z2.len + 1;
  std::optional<DigitsOwner> qd;  // only when the quotient is wanted
  if (quo != nullptr) {
    qd.emplace(nq);
    std::memset(qd->get(), 0, static_cast<std::size_t>(nq) * sizeof(Digit));
  }
  BigInt p{zscratch(std::int64_t{v.len} + 1), 1, 0};
  // Normalize so that V's top digit has its high bit set; R's spare top
  // digit takes what R carries out.
  zshiftl(&r, c);
  zshiftl(&v, c);

  const DoubleDigit y1 = v.digits[v.len - 1];
  const DoubleDigit y2 = v.len > 1 ? v.digits[v.len - 2] : 0;
  const Digit* R = r.digits;
  for (std::int32_t i = nr - 1; i >= v.len; --i) {
    work_poll(static_cast<std::uint64_t>(v.len));
    const DoubleDigit x = (DoubleDigit(R[i]) << kDigitBits) | R[i - 1];
    // R[i] <= y1 throughout; equality would overflow the digit.
    DoubleDigit q = R[i] == y1 ? kDigitMask : x / y1;
    if (q != 0) {
      // The second divisor digit leaves q at most one too large.
      while (x - q * y1 < kDigitBase && i > 1 &&
             y2 * q > (((x - q * y1) << kDigitBits) | R[i - 2]))
        --q;
      digits_mul_digit(v, static_cast<Digit>(q), &p);
      if (digits_sub_at(&r, p, i, v.len)) {
        --q;
        digits_add_at(&r, v, i, v.len);
      }
    }
    if (qd) (*qd)[i - v.len] = static_cast<Digit>(q);
  }

  r.len = nr;
  ztrim(&r);
  zshiftr(&r, c);
  ztrim(&r);
  if (qd) {
    BigInt q{qd->get(), nq, 0};
    ztrim(&q);
    *quo = BigInt{qd->release(), q.len, 0};
  }
  *rem = BigInt{rd.release(), r.len, 0};
  return true;
}

// The two-digit record of a magnitude of at least 65536.
BigInt two_digit(std::uint32_t mag, Digit (&d)[2]) {
  d[0] = static_cast<Digit>(mag & kDigitMask);
  d[1] = static_cast<Digit>(mag >> kDigitBits);
  return BigInt{d, 2, 0};
}

// The magnitude of a value below 2^31 as an int.
std::int32_t small_magnitude(BigInt z) {
  DoubleDigit m = z.digits[0];
  if (z.len > 1) m |= (DoubleDigit(z.digits[1]) & (kDigitMask >> 1)) << kDigitBits;
  return static_cast<std::int32_t>(m);
}

// The sum of the k-bit chunks of |x|: since 2^k == 1 modulo 2^k - 1 it is
// congruent to x and, for x above the modulus, smaller than x.
void fold_chunks(BigInt x, std::int32_t k, BigInt* res) {
  const std::int32_t kd = (k + kDigitBits - 1) / kDigitBits;  // digits per chunk
  const int top_bits = k - kDigitBits * (kd - 1);
  const Digit top_mask = static_cast<Digit>((DoubleDigit{1} << top_bits) - 1);
  const std::int64_t bits = std::int64_t{kDigitBits} * x.len;
  // At most 2^32 chunks are added, so two digits above a chunk (and one
  // spare) hold the sum.
  const std::int32_t na = kd + 3;
  DigitsOwner acc(na);
  std::memset(acc.get(), 0, static_cast<std::size_t>(na) * sizeof(Digit));
  const auto digit_at = [&](std::int64_t j) -> DoubleDigit { return j < x.len ? x.digits[j] : 0; };
  for (std::int64_t off = 0; off < bits; off += k) {
    const std::int64_t d0 = off / kDigitBits;
    const int sh = static_cast<int>(off % kDigitBits);
    DoubleDigit carry = 0;
    for (std::int32_t t = 0; t < kd; ++t) {
      DoubleDigit chunk = digit_at(d0 + t) >> sh;
      if (sh != 0) chunk |= digit_at(d0 + t + 1) << (kDigitBits - sh);
      chunk &= t == kd - 1 ? top_mask : kDigitMask;
      const DoubleDigit s = DoubleDigit(acc[t]) + chunk + carry;
      acc[t] = static_cast<Digit>(s);
      carry = s >> kDigitBits;
    }
    for (std::int32_t t = kd; carry != 0 && t < na; ++t) {
      const DoubleDigit s = DoubleDigit(acc[t]) + carry;
      acc[t] = static_cast<Digit>(s);
      carry = s >> kDigitBits;
    }
  }
  BigInt r{acc.get(), na, 0};
  ztrim(&r);
  *res = BigInt{acc.release(), r.len, 0};
}

}  // namespace

void digits_mul_digit(BigInt v, Digit q, BigInt* p) {
  Digit* out = p->digits;
  if (q == 0) {
    out[0] = 0;
    p->len = 1;
    return;
  }
  ztrim(&v);
  DoubleDigit carry = 0;
  for (std::int32_t i = 0; i < v.len; ++i) {
    const DoubleDigit x = DoubleDigit(v.digits[i]) * q + carry;
    out[i] = static_cast<Digit>(x);
    carry = x >> kDigitBits;
  }
  out[v.len] = static_cast<Digit>(carry);
  p->len = carry ? v.len + 1 : v.len;
}

int digits_sub_at(BigInt* r, BigInt p, std::int32_t i, std::int32_t n) {
  Digit* R = r->digits + (i - n);
  const std::int32_t count = p.len < n + 1 ? p.len : n + 1;
  DoubleDigit borrow = 0;
  std::int32_t j = 0;
  for (; j < count; ++j) {
    const DoubleDigit d = DoubleDigit(R[j]) - p.digits[j] - borrow;
    R[j] = static_cast<Digit>(d);
    borrow = (d >> kDigitBits) & 1;
  }
  for (; borrow != 0 && j <= n; ++j) {
    const DoubleDigit d = DoubleDigit(R[j]) - borrow;
    R[j] = static_cast<Digit>(d);
    borrow = (d >> kDigitBits) & 1;
  }
  return static_cast<int>(borrow);
}

void digits_add_at(BigInt* r, BigInt v, std::int32_t i, std::int32_t n) {
  Digit* R = r->digits + (i - n);
  DoubleDigit carry = 0;
  for (std::int32_t j = 0; j < n; ++j) {
    const DoubleDigit s = DoubleDigit(R[j]) + v.digits[j] + carry;
    R[j] = static_cast<Digit>(s);
    carry = s >> kDigitBits;
  }
  R[n] = static_cast<Digit>(R[n] + carry);
}

void zdiv(BigInt z1, BigInt z2, BigInt* quo, BigInt* rem) {
  if (zis_zero(z2)) raise_error(kDivisionByZero);
  if (zis_zero(z1)) {
    *quo = zconst_zero;
    *rem = zconst_zero;
    return;
  }
  if (zis_one(z2)) {
    zcopy(z1, quo);
    *rem = zconst_zero;
    return;
  }
  BigInt q = zconst_zero;
  BigInt r;
  if (!long_division(z1, z2, &q, &r)) {
    r.sign = z1.sign ? 1 : 0;  // |z1| < |z2|: the remainder is z1 itself
  } else {
    q.sign = (z1.sign != 0) != (z2.sign != 0) ? 1 : 0;
  }
  *quo = q;
  *rem = r;
}

void zquo(BigInt z1, BigInt z2, BigInt* res) {
  if (zis_zero(z2)) raise_error(kDivisionByZero);
  if (zis_zero(z1)) {
    *res = zconst_zero;
    return;
  }
  if (zis_one(z2)) {
    zcopy(z1, res);
    return;
  }
  BigInt q = zconst_zero;
  BigInt r;
  const bool divided = long_division(z1, z2, &q, &r);
  zfree(r);
  if (divided) q.sign = (z1.sign != 0) != (z2.sign != 0) ? 1 : 0;
  *res = q;
}

void zmod(BigInt z, BigInt m, BigInt* res) {
  if (zis_zero(m)) raise_error(kDivisionByZero);
  if (m.sign) raise_error(kNonPositiveModulus);
  if (zis_zero(z) || zis_unit(m)) {
    *res = zconst_zero;
    return;
  }
  if (m.len == 1 && m.digits[0] == 2) {
    *res = zis_odd(z) ? zconst_one : zconst_zero;
    return;
  }
  const bool negative = z.sign != 0;
  z.sign = 0;
  const Digit hz = z.digits[z.len - 1];
  const Digit hm = m.digits[m.len - 1];

  if (z.len < m.len || (z.len == m.len && hz < hm)) {  // |z| < m
    if (negative)
      zsub(m, z, res);
    else
      zcopy(z, res);
    return;
  }
  if (!negative && z.len == m.len && hm < hz && DoubleDigit(hz) < 2 * DoubleDigit(hm)) {
    zsub(z, m, res);  // m < z < 2m
    return;
  }

  ZOwner r;
  if ((hm & (0u - hm)) == hm && zisonebit(m)) {
    // m = 2^k: keep the low k bits.
    const int k = zhighbit(m);
    zcopy(BigInt{z.digits, (k + kDigitBits - 1) / kDigitBits, 0}, r.out());
    if (k % kDigitBits != 0) {
      Digit& top = r->digits[r->len - 1];
      const Digit masked = static_cast<Digit>(top & ((DoubleDigit{1} << (k % kDigitBits)) - 1));
      if (masked != top) top = masked;  // a shared 0 or 1 is never written
    }
  } else if (m.len > 1 && m.digits[0] == kDigitMask && zisallbits(m)) {
    // m = 2^k - 1: fold the k-bit chunks together until below m.
    const std::int32_t k = zhighbit(m) + 1;
    BigInt x = z;
    while (zrel(x, m) > 0) {
      ZOwner sum;
      fold_chunks(x, k, sum.out());
      r.swap(sum);
      x = r;
    }
    if (zcmp(x, m) == 0) {
      *res = zconst_zero;
      return;
    }
    if (x.digits == z.digits) zcopy(z, r.out());  // z was already below m
  } else {
    long_division(z, m, nullptr, r.out());
  }

  BigInt rv = r.release();
  ztrim(&rv);
  r.assign(rv);
  if (negative && !zis_zero(r)) {
    zsub(m, r, res);
    return;
  }
  *res = r.release();
}

void zmuli(BigInt z, std::int32_t n, BigInt* res) {
  work_poll(static_cast<std::uint64_t>(z.len));
  if (n == 0 || zis_zero(z)) {
    *res = zconst_zero;
    return;
  }
  std::uint32_t mag = static_cast<std::uint32_t>(n);
  if (n < 0) {
    z.sign = z.sign ? 0 : 1;
    mag = 0u - mag;
  }
  const std::int32_t sign = z.sign ? 1 : 0;
  if (mag == 1) {
    BigInt r;
    zcopy(z, &r);
    r.sign = sign;
    *res = r;
    return;
  }
  const DoubleDigit lo = mag & kDigitMask;
  const DoubleDigit hi = mag >> kDigitBits;
  Digit* out = zalloc(std::int64_t{z.len} + 2);
  DoubleDigit carry = 0;
  for (std::int32_t i = 0; i < z.len; ++i) {
    const DoubleDigit x = z.digits[i] * lo + carry;
    out[i] = static_cast<Digit>(x);
    carry = x >> kDigitBits;
  }
  out[z.len] = static_cast<Digit>(carry);
  if (hi == 0) {
    *res = BigInt{out, carry ? z.len + 1 : z.len, sign};
    return;
  }
  carry = 0;
  for (std::int32_t i = 0; i < z.len; ++i) {
    const DoubleDigit x = z.digits[i] * hi + out[i + 1] + carry;
    out[i + 1] = static_cast<Digit>(x);
    carry = x >> kDigitBits;
  }
  out[z.len + 1] = static_cast<Digit>(carry);
  *res = BigInt{out, carry ? z.len + 2 : z.len + 1, sign};
}

std::int32_t zdivi(BigInt z, std::int32_t n, BigInt* res) {
  work_poll(static_cast<std::uint64_t>(z.len));
  if (n == 0) raise_error(kDivisionByZero);
  if (zis_zero(z)) {
    *res = zconst_zero;
    return 0;
  }
  std::uint32_t mag = static_cast<std::uint32_t>(n);
  if (n < 0) {
    z.sign = z.sign ? 0 : 1;
    mag = 0u - mag;
  }
  if (mag == 1) {
    BigInt r;
    zcopy(z, &r);
    r.sign = z.sign ? 1 : 0;
    *res = r;
    return 0;
  }
  if (mag < kDigitBase) {
    Digit* out = zalloc(z.len);
    DoubleDigit r = 0;
    for (std::int32_t i = z.len - 1; i >= 0; --i) {
      const DoubleDigit x = (r << kDigitBits) | z.digits[i];
      out[i] = static_cast<Digit>(x / mag);
      r = x % mag;
    }
    BigInt q{out, z.len, z.sign ? 1 : 0};
    ztrim(&q);
    if (zis_zero(q)) q.sign = 0;
    *res = q;
    return static_cast<std::int32_t>(r);
  }
  Digit nd[2];
  ZOwner rem;
  BigInt q;
  zdiv(z, two_digit(mag, nd), &q, rem.out());
  *res = q;
  return small_magnitude(rem);
}

std::int32_t zmodi(BigInt z, std::int32_t n) {
  if (n == 0) raise_error(kDivisionByZero);
  if (n < 0) raise_error(kNonPositiveModulus);
  if (zis_zero(z) || n == 1) return 0;
  if (zis_one(z)) return 1;
  const std::uint32_t mag = static_cast<std::uint32_t>(n);
  if (mag >= kDigitBase) {
    Digit nd[2];
    ZOwner r;
    zmod(z, two_digit(mag, nd), r.out());
    return small_magnitude(r);
  }
  DoubleDigit r = 0;
  for (std::int32_t i = z.len - 1; i >= 0; --i) r = ((r << kDigitBits) | z.digits[i]) % mag;
  if (z.sign && r != 0) r = mag - r;
  return static_cast<std::int32_t>(r);
}

}  // namespace qx
