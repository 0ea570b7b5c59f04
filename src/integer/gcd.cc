// Greatest common divisor (Euclidean steps while the lengths are far apart,
// the half-gcd for long values, then Lehmer's method) and what is built on
// it.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "base/escape.h"
#include "base/wide.h"
#include "integer/integer.h"
#include "integer/kernel.h"
#include "integer/limbs.h"

namespace qx {

namespace {

// The gcd runs on 64-bit words whatever the digit width: a word holds
// several digits (or one), and its products fit the 128-bit type.
using Word = std::uint64_t;
using WideWord = UWide128;
constexpr int kWordBits = 64;
constexpr int kDigitsPerWord = kWordBits / kDigitBits;
static_assert(kWordBits % kDigitBits == 0);

// Words are limbs; their buffers come from Tcl's allocator.
static_assert(sizeof(Word) == sizeof(Limb));
using WordBuffer = LimbBuffer;

std::int32_t words_for(std::int32_t digits) { return (digits + kDigitsPerWord - 1) / kDigitsPerWord; }

// z's magnitude into w (room for words_for(z.len) words); returns the
// length without leading zero words (at least 1).
std::int32_t pack_words(BigInt z, Word* w) {
  std::int32_t n = words_for(z.len);
  for (std::int32_t i = 0; i < n; ++i) w[i] = 0;
  for (std::int32_t i = 0; i < z.len; ++i)
    w[i / kDigitsPerWord] |= Word{z.digits[i]} << (kDigitBits * (i % kDigitsPerWord));
  while (n > 1 && w[n - 1] == 0) --n;
  return n;
}

// The value of z, of at most kDigitsPerWord digits, as one word.
Word word_of(BigInt z) {
  Word w = 0;
  for (std::int32_t i = z.len - 1; i >= 0; --i) w = (w << (kDigitBits % kWordBits)) | z.digits[i];
  return w;
}

// The value of n words as a normalized BigInt.
void unpack_words(const Word* w, std::int32_t n, BigInt* res) {
  const std::int32_t len = n * kDigitsPerWord;
  BigInt z{zalloc(len), len, 0};
  for (std::int32_t i = 0; i < len; ++i)
    z.digits[i] = static_cast<Digit>(w[i / kDigitsPerWord] >> (kDigitBits * (i % kDigitsPerWord)));
  ztrim(&z);
  *res = z;
}

std::int32_t trim_words(const Word* x, std::int32_t n) {
  while (n > 1 && x[n - 1] == 0) --n;
  return n;
}

bool is_zero_words(const Word* x, std::int32_t n) { return n == 1 && x[0] == 0; }

// Lehmer's step reads the leading bits of u, and the bits of v at the same
// positions: kLeadBits of them into a signed word, or, for long values,
// kWideLeadBits into a signed double word, which decides about twice as
// many quotients per pass over the values. Either way the cofactors it
// gathers stay below 2^62, so that they and every sum of the step fit.
using WideLead = SWide128;
constexpr int kLeadBits = 62;
constexpr int kWideLeadBits = 125;

// Bits s .. s + bits - 1 of the n words of x (zero beyond them), bits <= 125.
WideLead lead_bits(const Word* x, std::int32_t n, std::int64_t s, int bits) {
  const auto w = static_cast<std::int32_t>(s / kWordBits);
  const int b = static_cast<int>(s % kWordBits);
  auto word = [&](std::int32_t i) -> Word { return i < n ? x[i] : 0; };
  WideWord v = (WideWord{word(w + 1)} << kWordBits) | word(w);
  v >>= b;
  if (b != 0) v |= WideWord{word(w + 2)} << (2 * kWordBits - b);
  return static_cast<WideLead>(v & ((WideWord{1} << bits) - 1));
}

// The cofactors of one Lehmer step: (u, v) becomes (a u + b v, c u + d v).
// a and b have opposite signs, and so have c and d.
struct Cofactors {
  std::int64_t a = 1, b = 0, c = 0, d = 1;
};
constexpr std::int64_t kCofactorBound = std::int64_t{1} << 62;

// floor(n / d) for n >= 0, d > 0; the quotients of Euclid's algorithm are
// mostly 1, 2 or 3 (two in three by the Gauss-Kuzmin law), found here by
// subtraction instead of a division.
template <class T>
T quotient(T n, T d) {
  if ((n >> 2) >= d) return n / d;
  T q = 0;
  while (n >= d) {
    n -= d;
    ++q;
  }
  return q;
}

// Knuth 4.5.2 Algorithm L on the leading bits uh >= vh of u >= v: a
// quotient of the leading bits is a quotient of u by v when the two
// extreme estimates, (uh + a) / (vh + c) and (uh + b) / (vh + d), agree.
// b == 0 on return means that not even the first quotient was certain.
//
// Floored, a step is also refused unless its remainder stays at least
// floor: with the leading bits taken from bit k on, the true remainder
// c u + d v is 2^k (c uh + d vh) plus c and d times values below 2^k, of
// opposite signs, so a leading-bits remainder r >= floor + max(|c|, |d|)
// puts the true one at 2^k floor or more (the half-gcd's bound).
template <class T, bool Floored = false>
Cofactors lehmer_cofactors(T uh, T vh, T floor = 0) {
  Cofactors t;
  for (;;) {
    const T den1 = vh + t.c;
    const T den2 = vh + t.d;
    if (den1 <= 0 || den2 <= 0) break;
    const T q = quotient<T>(uh + t.a, den1);
    if (q != quotient<T>(uh + t.b, den2)) break;
    // q >= 2^62 would make |d| at least as large.
    if (q >= kCofactorBound) break;
    // In double words: q and the cofactors are below 2^62.
    const WideLead c = t.a - WideLead{q} * t.c;
    const WideLead d = t.b - WideLead{q} * t.d;
    if (c >= kCofactorBound || -c >= kCofactorBound || d >= kCofactorBound || -d >= kCofactorBound) break;
    const T r = static_cast<T>(uh - WideLead{q} * vh);
    if constexpr (Floored) {
      const WideLead cmax = std::max(c < 0 ? -c : c, d < 0 ? -d : d);
      if (WideLead{r} < WideLead{floor} + cmax) break;
    }
    t.a = t.c;
    t.b = t.d;
    t.c = static_cast<std::int64_t>(c);
    t.d = static_cast<std::int64_t>(d);
    uh = vh;
    vh = r;
  }
  return t;
}

// One word of p x - q y over n words (p, q < 2^62, the result known to be
// non-negative and below 2^(64 n)): p x - q y plus the signed carry from
// the word below lies within 2^127 in magnitude, so one signed double word
// holds it and its top word is the next carry.
struct Combination {
  Word p, q;
  std::int64_t carry = 0;
  Word step(Word x, Word y) {
    using SignedWide = SWide128;
    const SignedWide s = static_cast<SignedWide>(WideWord{p} * x) - static_cast<SignedWide>(WideWord{q} * y) + carry;
    carry = static_cast<std::int64_t>(s >> kWordBits);
    return static_cast<Word>(s);
  }
};

// nu = a u + b v and nv = c u + d v in one pass over u and v, for
// cofactor pairs of opposite signs (one may be zero); SwapFirst and
// SwapSecond say which pair takes v as its positive term.
template <bool SwapFirst, bool SwapSecond>
void combine_both(Word* nu, Word* nv, const Word* u, const Word* v, std::int32_t n, Combination first,
                  Combination second) {
  for (std::int32_t i = 0; i < n; ++i) {
    const Word x = u[i];
    const Word y = v[i];
    nu[i] = SwapFirst ? first.step(y, x) : first.step(x, y);
    nv[i] = SwapSecond ? second.step(y, x) : second.step(x, y);
  }
}

// (nu, nv) = (a u + b v, c u + d v) for the cofactors of a Lehmer step.
void apply_cofactors(Word* nu, Word* nv, const Word* u, const Word* v, std::int32_t n, const Cofactors& t) {
  const bool swap_first = t.b > 0;
  const bool swap_second = t.d > 0;
  const Combination first = swap_first ? Combination{static_cast<Word>(t.b), static_cast<Word>(-t.a)}
                                       : Combination{static_cast<Word>(t.a), static_cast<Word>(-t.b)};
  const Combination second = swap_second ? Combination{static_cast<Word>(t.d), static_cast<Word>(-t.c)}
                                         : Combination{static_cast<Word>(t.c), static_cast<Word>(-t.d)};
  if (swap_first) {
    if (swap_second)
      combine_both<true, true>(nu, nv, u, v, n, first, second);
    else
      combine_both<true, false>(nu, nv, u, v, n, first, second);
  } else if (swap_second) {
    combine_both<false, true>(nu, nv, u, v, n, first, second);
  } else {
    combine_both<false, false>(nu, nv, u, v, n, first, second);
  }
}

// Lehmer's gcd of the nonzero values of x and y (Knuth 4.5.2 Algorithm L):
// the leading bits decide a run of Euclid's quotients in machine words,
// and one pass of word products over both values then applies the whole
// run, about 30 bits of reduction where the binary method takes a pass per
// bit. When the leading bits cannot decide a quotient (one value much
// longer than the other), one long division does the step.
void lehmer_gcd(BigInt x, BigInt y, BigInt* res) {
  if (zrel(x, y) < 0) std::swap(x, y);
  const std::int32_t cap = words_for(x.len);
  WordBuffer buffers(4 * std::int64_t{cap});
  Word* u = buffers.get();
  Word* v = u + cap;
  Word* nu_buf = v + cap;
  Word* nv_buf = nu_buf + cap;
  std::int32_t nu = pack_words(x, u);
  std::int32_t nv = pack_words(y, v);
  for (std::int32_t i = nv; i < cap; ++i) v[i] = 0;
  // Invariant: u >= v, both zero-padded to cap words.
  while (!is_zero_words(v, nv)) {
    if (nu == 1) {
      const Word g = zword_gcd(u[0], v[0]);
      unpack_words(&g, 1, res);
      return;
    }
    const std::int64_t top = std::int64_t{kWordBits} * nu - std::countl_zero(u[nu - 1]);
    Cofactors t;
    if (nu >= gcd_wide_lehmer_words) {
      const std::int64_t s = top - kWideLeadBits;
      t = lehmer_cofactors<WideLead>(lead_bits(u, nu, s, kWideLeadBits), lead_bits(v, nv, s, kWideLeadBits));
    } else {
      const std::int64_t s = top - kLeadBits;
      t = lehmer_cofactors<std::int64_t>(static_cast<std::int64_t>(lead_bits(u, nu, s, kLeadBits)),
                                         static_cast<std::int64_t>(lead_bits(v, nv, s, kLeadBits)));
    }
    if (t.b == 0) {
      // (u, v) = (v, u mod v) by a long division.
      ZOwner bu, bv, r;
      unpack_words(u, nu, bu.out());
      unpack_words(v, nv, bv.out());
      zmod(bu, bv, r.out());
      const std::int32_t nr = pack_words(r, u);
      for (std::int32_t i = nr; i < cap; ++i) u[i] = 0;
      std::swap(u, v);
      nu = nv;
      nv = nr;
      work_poll(std::uint64_t{static_cast<std::uint32_t>(nu)} * static_cast<std::uint32_t>(nu - nv + 1) *
                kDigitsPerWord * kDigitsPerWord);
      continue;
    }
    apply_cofactors(nu_buf, nv_buf, u, v, nu, t);
    std::swap(u, nu_buf);
    std::swap(v, nv_buf);
    nv = trim_words(v, nu);
    nu = trim_words(u, nu);
    work_poll(std::uint64_t{static_cast<std::uint32_t>(nu)} * 4 * kDigitsPerWord * kDigitsPerWord);
  }
  unpack_words(u, nu, res);
}


// ---------------------------------------------------------------- half-gcd
// The subquadratic gcd (Moller, "On Schonhage's algorithm and subquadratic
// integer gcd computation", 2008; Brent and Zimmermann, Modern Computer
// Arithmetic 1.6.3): the quotients that reduce a pair of n-bit values to
// about n/2 bits are found from their top halves alone, recursively, and
// applied to the whole values by products of the quotients' matrix.
//
// A reduction of (A, B) is a matrix M with non-negative entries and
// det M = +-1, with (A; B) = M (a; b) for the reduced pair (a, b); its
// steps are Euclid's, each taken only while both values stay at least 2^s.
// The entries are at most max(A, B) / min(a, b) (from A = m00 a + m01 b and
// B = m10 a + m11 b), so that for 2s > bits(A) they are below 2^(s - 1) and
// M applied to A 2^k + a0, B 2^k + b0 (a0, b0 < 2^k) gives values at least
// (a - 2^(s - 1)) 2^k >= 2^(s + k - 1): the top part's reduction is one of
// the whole pair's, with a bound one bit lower.

std::int64_t bits_of(BigInt z) {
  if (zis_zero(z)) return 0;
  return std::int64_t{kDigitBits} * (z.len - 1) + std::bit_width(z.digits[z.len - 1]);
}

std::int64_t bits_of_words(const Word* x, std::int32_t n) {
  return std::int64_t{kWordBits} * (n - 1) + std::bit_width(x[n - 1]);
}

// The digits of z from digit k up (zero when z has no more than k digits).
BigInt high_part(BigInt z, std::int32_t k) {
  if (z.len <= k) return zconst_zero;
  return BigInt{z.digits + k, z.len - k, 0};
}

// The k low digits of z, leading zeros included (a view for zmul).
BigInt low_part(BigInt z, std::int32_t k) { return BigInt{z.digits, std::min(k, z.len), 0}; }

struct Reduction {
  ZOwner m[2][2];
  int det = 1;
  bool identity = true;  // no step taken; the entries are not set

