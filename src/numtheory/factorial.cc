// Factorials, prime products, permutations, combinations, Fibonacci numbers,
// integer powers and powers of ten.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "base/escape.h"
#include "integer/integer.h"
#include "numtheory/numtheory.h"
#include "rational/rational.h"

namespace qx {
namespace {


// ------------------------------------------------------------ size refusals
// A BigInt has fewer than 2^31 bits. Where a lower bound on log2 of a
// result is cheap to find before the work, a result that certainly cannot
// be held is refused at once instead of after minutes of products.
constexpr double kMaxResultBits = 2147483648.0;

// Intermediate values are kept this far below the limit.
constexpr double kSizeMargin = 1 << 20;

void refuse_unless_fits(double log2_lower_bound) {
  if (log2_lower_bound >= kMaxResultBits) raise_error(kNoMemory);
}

// log2 n! >= n log2(n / e) (Stirling).
double log2_factorial_lower(double n) { return n <= 2 ? 0 : n * std::log2(n / std::numbers::e); }

// log2 of n choose k, 0 < k < n, from below: n H(k/n) - log2(8 k (n - k) / n) / 2,
// with H the binary entropy.
double log2_binomial_lower(double n, double k) {
  const double p = k / n;
  const double h = -p * std::log2(p) - (1 - p) * std::log2(1 - p);
  return n * h - 0.5 * std::log2(8 * k * (n - k) / n);
}

// ------------------------------------------------------------ word products
constexpr int kWordLeaf = prime_product_leaf;

// The product of the n words w[0 .. n-1], each below 2^31, n <= kWordLeaf:
// factors are packed into a word while their product stays below 2^32,
// and the buffer is multiplied in place by each packed word.
void leaf_product(const std::uint32_t* w, int n, BigInt* res) {
  static_assert(kDigitBits == 32, "a packed word is one digit");
  Digit d[kWordLeaf + 1] = {1};
  int len = 1;
  auto times = [&](std::uint64_t m) {
    std::uint64_t carry = 0;
    for (int j = 0; j < len; ++j) {
      const std::uint64_t t = d[j] * m + carry;
      d[j] = static_cast<Digit>(t);
      carry = t >> 32;
    }
    if (carry != 0) d[len++] = static_cast<Digit>(carry);
  };
  std::uint64_t acc = 1;
  for (int i = 0; i < n; ++i) {
    if (acc * w[i] >> 32 != 0) {
      times(acc);
      acc = 1;
    }
    acc *= w[i];
  }
  if (acc > 1) times(acc);
  BigInt z{zalloc(len), len, 0};
  std::copy(d, d + len, z.digits);
  *res = z;
}

// The product of the n words w[0 .. n-1], each below 2^31.
void words_product(const std::uint32_t* w, int n, BigInt* res) {
  if (n <= kWordLeaf) {
    leaf_product(w, n, res);
    return;
  }
  ZOwner left, right;
  words_product(w, n / 2, left.out());
  words_product(w + n / 2, n - n / 2, right.out());
  work_poll(std::uint64_t{static_cast<std::uint32_t>(left->len)} + static_cast<std::uint32_t>(right->len));
  zmul(left, right, res);
}

// Factorials and prime products visit their range in chunks of this many
// integers, each of which yields at most this many factor words.
constexpr std::uint32_t kChunk = 4096;

// The product of the factor words that chunk(lo, hi, words) writes for the
// integers in [lo, hi), over a balanced tree of the chunks.
template <class Chunk>
void range_product(std::uint32_t lo, std::uint32_t hi, const Chunk& chunk, BigInt* res) {
  if (hi - lo <= kChunk) {
    std::uint32_t words[kChunk];
    const int n = chunk(lo, hi, words);
    work_poll(hi - lo);
    words_product(words, n, res);
    return;
  }
  const std::uint32_t mid = lo + (hi - lo) / 2;
  ZOwner left, right;
  range_product(lo, mid, chunk, left.out());
  range_product(mid, hi, chunk, right.out());
  work_poll(std::uint64_t{static_cast<std::uint32_t>(left->len)} + static_cast<std::uint32_t>(right->len));
  zmul(left, right, res);
}

// The odd primes below sieve_prime_bound (every prime factor a sieve of
// numbers below 2^31 needs), computed on first use.
constexpr std::uint32_t kSievePrimeBound = sieve_prime_bound;
static_assert(std::uint64_t{kSievePrimeBound} * kSievePrimeBound >= std::uint64_t{1} << 31);
constexpr int kSievePrimeCount = 6541;  // odd primes below 2^16

struct SievePrimes {
  std::uint32_t p[kSievePrimeCount];
  int n = 0;
};

const SievePrimes& sieve_primes() {
  // Eratosthenes over the odd numbers below 2^16 (trial division of each
  // took 1.3 ms, most of a first 20000!).
  static const SievePrimes primes = [] {
    SievePrimes s;
    bool composite[kSievePrimeBound / 2] = {};  // composite[k]: 2k + 1
    for (std::uint32_t k = 1; k < kSievePrimeBound / 2; ++k) {
      if (composite[k]) continue;
      const std::uint32_t p = 2 * k + 1;
      s.p[s.n++] = p;
      for (std::uint32_t m = p * p / 2; m < kSievePrimeBound / 2; m += p) composite[m] = true;
    }
    return s;
  }();
  return primes;
}

// visit(p) for each prime p in [lo, hi) (hi - lo <= kChunk, hi <= 2^31),
// in increasing order.
template <class Visit>
void for_primes_in(std::uint32_t lo, std::uint32_t hi, const Visit& visit) {
  const SievePrimes& base = sieve_primes();
  if (lo <= 2 && 2 < hi) visit(2u);
  if (hi <= kSievePrimeBound) {
    // Within the table: its primes are the answer.
    for (const std::uint32_t* p = std::lower_bound(base.p, base.p + base.n, lo); p != base.p + base.n && *p < hi; ++p)
      visit(*p);
    return;
  }
  bool composite[kChunk] = {};
  for (int i = 0; i < base.n; ++i) {
    const std::uint64_t p = base.p[i];
    if (p * p >= hi) break;
    std::uint64_t m = std::max<std::uint64_t>(p * p, (lo + p - 1) / p * p);
    if (m % 2 == 0) m += p;
    for (; m < hi; m += 2 * p) composite[m - lo] = true;
  }
  for (std::uint32_t i = std::max<std::uint32_t>(lo | 1, 3); i < hi; i += 2)
    if (!composite[i - lo]) visit(i);
}

// For each prime p in [lo, hi) (hi - lo <= kChunk, hi <= 2^31), in
// increasing order: words[count++] = factor(p) unless it is 1. Returns
// the count.
template <class Factor>
int primes_in(std::uint32_t lo, std::uint32_t hi, const Factor& factor, std::uint32_t* words) {
  int count = 0;
  for_primes_in(lo, hi, [&](std::uint32_t p) {
    const std::uint32_t f = factor(p);
    if (f > 1) words[count++] = f;
  });
  return count;
}

// The argument n of fact and pfact as a machine integer.
std::int32_t factorial_arg(const BigInt& n) {
  if (zis_neg(n)) raise_error(ErrorClass::kDomain, "Negative argument for factorial");
  if (!zfits_int31(n)) raise_error(ErrorClass::kOverflow, "Very large factorial");
  return ztoi(n);
}

// acc = acc * f, by a word when f fits one.
void mul_into(ZOwner& acc, BigInt f) {
  ZOwner t;
  if (zfits_int31(f))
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
  refuse_unless_fits(log2_factorial_lower(k_max));
  // n! = 2^(n - popcount n) times the odd primes p <= n, each to the power
  // e(p) = sum floor(n / p^j) (Legendre). Grouped by the bits of the
  // exponents, n! / 2^... = prod A_i^(2^i) with A_i the product of the odd
  // primes whose e(p) has bit i set, which comes out of
  // r = A_k; r = r^2 A_i for i = k - 1 .. 0: the work is mostly in these
  // steps, the last on a value of half the result's length, and the prime
  // products are short (A_0 has about n bits). One sieve over [3, n]
  // hands each prime to the lists of the bits of its exponent; each A_i is
  // then a balanced product tree of its list.
  const auto top = static_cast<std::uint32_t>(k_max);
  ZOwner odd(zconst_one);
  if (top >= 3) {
    auto exponent = [top](std::uint32_t p) {
      if (std::uint64_t{p} * p > top) return top / p;
      std::uint32_t e = 0;
      for (std::uint64_t q = p; q <= top; q *= p) e += static_cast<std::uint32_t>(top / q);
      return e;
    };
    const int groups = static_cast<int>(std::bit_width(exponent(3)));
    // e(p) >= 2^i needs p <= n / 2^i + 1, and there are fewer than
    // 1.25506 x / ln x primes up to x > 1 (Rosser and Schoenfeld).
    std::uint32_t at[32];
    std::uint32_t count[32];
    std::size_t room = 0;
    for (int i = 0; i < groups; ++i) {
      const double x = std::min(top, (top >> i) + 1);
      at[i] = static_cast<std::uint32_t>(room);
      count[i] = 0;
      room += static_cast<std::size_t>(1.25506 * x / std::log(x)) + 2;
    }
    // The groups (about 2n bits in all) are made before the squarings, so
    // that the lists (32 bits a prime) are gone when the values are large.
    ZOwner group[32];
    {
      QxArray<std::uint32_t> lists(room);
      std::uint32_t* const list = lists.get();
      for (std::uint32_t lo = 3; lo <= top; lo += std::min(kChunk, top + 1 - lo)) {
        const std::uint32_t hi = lo + std::min(kChunk, top + 1 - lo);
        for_primes_in(lo, hi, [&](std::uint32_t p) {
          for (std::uint32_t e = exponent(p); e != 0; e &= e - 1) {
            const int i = std::countr_zero(e);
            list[at[i] + count[i]++] = p;
          }
        });
        work_poll(hi - lo);
      }
      for (int i = 0; i < groups; ++i) words_product(list + at[i], static_cast<int>(count[i]), group[i].out());
    }
    for (int i = groups - 1; i >= 0; --i) {
      ZOwner part, next;
      if (odd->len >= fact_fused_digits) {
        zmul(odd, group[i], part.out());
        work_poll(static_cast<std::uint32_t>(part->len));
        zmul(part, odd, next.out());
      } else {
        zsquare(odd, part.out());
        work_poll(static_cast<std::uint32_t>(part->len));
        zmul(part, group[i], next.out());
      }
      odd.swap(next);
      group[i] = ZOwner();
    }
  }
  const int twos = static_cast<int>(top) - std::popcount(top);
  zshift(odd, twos, res);
}

void zpfact(BigInt n, BigInt* res) {
  const std::int32_t limit = factorial_arg(n);
  // The primes up to n multiply to e^theta(n), and theta(n) > n (1 - 1/ln n)
  // for n >= 41 (Rosser and Schoenfeld).
  if (limit >= 41) refuse_unless_fits(limit * (1 - 1 / std::log(static_cast<double>(limit))) / std::numbers::ln2);
  if (limit < 2) {
    *res = zconst_one;
    return;
  }
  range_product(2, static_cast<std::uint32_t>(limit) + 1, [](std::uint32_t lo, std::uint32_t hi, std::uint32_t* words) {
    return primes_in(lo, hi, [](std::uint32_t p) { return p; }, words);
  }, res);
}

namespace {

// n (n - 1) ... (n - hi + 1) / (n (n - 1) ... (n - lo + 1)): the factors
// n - i for lo <= i < hi, over a balanced tree.
void falling_product(BigInt n, std::int32_t lo, std::int32_t hi, BigInt* res) {
  constexpr std::int32_t kLeaf = 4;
  if (hi - lo <= kLeaf) {
    ZOwner acc(zconst_one);
    for (std::int32_t i = lo; i < hi; ++i) {
      ZOwner off, f;
      itoz(i, off.out());
      zsub(n, off, f.out());
      mul_into(acc, f);
    }
    *res = acc.release();
    return;
  }
  const std::int32_t mid = lo + (hi - lo) / 2;
  ZOwner left, right;
  falling_product(n, lo, mid, left.out());
  falling_product(n, mid, hi, right.out());
  work_poll(std::uint64_t{static_cast<std::uint32_t>(left->len)} + static_cast<std::uint32_t>(right->len));
  zmul(left, right, res);
}

}  // namespace

void zperm(BigInt n, BigInt k, BigInt* res) {
  if (zis_neg(n) || zis_neg(k)) raise_error(ErrorClass::kDomain, "Negative argument for permutation");
  if (zrel(n, k) < 0) raise_error(ErrorClass::kDomain, "Second arg larger than first in permutation");
  if (!zfits_int31(k)) raise_error(ErrorClass::kOverflow, "Very large permutation");
  // perm(n, 0) is n; otherwise the k factors n, n - 1, ..., n - k + 1 over a
  // balanced tree.
  const std::int32_t count = ztoi(k);
  if (count == 0) {
    zcopy(n, res);
    return;
  }
  // Every factor is at least n - k + 1 >= 2^h.
  ZOwner diff, low;
  zsub(n, k, diff.out());
  zadd(diff, zconst_one, low.out());
  refuse_unless_fits(static_cast<double>(count) * zhighbit(low));
  falling_product(n, 0, count, res);
}

namespace {

// comb(n, j) for n < 2^31 as the product of its prime powers: the exponent
// of p is sum over p^i <= n of floor(n / p^i) - floor(j / p^i) -
// floor((n - j) / p^i) (Legendre), and each p^e divides the binomial, so
// is at most n (Kummer) and fits a word.
void binomial_by_primes(std::uint32_t n, std::uint32_t j, BigInt* res) {
  const std::uint32_t d = n - j;
  auto power = [=](std::uint32_t p) {
    std::uint32_t f = 1;
    for (std::uint64_t q = p; q <= n; q *= p)
      if (n / q - j / q - d / q != 0) f *= p;
    return f;
  };
  range_product(2, n + 1, [&](std::uint32_t lo, std::uint32_t hi, std::uint32_t* words) {
    return primes_in(lo, hi, power, words);
  }, res);
}

}  // namespace

void zcomb(BigInt n, BigInt k, BigInt* res) {
  if (zis_neg(n) || zis_neg(k)) raise_error(ErrorClass::kDomain, "Negative argument for combinatorial");
  ZOwner d;
  zsub(n, k, d.out());
  if (zis_neg(d)) raise_error(ErrorClass::kDomain, "Second arg larger than first for combinatorial");
  // comb(n, k) == comb(n, n - k): run over the smaller side that fits a word.
  const bool k_fits = zfits_int31(k);
  const bool d_fits = zfits_int31(d);
  if (!k_fits && !d_fits) raise_error(ErrorClass::kOverflow, "Very large combinatorial");
  std::int32_t j;
  if (!k_fits)
    j = ztoi(d);
  else if (!d_fits)
    j = ztoi(k);
  else
    j = std::min(ztoi(k), ztoi(d));
  if (j == 0) {
    *res = zconst_one;
    return;
  }
  const bool n_fits = zfits_int31(n);
  const std::int32_t nw = n_fits ? ztoi(n) : 0;
  // comb(n, j) grows with n, so a lower bound of n gives one of the result.
  const double n_low = n_fits ? nw : std::floor(std::exp2(zlog2_lower(n)));
  if (j < n_low) refuse_unless_fits(log2_binomial_lower(n_low, j));
  const int h = zhighbit(n);  // n < 2^(h + 1)
  if (n_fits && std::int64_t{j} * comb_sieve_share >= nw) {
    binomial_by_primes(static_cast<std::uint32_t>(nw), static_cast<std::uint32_t>(j), res);
    return;
  }
  // A small j against n: n (n-1) ... (n-j+1) / j!, whose numerator has at
  // most j (h + 1) bits. When that could not be held although the result
  // can, the running product is divided as it goes instead: before the
  // division of step i the running value is comb(n, i - 1) * (n - i + 1) =
  // i * comb(n, i), so every division is exact.
  if (static_cast<double>(j) * (h + 1) < kMaxResultBits - kSizeMargin) {
    ZOwner num, den;
    falling_product(n, 0, j, num.out());
    ZOwner jz;
    itoz(j, jz.out());
    zfact(jz, den.out());
    zquo(num, den, res);
    return;
  }
  ZOwner result(zconst_one);
  ZOwner cur;
  zcopy(n, cur.out());
  for (std::int64_t i = 1; i <= j; ++i) {
    mul_into(result, cur);
    ZOwner q;
    zdivi(result, static_cast<std::int32_t>(i), q.out());
    result.swap(q);
    decrement(cur);
    work_poll(static_cast<std::uint32_t>(result->len));
  }
  *res = result.release();
}

void zfib(BigInt n, BigInt* res) {
  if (!zfits_int31(n)) raise_error(ErrorClass::kOverflow, "Very large Fibonacci number");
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
  // Doubling on (F(m-1), F(m)) from the top bit of i down, two squarings
  // per bit:
  //   F(2m-1) = F(m)^2 + F(m-1)^2,  F(2m+1) = 4 F(m)^2 - F(m-1)^2 + 2 (-1)^m,
  //   F(2m) = F(2m+1) - F(2m-1).
  // The last step needs one value only: F(2m+1) as above, or
  // F(2m) = F(m) (F(m) + 2 F(m-1)) by one product.
  ZOwner a(zconst_zero), b(zconst_one);  // F(m-1), F(m) for m = 1
  std::uint32_t m = 1;
  for (int bit = static_cast<int>(std::bit_width(i)) - 2; bit >= 0; --bit) {
    const bool set = (i >> bit) & 1;
    if (bit == 0 && !set) {
      ZOwner twice, sum;
      zshift(a, 1, twice.out());
      zadd(b, twice, sum.out());
      zmul(b, sum, res);
      res->sign = sign;
      return;
    }
    ZOwner sb, sa;
    zsquare(b, sb.out());
    zsquare(a, sa.out());
    work_poll(3 * static_cast<std::uint32_t>(b->len));
    // 4 F(m)^2 - F(m-1)^2 + 2 (-1)^m.
    ZOwner four, up;
    zshift(sb, 2, four.out());
    zsub(four, sa, up.out());
    const BigInt two{digits_two, 1, (m & 1) ? 1 : 0};
    ZOwner odd_next;  // F(2m+1)
    zadd(up, two, odd_next.out());
    if (bit == 0) {
      *res = odd_next.release();
      res->sign = sign;
      return;
    }
    ZOwner odd_prev;  // F(2m-1)
    zadd(sb, sa, odd_prev.out());
    ZOwner even;  // F(2m)
    zsub(odd_next, odd_prev, even.out());
    if (set) {
      a.swap(even);
      b.swap(odd_next);
      m = 2 * m + 1;
    } else {
      a.swap(odd_prev);
      b.swap(even);
      m = 2 * m;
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
  if (!zfits_int31(e)) raise_error(ErrorClass::kOverflow, "Raising to very large power");
  const std::int32_t p = ztoi(e);
  refuse_unless_fits(p * zlog2_lower(z));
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
      work_poll(static_cast<std::uint32_t>(acc->len));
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
  refuse_unless_fits(n * std::numbers::log2e / std::numbers::log10e * (1 - 1e-12));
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
