// Factorials, prime products, permutations, combinations, Fibonacci numbers,
// integer powers and powers of ten.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "binding/escape.h"
#include "integer/integer.h"
#include "numtheory/numtheory.h"
#include "rational/rational.h"

namespace qx {
namespace {


// A product of many small factors gathered in a machine word, so that the
// big result is only ever multiplied by one word (zmuli). Once the word
// reaches 2^15 - 1 it goes into the big result, so that every pass over the
// big result takes at least 15 bits of factors.
constexpr std::uint32_t kWordFlush = 32767;

class WordProduct {
 public:
  void times(std::uint32_t m) {
    // A factor that would push the word past 2^31 - 1 starts a new word.
    if (std::uint64_t{acc_} * m > kMaxInt) {
      flush();
      acc_ = m;
    } else {
      acc_ *= m;
    }
    if (acc_ >= kWordFlush) {
      flush();
      acc_ = 1;
    }
  }
  // The product so far; the word is folded in first.
  ZOwner& finish() {
    if (acc_ > 1) flush();
    acc_ = 1;
    return big_;
  }

 private:
  void flush() {
    ZOwner t;
    zmuli(big_, static_cast<std::int32_t>(acc_), t.out());
    big_.swap(t);
  }

  ZOwner big_{zconst_one};
  std::uint32_t acc_ = 1;
};

// The argument n of fact and pfact as a machine integer.
std::int32_t factorial_arg(const BigInt& n) {
  if (zis_neg(n)) raise_error("Negative argument for factorial");
  if (!zis_int31(n)) raise_error("Very large factorial");
  return ztoi(n);
}

// acc = acc * f, by a word when f fits one.
void mul_into(ZOwner& acc, BigInt f) {
  ZOwner t;
  if (zis_int31(f))
    zmuli(acc, ztoi(f), t.out());
  else
    zmul(acc, f, t.out());
  acc.swap(t);
}

void decrement(ZOwner& z) {
  ZOwner t;
  zsub(z, zconst_one, t.out());
  z.swap(t);
}

}  // namespace

bool odd_is_prime(std::uint32_t i) {
  for (std::uint64_t d = 3; d * d <= i; d += 2)
    if (i % d == 0) return false;
  return true;
}

void zfact(BigInt n, BigInt* res) {
  const std::int32_t k_max = factorial_arg(n);
  // Odd parts go into the word product; the factors 2 are only counted and
  // put back by one shift at the end.
  WordProduct prod;
  std::int64_t twos = 0;
  for (std::int32_t k = k_max; k >= 2; --k) {
    std::uint32_t m = static_cast<std::uint32_t>(k);
    const int tz = std::countr_zero(m);
    twos += tz;
    m >>= tz;
    if (m > 1) prod.times(m);
  }
  ZOwner& odd = prod.finish();
  // n! has fewer than n bits of twos, and n < 2^31.
  zshift(odd, static_cast<std::int32_t>(twos), res);
}

void zpfact(BigInt n, BigInt* res) {
  const std::int32_t limit = factorial_arg(n);
  WordProduct prod;
  if (limit >= 2) prod.times(2);
  for (std::uint32_t i = 3; i <= static_cast<std::uint32_t>(limit); i += 2)
    if (odd_is_prime(i)) prod.times(i);
  *res = prod.finish().release();
}

void zperm(BigInt n, BigInt k, BigInt* res) {
  if (zis_neg(n) || zis_neg(k)) raise_error("Negative argument for permutation");
  if (zrel(n, k) < 0) raise_error("Second arg larger than first in permutation");
  if (!zis_int31(k)) raise_error("Very large permutation");
  // perm(n, 0) is n: the product starts from n and takes k - 1 more factors.
  const std::int32_t count = ztoi(k);
  ZOwner result;
  zcopy(n, result.out());
  ZOwner cur;
  zsub(n, zconst_one, cur.out());
  for (std::int32_t i = 1; i < count; ++i) {
    mul_into(result, cur);
    decrement(cur);
  }
  *res = result.release();
}

void zcomb(BigInt n, BigInt k, BigInt* res) {
  if (zis_neg(n) || zis_neg(k)) raise_error("Negative argument for combinatorial");
  ZOwner d;
  zsub(n, k, d.out());
  if (zis_neg(d)) raise_error("Second arg larger than first for combinatorial");
  // comb(n, k) == comb(n, n - k): run over the smaller side that fits a word.
  const bool k_fits = zis_int31(k);
  const bool d_fits = zis_int31(d);
  if (!k_fits && !d_fits) raise_error("Very large combinatorial");
  std::int32_t j;
  if (!k_fits)
    j = ztoi(d);
  else if (!d_fits)
    j = ztoi(k);
  else
    j = std::min(ztoi(k), ztoi(d));
  // Before the division of step i the running value is
  // comb(n, i - 1) * (n - i + 1) = i * comb(n, i), so every division is exact.
  ZOwner result(zconst_one);
  ZOwner cur;
  zcopy(n, cur.out());
  for (std::int64_t i = 1; i <= j; ++i) {
    mul_into(result, cur);
    ZOwner q;
    zdivi(result, static_cast<std::int32_t>(i), q.out());
    result.swap(q);
    decrement(cur);
  }
  *res = result.release();
}

void zfib(BigInt n, BigInt* res) {
  if (!zis_int31(n)) raise_error("Very large Fibonacci number");
  const std::int32_t v = ztoi(n);
  const std::uint32_t i = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  if (i == 0) {
    *res = zconst_zero;
    return;
  }
  const std::int32_t sign = (v < 0 && i % 2 == 0) ? 1 : 0;  // F(-i) = (-1)^(i+1) F(i)
  if (i <= 2) {
    *res = zconst_one;
    res->sign = sign;
    return;
  }
  // Doubling on (F(m-1), F(m), F(m+1)) from the top bit of i down:
  //   F(2m+1) = F(m+1)^2 + F(m)^2,  F(2m) = F(m+1)^2 - F(m-1)^2,
  // three squarings per bit and no general multiplication. The last step
  // needs only the middle value, so it skips one of its squarings.
  ZOwner a(zconst_zero), b(zconst_one), c(zconst_one);
  for (int bit = static_cast<int>(std::bit_width(static_cast<std::uint32_t>(i))) - 2; bit >= 0; --bit) {
    const bool set = (i >> bit) & 1;
    const bool last = bit == 0;
    ZOwner sc, sb, sa;
    zsquare(c, sc.out());
    if (!last || set) zsquare(b, sb.out());
    if (!last || !set) zsquare(a, sa.out());
    ZOwner f2m1, f2m;
    if (!last || set) zadd(sc, sb, f2m1.out());
    if (!last || !set) zsub(sc, sa, f2m.out());
    if (last) {
      *res = (set ? f2m1 : f2m).release();
      res->sign = zis_zero(*res) ? 0 : sign;
      return;
    }
    ZOwner third;
    if (set) {
      zadd(f2m, f2m1, third.out());
      a.swap(f2m);
      b.swap(f2m1);
      c.swap(third);
    } else {
      zsub(f2m1, f2m, third.out());
      a.swap(third);
      b.swap(f2m);
      c.swap(f2m1);
    }
  }
}

void zpowi(BigInt z, BigInt e, BigInt* res) {
  const std::int32_t sign = (zis_neg(z) && zis_odd(e)) ? 1 : 0;
  z.sign = 0;
  e.sign = 0;
  if (zis_zero(e) && !zis_zero(z)) {
    *res = zconst_one;
    return;
  }
  // 0 and +-1 come before the size test, so they accept any exponent.
  if (zis_abs_le1(z)) {
    *res = zis_zero(z) ? zconst_zero : zconst_one;
    res->sign = zis_zero(z) ? 0 : sign;
    return;
  }
  if (!zis_int31(e)) raise_error("Raising to very large power");
  const std::int32_t p = ztoi(e);
  BigInt r;
  if (z.len == 1 && z.digits[0] == 2) {
    zbitvalue(p, &r);
  } else if (z.len == 1 && z.digits[0] == 10) {
    ztenpow(p, &r);
  } else if (p == 1) {
    zcopy(z, &r);
  } else if (p <= 4) {
    ZOwner sq;
    zsquare(z, sq.out());
    if (p == 2)
      r = sq.release();
    else if (p == 3)
      zmul(sq, z, &r);
    else
      zsquare(sq, &r);
  } else {
    // Powers of two in the base come out as one shift by t * p bits, so the
    // binary powering works on the odd part only.
    ZOwner odd;
    const int t = zis_odd(z) ? 0 : zlowbit(z);
    if (t != 0) {
      zshift(z, -t, odd.out());
      z = odd;
    }
    const std::int64_t shift = std::int64_t{t} * p;
    if (shift > kMaxInt) raise_error(kNoMemory);
    // Left to right: the top bit and the one below it start as z^2 or z^3.
    const int top = static_cast<int>(std::bit_width(static_cast<std::uint32_t>(p))) - 1;
    ZOwner acc;
    zsquare(z, acc.out());
    if ((p >> (top - 1)) & 1) mul_into(acc, z);
    for (int bit = top - 2; bit >= 0; --bit) {
      ZOwner sq;
      zsquare(acc, sq.out());
      acc.swap(sq);
      if ((p >> bit) & 1) mul_into(acc, z);
    }
    if (shift != 0) {
      zshift(acc, static_cast<std::int32_t>(shift), &r);
    } else {
      r = acc.release();
    }
  }
  r.sign = zis_zero(r) ? 0 : sign;
  *res = r;
}

void ztenpow(std::int32_t n, BigInt* res) {
  if (n <= 0) {
    *res = zconst_one;
    return;
  }
  // 10^n as the product of the table entries 10^(2^i) for the bits of n.
  ZOwner result(zconst_one);
  for (int i = 0; n != 0; ++i, n >>= 1) {
    if ((n & 1) == 0) continue;
    const BigInt& entry = tenpower(i);
    ZOwner t;
    if (zis_one(result))
      zcopy(entry, t.out());
    else
      zmul(result, entry, t.out());
    result.swap(t);
  }
  *res = result.release();
}

}  // namespace qx