  void set_identity_entries() {
    m[0][0].assign(zconst_one);
    m[0][1].assign(zconst_zero);
    m[1][0].assign(zconst_zero);
    m[1][1].assign(zconst_one);
    det = 1;
  }
  // The columns exchanged: the reduced pair is taken in the other order.
  void swap_columns() {
    m[0][0].swap(m[0][1]);
    m[1][0].swap(m[1][1]);
    det = -det;
  }
};

// x p + y, a new value.
void mul_add(BigInt x, BigInt p, BigInt y, ZOwner* out) {
  ZOwner t;
  zmul(x, p, t.out());
  zadd(t, y, out->out());
}

// One step of Euclid's algorithm on a >= b under the bound 2^s, M taking
// the step: 0 when no step keeps both values at least 2^s, 1 for the step
// (a, b) = (b, a mod b), 2 for a last step a -= (q - 1) b (its remainder
// would fall below 2^s, and after it a - b < 2^s allows none).
int bounded_step(ZOwner& a, ZOwner& b, std::int64_t s, Reduction* m) {
  if (bits_of(b) <= s) return 0;
  ZOwner q, r;
  zdiv(a, b, q.out(), r.out());
  const bool full = bits_of(r) > s;
  if (!full && zrel(q, zconst_one) <= 0) return 0;
  if (m->identity) {
    m->set_identity_entries();
    m->identity = false;
  }
  if (full) {
    // (a; b) = [[q, 1], [1, 0]] (b; r)
    for (auto& row : m->m) {
      ZOwner c0;
      mul_add(row[0], q, row[1], &c0);
      row[1].swap(row[0]);
      row[0].swap(c0);
    }
    m->det = -m->det;
    a.swap(b);
    b.swap(r);
    return 1;
  }
  // (a; b) = [[1, q - 1], [0, 1]] (r + b; b)
  ZOwner q1, na;
  zsub(q, zconst_one, q1.out());
  for (auto& row : m->m) {
    ZOwner c1;
    mul_add(row[0], q1, row[1], &c1);
    row[1].swap(c1);
  }
  zadd(r, b, na.out());
  a.swap(na);
  return 2;
}

// alpha 2^(kDigitBits k) + p - q, known to be non-negative.
void shifted_sum(BigInt alpha, std::int32_t k, BigInt p, BigInt q, ZOwner* out) {
  const std::int32_t len = std::max({alpha.len + k, p.len, q.len}) + 1;
  BigInt r{zalloc(len), len, 0};
  kn_zero(r.digits, k);
  kn_copy(r.digits + k, alpha.digits, alpha.len);
  kn_zero(r.digits + k + alpha.len, len - k - alpha.len);
  kn_add(r.digits, r.digits, len, p.digits, p.len);
  kn_sub(r.digits, r.digits, len, q.digits, q.len);
  ztrim(&r);
  out->assign(r);
}

// c = a b for 2x2 matrices by Winograd's form of Strassen's product: seven
// products instead of eight, for fifteen sums. The half-gcd's entries are
// hundreds of digits long or more (a quarter of hgcd_base_bits at least,
// but for a rare short step), where the sums cost less than the product
// saved: gcd of 10^5 and 10^6 decimal digits 2.09 and 2.52 x GMP with
// eight products, 2.02 and 2.40 with seven from 30-digit entries on, 2.04
// and 2.41 from 100, 2.05 and 2.43 from 300.
void winograd_product(const BigInt (&a)[2][2], const BigInt (&b)[2][2], ZOwner (&c)[2][2]) {
  ZOwner s1, s2, s3, s4, t1, t2, t3, t4;
  zadd(a[1][0], a[1][1], s1.out());
  zsub(s1, a[0][0], s2.out());
  zsub(a[0][0], a[1][0], s3.out());
  zsub(a[0][1], s2, s4.out());
  zsub(b[0][1], b[0][0], t1.out());
  zsub(b[1][1], t1, t2.out());
  zsub(b[1][1], b[0][1], t3.out());
  zsub(t2, b[1][0], t4.out());
  ZOwner p1, p2, p3, p4, p5, p6, p7;
  zmul(a[0][0], b[0][0], p1.out());
  zmul(a[0][1], b[1][0], p2.out());
  zmul(s4, b[1][1], p3.out());
  zmul(a[1][1], t4, p4.out());
  zmul(s1, t1, p5.out());
  zmul(s2, t2, p6.out());
  zmul(s3, t3, p7.out());
  ZOwner u2, u3, u4;
  zadd(p1, p2, c[0][0].out());
  zadd(p1, p6, u2.out());
  zadd(u2, p7, u3.out());
  zadd(u2, p5, u4.out());
  zadd(u4, p3, c[0][1].out());
  zsub(u3, p4, c[1][0].out());
  zadd(u3, p5, c[1][1].out());
}

// The n digits at d without their leading zeros, as a value.
BigInt digits_view(Digit* d, std::int32_t n) {
  while (n > 1 && d[n - 1] == 0) --n;
  return BigInt{d, n, 0};
}

BigInt negated(BigInt z) {
  if (!zis_zero(z)) z.sign = z.sign != 0 ? 0 : 1;
  return z;
}

// a and b, split at k digits, reduced by M of their high parts, which it
// reduces to (alpha, beta): with M^-1 = det [[m11, -m01], [-m10, m00]],
//   a' = alpha 2^k + det (m11 a0 - m01 b0),  b' = beta 2^k + det (m00 b0 - m10 a0).
// The results are put in order (ra >= rb), M's columns with them.
//
// Low parts half again as long as the entries or more are cut in halves,
// a0 = a1 W + a0', b0 = b1 W + b0', and the four products become one of
// 2x2 matrices, [[m11, -m01], [-m10, m00]] [[a1, a0'], [b1, b0']], in
// Winograd's seven products of about the entries' length instead of eight
// (gcd of 10^5 decimal digits 1.97 -> 1.87 x GMP). Not for entries that
// the transform multiplies: there one product of m by 2m digits costs less
// than two of m by m (10^6 digits 2.40 x GMP with the halves, 2.29 without).
void lift(BigInt a, BigInt b, std::int32_t k, Reduction* m, BigInt alpha, BigInt beta, ZOwner* ra,
          ZOwner* rb) {
  const BigInt a0 = low_part(a, k);
  const BigInt b0 = low_part(b, k);
  std::int32_t longest = 1;
  for (const auto& row : m->m)
    for (const ZOwner& e : row) longest = std::max(longest, e->len);
  if (2 * std::int64_t{k} >= 3 * std::int64_t{longest} && longest < ntt_mul_threshold() && a0.len == k && b0.len == k) {
    const std::int32_t h = k / 2;
    const BigInt n[2][2] = {{m->m[1][1], negated(m->m[0][1])}, {negated(m->m[1][0]), m->m[0][0]}};
    const BigInt v[2][2] = {{digits_view(a0.digits + h, k - h), digits_view(a0.digits, h)},
                            {digits_view(b0.digits + h, k - h), digits_view(b0.digits, h)}};
    ZOwner c[2][2];
    winograd_product(n, v, c);
    auto one = [&](BigInt top, BigInt high, BigInt low, ZOwner* out) {
      ZOwner shifted, t;
      zshift(high, static_cast<std::int32_t>(std::int64_t{kDigitBits} * h), shifted.out());
      zadd(shifted, low, t.out());
      const bool add = (ztest(t) >= 0) == (m->det > 0);
      shifted_sum(top, k, add ? t.get() : zconst_zero, add ? zconst_zero : t.get(), out);
    };
    one(alpha, c[0][0], c[0][1], ra);
    one(beta, c[1][0], c[1][1], rb);
  } else {
    ZOwner p11, p01, p00, p10;
    zmul(m->m[1][1], a0, p11.out());
    zmul(m->m[0][1], b0, p01.out());
    zmul(m->m[0][0], b0, p00.out());
    zmul(m->m[1][0], a0, p10.out());
    if (m->det > 0) {
      shifted_sum(alpha, k, p11, p01, ra);
      shifted_sum(beta, k, p00, p10, rb);
    } else {
      shifted_sum(alpha, k, p01, p11, ra);
      shifted_sum(beta, k, p10, p00, rb);
    }
  }
  if (zrel(*ra, *rb) < 0) {
    ra->swap(*rb);
    m->swap_columns();
  }
}

// m = m m2, m not the identity.
void compose(Reduction* m, const Reduction& m2) {
  if (m2.identity) return;
  const BigInt a[2][2] = {{m->m[0][0], m->m[0][1]}, {m->m[1][0], m->m[1][1]}};
  const BigInt b[2][2] = {{m2.m[0][0], m2.m[0][1]}, {m2.m[1][0], m2.m[1][1]}};
  ZOwner r[2][2];
  winograd_product(a, b, r);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) m->m[i][j].swap(r[i][j]);
  m->det *= m2.det;
}

// (x, y) = (x p + y q, x p2 + y q2) over n words in place, for cofactors
// below 2^62: each sum and its carry stay below 2^128. The words above go to
// x[n] and y[n].
void combine_sums(Word* x, Word* y, std::int32_t n, Word p, Word q, Word p2, Word q2) {
  Word c1 = 0, c2 = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const WideWord s1 = WideWord{x[i]} * p + WideWord{y[i]} * q + c1;
    const WideWord s2 = WideWord{x[i]} * p2 + WideWord{y[i]} * q2 + c2;
    x[i] = static_cast<Word>(s1);
    y[i] = static_cast<Word>(s2);
    c1 = static_cast<Word>(s1 >> kWordBits);
    c2 = static_cast<Word>(s2 >> kWordBits);
  }
  x[n] = c1;
  y[n] = c2;
}

