// Greatest common divisor (Euclidean steps while the lengths are far apart,
// then Lehmer's method) and what is built on it.
#include <bit>
#include <cstdint>
#include <utility>

#include "base/escape.h"
#include "base/wide.h"
#include "integer/integer.h"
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
template <class T>
Cofactors lehmer_cofactors(T uh, T vh) {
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
    t.a = t.c;
    t.b = t.d;
    t.c = static_cast<std::int64_t>(c);
    t.d = static_cast<std::int64_t>(d);
    const T r = static_cast<T>(uh - WideLead{q} * vh);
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