// The words of z into w, zero-filled to cap words.
void pack_words_to(BigInt z, Word* w, std::int32_t cap) {
  const std::int32_t n = pack_words(z, w);
  for (std::int32_t i = n; i < cap; ++i) w[i] = 0;
}

// The half-gcd's base case: the reduction of a >= b under the bound 2^s by
// Lehmer's steps on words, the floored leading bits keeping each one within
// the bound, and exact steps (bounded_step) where they decide nothing.
// The matrix's entries are words too, sharing one length.
void hgcd_base(BigInt a, BigInt b, std::int64_t s, Reduction* m, ZOwner* ra, ZOwner* rb) {
  const std::int32_t cap = words_for(a.len) + 2;
  WordBuffer buffers(8 * std::int64_t{cap});
  Word* u = buffers.get();
  Word* v = u + cap;
  Word* nu_buf = v + cap;
  Word* nv_buf = nu_buf + cap;
  Word* e[2][2] = {{nv_buf + cap, nv_buf + 2 * cap}, {nv_buf + 3 * cap, nv_buf + 4 * cap}};
  std::int32_t nu = pack_words(a, u);
  std::int32_t nv = pack_words(b, v);
  for (std::int32_t i = nu; i < cap; ++i) u[i] = 0;
  for (std::int32_t i = nv; i < cap; ++i) v[i] = 0;
  for (auto& row : e)
    for (Word* x : row)
      for (std::int32_t i = 0; i < cap; ++i) x[i] = 0;
  e[0][0][0] = e[1][1][0] = 1;
  std::int32_t ne = 1;
  int det = 1;
  bool moved = false;
  for (;;) {
    if (bits_of_words(v, nv) <= s) break;
    const std::int64_t top = bits_of_words(u, nu);
    Cofactors t;
    const bool wide = nu >= gcd_wide_lehmer_words;
    const int lead = wide ? kWideLeadBits : kLeadBits;
    const std::int64_t shift = std::max<std::int64_t>(0, top - lead);
    const std::int64_t over = s - shift;  // the bound in units of 2^shift
    if (over < lead - 1) {
      const int f = static_cast<int>(std::max<std::int64_t>(0, over));
      if (wide)
        t = lehmer_cofactors<WideLead, true>(lead_bits(u, nu, shift, lead), lead_bits(v, nv, shift, lead),
                                              WideLead{1} << f);
      else
        t = lehmer_cofactors<std::int64_t, true>(static_cast<std::int64_t>(lead_bits(u, nu, shift, lead)),
                                                 static_cast<std::int64_t>(lead_bits(v, nv, shift, lead)),
                                                 std::int64_t{1} << f);
    }
    if (t.b != 0) {
      apply_cofactors(nu_buf, nv_buf, u, v, nu, t);
      std::swap(u, nu_buf);
      std::swap(v, nv_buf);
      nv = trim_words(v, nu);
      nu = trim_words(u, nu);
      // M = M T^-1, T^-1 = [[|d|, |b|], [|c|, |a|]].
      auto mag = [](std::int64_t x) { return static_cast<Word>(x < 0 ? -x : x); };
      for (auto& row : e) combine_sums(row[0], row[1], ne, mag(t.d), mag(t.c), mag(t.b), mag(t.a));
      if ((e[0][0][ne] | e[0][1][ne] | e[1][0][ne] | e[1][1][ne]) != 0) ++ne;
      const WideLead det_t = WideLead{t.a} * t.d - WideLead{t.b} * t.c;
      if (det_t < 0) det = -det;
      moved = true;
      work_poll(std::uint64_t{static_cast<std::uint32_t>(nu + ne)} * 4 * kDigitsPerWord * kDigitsPerWord);
      continue;
    }
    // An exact step on the values as BigInts, and back to words.
    ZOwner bu, bv;
    unpack_words(u, nu, bu.out());
    unpack_words(v, nv, bv.out());
    Reduction r;
    if (moved) {
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) unpack_words(e[i][j], ne, r.m[i][j].out());
      r.det = det;
      r.identity = false;
    }
    const int step = bounded_step(bu, bv, s, &r);
    if (step == 0) break;
    nu = pack_words(bu, u);
    for (std::int32_t i = nu; i < cap; ++i) u[i] = 0;
    nv = pack_words(bv, v);
    for (std::int32_t i = nv; i < cap; ++i) v[i] = 0;
    ne = 1;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        pack_words_to(r.m[i][j], e[i][j], cap);
        ne = std::max(ne, words_for(r.m[i][j]->len));
      }
    det = r.det;
    moved = true;
    work_poll(std::uint64_t{static_cast<std::uint32_t>(nu)} * 8 * kDigitsPerWord * kDigitsPerWord);
    if (step == 2) break;
  }
  if (!moved) return;
  m->identity = false;
  m->det = det;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) unpack_words(e[i][j], ne, m->m[i][j].out());
  unpack_words(u, nu, ra->out());
  unpack_words(v, nv, rb->out());
}

// The reduction of a >= b under the bound 2^s, 2s > bits(a): M, and the
// reduced pair ra >= rb, both at least 2^s (set only when M is not the
// identity). Two recursive calls on top parts of about half the length,
// with one exact step between them.
void hgcd(BigInt a, BigInt b, std::int64_t s, Reduction* m, ZOwner* ra, ZOwner* rb) {
  if (bits_of(b) <= s) return;
  const std::int64_t n = bits_of(a);
  const auto k1 = static_cast<std::int32_t>((s - 1) / kDigitBits);
  if (n < hgcd_base_bits || k1 == 0) {
    hgcd_base(a, b, s, m, ra, rb);
    return;
  }
  ZOwner ca, cb;
  {
    // The top n - k1 bits reduce to values of s1 bits and more; lifted, at
    // least 2^(k1 + s1 - 1) >= 2^s.
    const std::int64_t k = std::int64_t{kDigitBits} * k1;
    const std::int64_t s1 = std::max((n - k) / 2 + 1, s - k + 1);
    ZOwner alpha, beta;
    hgcd(high_part(a, k1), high_part(b, k1), s1, m, &alpha, &beta);
    if (m->identity) {
      zcopy(a, ca.out());
      zcopy(b, cb.out());
    } else {
      lift(a, b, k1, m, alpha, beta, &ca, &cb);
    }
  }
  // One exact step, and more while the values are too long for the second
  // top part to leave a digit below it.
  std::int32_t k2 = 0;
  for (;;) {
    const int step = bounded_step(ca, cb, s, m);
    if (step != 1) {
      if (!m->identity) {
        ra->swap(ca);
        rb->swap(cb);
      }
      return;
    }
    k2 = static_cast<std::int32_t>((2 * s + 1 - bits_of(ca)) / kDigitBits);
    if (k2 > 0) break;
  }
  // The top bits(ca) - k2 bits, with the bound s - k2 + 1: lifted, the
  // values stay at least 2^s.
  const std::int64_t k = std::int64_t{kDigitBits} * k2;
  Reduction m2;
  ZOwner alpha, beta;
  hgcd(high_part(ca, k2), high_part(cb, k2), s - k + 1, &m2, &alpha, &beta);
  if (!m2.identity) {
    ZOwner na, nb;
    lift(ca, cb, k2, &m2, alpha, beta, &na, &nb);
    ca.swap(na);
    cb.swap(nb);
    compose(m, m2);
  }
  ra->swap(ca);
  rb->swap(cb);
}

// The gcd of x >= y > 0 by half-gcd reductions of the top part while y has
// gcd_hgcd_digits digits or more, then Lehmer's method.
void hgcd_gcd(BigInt x, BigInt y, BigInt* res) {
  ZOwner a, b;
  zcopy(x, a.out());
  zcopy(y, b.out());
  if (zrel(a, b) < 0) a.swap(b);
  while (!zis_zero(b) && b->len >= gcd_hgcd_digits) {
    const std::int64_t n = bits_of(a);
    const auto kd = static_cast<std::int32_t>(hgcd_outer_split > 0 ? n / hgcd_outer_split / kDigitBits : 0);
    const std::int64_t k = std::int64_t{kDigitBits} * kd;
    const std::int64_t s = (n - k) / 2 + 1;
    Reduction m;
    ZOwner alpha, beta;
    if (bits_of(b) - k > s) hgcd(high_part(a, kd), high_part(b, kd), s, &m, &alpha, &beta);
    if (m.identity) {
      // (a, b) = (b, a mod b)
      ZOwner r;
      zmod(a, b, r.out());
      a.swap(b);
      b.swap(r);
    } else if (kd == 0) {
      a.swap(alpha);
      b.swap(beta);
    } else {
      ZOwner na, nb;
      lift(a, b, kd, &m, alpha, beta, &na, &nb);
      a.swap(na);
      b.swap(nb);
    }
  }
  if (zis_zero(b)) {
    *res = a.release();
    return;
  }
  lehmer_gcd(a, b, res);
}

}  // namespace

void zgcd(BigInt z1, BigInt z2, BigInt* res) {
  z1.sign = 0;
  z2.sign = 0;
  if (zis_zero(z1)) {
    zcopy(z2, res);
    return;
  }
  if (zis_zero(z2)) {
    zcopy(z1, res);
    return;
  }
  if (zis_unit(z1) || zis_unit(z2)) {
    *res = zconst_one;
    return;
  }
  if (z1.len <= kDigitsPerWord && z2.len <= kDigitsPerWord) {
    const Word g = zword_gcd(word_of(z1), word_of(z2));
    unpack_words(&g, 1, res);
    return;
  }
  if (z1.len < z2.len) std::swap(z1, z2);
  if (z2.len == 1) {  // one Euclidean step by the remainder alone, then words
    wtoz(zword_gcd(zmod_digit(z1, z2.digits[0]), z2.digits[0]), res);
    return;
  }

  // x and y are the operands or values made here, which ox and oy own.
  BigInt x = z1;
  BigInt y = z2;
  ZOwner ox, oy;
  while (x.len > y.len + gcd_euclid_gap_digits && !zis_zero(y)) {
    ZOwner m;
    zmod(x, y, m.out());
    ox.swap(oy);  // the old y's owner now owns the new x
    oy.swap(m);   // m takes the old x's owner and frees it
    x = y;
    y = oy;
  }
  if (ztest(x) == 0) {
    zcopy(y, res);
    return;
  }
  if (ztest(y) == 0) {
    zcopy(x, res);
    return;
  }
  ZOwner g;
  if (y.len >= gcd_hgcd_digits)
    hgcd_gcd(x, y, g.out());
  else
    lehmer_gcd(x, y, g.out());
  *res = g.release();
}

void zlcm(BigInt z1, BigInt z2, BigInt* res) {
  ZOwner g, q;
  zgcd(z1, z2, g.out());
  zquo(z1, g, q.out());
  zmul(q, z2, res);
}

void zreduce(BigInt z1, BigInt z2, BigInt* r1, BigInt* r2) {
  ZOwner g;
  if (!zis_abs_le1(z1) && !zis_abs_le1(z2)) zgcd(z1, z2, g.out());
  if (zis_abs_le1(z1) || zis_abs_le1(z2) || zis_one(g)) {
    ZOwner c1;
    zcopy(z1, c1.out());
    zcopy(z2, r2);
    *r1 = c1.release();
    return;
  }
  ZOwner q1;
  zquo(z1, g, q1.out());
  zquo(z2, g, r2);
  *r1 = q1.release();
}

}  // namespace qx
