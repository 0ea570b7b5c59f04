// BigInt division: the long division (Knuth 4.3.1 Algorithm D), the
// remainder with its fast paths, and the mixed operations with a machine
// integer.
#include <bit>
#include <cstring>
#include <optional>

#include "base/escape.h"
#include "integer/integer.h"
#include "integer/kernel.h"
#include "integer/limbs.h"

namespace qx {

namespace {

constexpr ErrorText kDivisionByZero{ErrorClass::kDivZero, "Division by zero"};
constexpr ErrorText kNonPositiveModulus{ErrorClass::kDomain, "Non-positive modulus"};

// ------------------------------------------------ the schoolbook on limbs
// Knuth's Algorithm D on two-digit limbs, each quotient limb from the top
// three limbs of the partial remainder and the top two of the divisor by
// Moller and Granlund's division by an invariant two-limb divisor ("Improved
// division by invariant integers", 2011, algorithms 5 and 6): a product by
// a precomputed reciprocal and a few corrections instead of a hardware
// division.

// v = floor((B^3 - 1) / (d1 B + d0)) - B for B = 2^kLimbBits and d1's top
// bit set: the reciprocal of d1 alone by one double-limb division, then
// lowered for d0.
Limb reciprocal_3by2(Limb d1, Limb d0) {
  const LimbProduct all = ~LimbProduct{0};  // B^2 - 1
  Limb v = static_cast<Limb>((all - (LimbProduct(d1) << kLimbBits)) / d1);
  // p runs modulo B through the low limb of d v, lowering v at each carry.
  Limb p = d1 * v;
  p += d0;
  if (p < d0) {
    --v;
    if (p >= d1) {
      --v;
      p -= d1;
    }
    p -= d1;
  }
  const LimbProduct t = LimbProduct(v) * d0;
  const Limb t1 = static_cast<Limb>(t >> kLimbBits);
  const Limb t0 = static_cast<Limb>(t);
  p += t1;
  if (p < t1) {
    --v;
    if (p > d1 || (p == d1 && t0 >= d0)) --v;
  }
  return v;
}

// The quotient limb of (u2 B^2 + u1 B + u0) by d = d1 B + d0, when
// u2 B + u1 < d, and the remainder in (*r1, *r0).
Limb div_3by2(Limb u2, Limb u1, Limb u0, Limb d1, Limb d0, Limb v, Limb* r1, Limb* r0) {
  LimbProduct q = LimbProduct(v) * u2;
  q += (LimbProduct(u2) << kLimbBits) | u1;
  Limb q1 = static_cast<Limb>(q >> kLimbBits);
  const Limb q0 = static_cast<Limb>(q);
  const LimbProduct dd = (LimbProduct(d1) << kLimbBits) | d0;
  const Limb top = u1 - q1 * d1;
  LimbProduct r = ((LimbProduct(top) << kLimbBits) | u0) - LimbProduct(q1) * d0 - dd;
  ++q1;
  if (static_cast<Limb>(r >> kLimbBits) >= q0) {
    --q1;
    r += dd;
  }
  if (r >= dd) {
    ++q1;
    r -= dd;
  }
  *r1 = static_cast<Limb>(r >> kLimbBits);
  *r0 = static_cast<Limb>(r);
  return q1;
}

// The quotient limbs of u[0 .. nu) by the normalized d[0 .. n) (n >= 2,
// top bit set) into q[0 .. nu - n), returning the top one (0 or 1); the
// remainder is left in u[0 .. n).
Limb limb_divide(Limb* q, Limb* u, DigitCount nu, const Limb* d, DigitCount n) {
  const DigitCount m = nu - n;
  Limb qh = 0;
  DigitCount i = n - 1;
  while (i >= 0 && u[m + i] == d[i]) --i;
  if (i < 0 || u[m + i] > d[i]) {
    Limb borrow = 0;
    for (DigitCount j = 0; j < n; ++j) {
      const LimbProduct t = LimbProduct(u[m + j]) - d[j] - borrow;
      u[m + j] = static_cast<Limb>(t);
      borrow = static_cast<Limb>(t >> kLimbBits) & 1;
    }
    qh = 1;
  }
  const Limb d1 = d[n - 1];
  const Limb d0 = d[n - 2];
  const Limb v = reciprocal_3by2(d1, d0);
  // The partial remainder u[j .. j + n] is below d B, so its top two limbs
  // are at most d's.
  for (DigitCount j = m - 1; j >= 0; --j) {
    Limb* w = u + j;
    const Limb u2 = w[n];
    const Limb u1 = w[n - 1];
    Limb qj;
    if (u2 == d1 && u1 == d0) {
      // The quotient limb is then B - 1: the partial remainder is at least
      // (d1 B + d0) B^(n-1), and that less (B - 1) d leaves
      // (d1 B + d0) B^(n-2) >= B^n / 2 against (B - 1) times d's rest,
      // which is below B^(n-1).
      qj = ~Limb{0};
      limb_submul_1(w, d, n, qj);
      w[n] = 0;
    } else {
      Limb r1, r0;
      qj = div_3by2(u2, u1, w[n - 2], d1, d0, v, &r1, &r0);
      // Take q times the rest of d from below the top three limbs.
      const Limb borrow = limb_submul_1(w, d, n - 2, qj);
      const Limb b0 = r0 < borrow ? 1 : 0;
      r0 -= borrow;
      const Limb b1 = r1 < b0 ? 1 : 0;
      r1 -= b0;
      w[n - 2] = r0;
      w[n - 1] = r1;
      w[n] = 0;
      if (b1 != 0) {
        --qj;
        limb_add_n(w, d, n);
      }
    }
    q[j] = qj;
    work_poll(static_cast<std::uint64_t>(n) * kLimbDigits);
  }
  return qh;
}

// Room on the stack for the limb copies of a short division.
constexpr DigitCount kStackLimbs = 128;

// div_basecase for n >= 3 on limbs. An odd n takes one zero digit below
// both operands, so that the divisor's top limb is normalized; the
// quotient is the same and the remainder comes back a digit down.
Digit div_basecase_limbs(Digit* q, Digit* a, DigitCount na, const Digit* b, DigitCount n) {
  const DigitCount off = n % 2;
  const DigitCount nd = (n + off) / kLimbDigits;
  const DigitCount nu = (na + off + kLimbDigits - 1) / kLimbDigits;
  const DigitCount nq = nu - nd;
  const DigitCount need = nu + nd + nq;
  Limb stack[3 * kStackLimbs];
  std::optional<LimbBuffer> heap;
  Limb* u = stack;
  if (need > 3 * kStackLimbs) {
    heap.emplace(need);
    u = heap->get();
  }
  Limb* d = u + nu;
  Limb* ql = d + nd;
  u[0] = 0;
  d[0] = 0;
  u[nu - 1] = 0;
  std::memcpy(reinterpret_cast<char*>(u) + off * sizeof(Digit), a, static_cast<std::size_t>(na) * sizeof(Digit));
  std::memcpy(reinterpret_cast<char*>(d) + off * sizeof(Digit), b, static_cast<std::size_t>(n) * sizeof(Digit));
  const Limb qh = limb_divide(ql, u, nu, d, nd);
  // The quotient has na - n digits and a top one; a dividend of an odd
  // number of limb halves gives one more quotient digit, the top one.
  const DigitCount qd = na - n;
  unpack_limbs(ql, static_cast<int>(qd), q);
  const Digit top = 2 * nq > qd ? static_cast<Digit>(ql[nq - 1] >> kDigitBits) : static_cast<Digit>(qh);
  std::memcpy(a, reinterpret_cast<const char*>(u) + off * sizeof(Digit), static_cast<std::size_t>(n) * sizeof(Digit));
  kn_zero(a + n, na - n);
  return top;
}

// The schoolbook division (Knuth 4.3.1, Algorithm D) of a[0 .. na) by the
// normalized b[0 .. n) (top bit set), na >= n: the quotient's na - n low
// digits go to q and its top digit (0 or 1, from a[na - n ..] >= b) is
// returned; the remainder is left in a[0 .. n).
Digit div_basecase(Digit* q, Digit* a, DigitCount na, const Digit* b, DigitCount n) {
  if constexpr (std::endian::native == std::endian::little && kLimbDigits == 2) {
    if (n >= 3) return div_basecase_limbs(q, a, na, b, n);
  }
  const DigitCount qn = na - n;
  Digit qh = 0;
  if (kn_cmp(a + qn, b, n) >= 0) {
    kn_sub_n(a + qn, a + qn, b, n);
    qh = 1;
  }
  if (n == 1) {
    const DoubleDigit d = b[0];
    DoubleDigit r = a[qn];
    for (DigitCount i = qn - 1; i >= 0; --i) {
      const DoubleDigit x = (r << kDigitBits) | a[i];
      q[i] = static_cast<Digit>(x / d);
      r = x % d;
    }
    a[0] = static_cast<Digit>(r);
    return qh;
  }
  const DoubleDigit y1 = b[n - 1];
  const DoubleDigit y0 = b[n - 2];
  for (DigitCount i = qn - 1; i >= 0; --i) {
    // The partial remainder a[i .. i + n] is below b * base, so its top
    // digit is at most y1.
    const Digit top = a[i + n];
    const DoubleDigit x = (DoubleDigit(top) << kDigitBits) | a[i + n - 1];
    DoubleDigit qhat = top >= y1 ? kDigitMask : x / y1;
    DoubleDigit rhat = x - qhat * y1;
    // The second divisor digit leaves qhat at most one too large.
    while (rhat < kDigitBase && qhat * y0 > ((rhat << kDigitBits) | a[i + n - 2])) {
      --qhat;
      rhat += y1;
    }
    const Digit borrow = kn_submul_1(a + i, b, n, static_cast<Digit>(qhat));
    const Digit t = a[i + n];
    a[i + n] = t - borrow;
    if (t < borrow) {
      --qhat;
      a[i + n] += kn_add_n(a + i, a + i, b, n);
    }
    q[i] = static_cast<Digit>(qhat);
    work_poll(static_cast<std::uint64_t>(n));
  }
  return qh;
}

// ------------------------------------------------ the recursive division
// The recursion runs on limbs end to end, as the split products do: the
// operands are packed once, and the basecase, the products and the
// corrections take them as they are.

// a[at .. at + n) -= (qh * B^m + q[0 .. m)) * bl[0 .. n - m), the low part
// of the divisor b (B = 2^kLimbBits), and then, while that went negative,
// q is lowered and b added back. Returns the corrected qh. The estimate q
// is never below the true quotient and, from a normalized upper divisor
// part, at most two above it. tmp holds n limbs.
Limb correct_quotient(Limb* q, DigitCount m, Limb qh, Limb* a, const Limb* b, DigitCount n, Limb* tmp) {
  const auto nl = static_cast<int>(n - m);
  const auto mi = static_cast<int>(m);
  const auto ni = static_cast<int>(n);
  std::int64_t cy = 0;
  if (nl > 0) {
    limbs_mul(tmp, q, mi, b, nl);
    cy = static_cast<std::int64_t>(l_sub_n(a, a, tmp, ni));
    if (qh != 0) cy += static_cast<std::int64_t>(l_sub_n(a + m, a + m, b, nl));
  }
  while (cy > 0) {
    qh -= l_sub_1(q, q, mi, 1);
    cy -= static_cast<std::int64_t>(l_add_n(a, a, b, ni));
  }
  return qh;
}

// Recursive division (Burnikel and Ziegler; Brent and Zimmermann, Modern
// Computer Arithmetic 1.4.3) of a[0 .. 2n) by the normalized b[0 .. n),
// when a's top n limbs are at most b: the quotient's n low limbs go to q,
// its top limb (0 or 1) is returned, the remainder is left in a[0 .. n)
// and a[n .. 2n) is spoilt. The upper half of the quotient comes from
// dividing the top of a by the top half of b and is corrected with the
// low half, then the same again for the lower half. tmp holds n limbs.
static_assert(div_split_digits % kLimbDigits == 0 && div_split_digits >= 2 * kLimbDigits);
constexpr DigitCount kDivSplitLimbs = div_split_digits / kLimbDigits;
Limb div_2n(Limb* q, Limb* a, const Limb* b, DigitCount n, Limb* tmp) {
  if (n < kDivSplitLimbs) return limb_divide(q, a, 2 * n, b, n);
  const DigitCount lo = n / 2;
  const DigitCount hi = n - lo;
  Limb qh = div_2n(q + lo, a + 2 * lo, b + lo, hi, tmp);
  qh = correct_quotient(q + lo, hi, qh, a + lo, b, n, tmp);
  Limb ql = div_2n(q, a + hi, b + hi, lo, tmp);
  ql = correct_quotient(q, lo, ql, a, b, n, tmp);
  // The remainder of the upper step is below b * B^lo, so ql is 0 now.
  qh += l_add_1(q + lo, q + lo, static_cast<int>(hi), ql);
  work_poll(static_cast<std::uint64_t>(n) * kLimbDigits);
  return qh;
}

// a[0 .. n + m) by the normalized b[0 .. n) for m < n quotient limbs, when
// a's top n limbs are at most b: the top 2m limbs of a by the top m of b,
// corrected with the rest of b. A short one goes by the schoolbook with
// all of b, at about the same count of limb products.
Limb div_short_quotient(Limb* q, Limb* a, const Limb* b, DigitCount n, DigitCount m, Limb* tmp) {
  if (m < kDivSplitLimbs) return limb_divide(q, a, n + m, b, n);
  const Limb qh = div_2n(q, a + (n - m), b + (n - m), m, tmp);
  return correct_quotient(q, m, qh, a, b, n, tmp);
}

// The digits a[0 .. n) as limbs into out[0 .. (n + off + 1) / 2), after off
// (0 or 1) zero digits.
void pack_after(const Digit* a, DigitCount n, int off, Limb* out) {
  if (off == 0) {
    pack_limbs(a, static_cast<int>(n), out);
    return;
  }
  out[0] = Limb{a[0]} << kDigitBits;
  DigitCount i = 1;
  for (; 2 * i < n; ++i) out[i] = Limb{a[2 * i - 1]} | Limb{a[2 * i]} << kDigitBits;
  if (2 * i - 1 < n) out[i] = a[2 * i - 1];
}

// The quotient digits of a[0 .. na) by the normalized b[0 .. n) into
// q[0 .. na - n), the remainder into a[0 .. n); a's top n digits are below
// b. Long operands go by blocks of n quotient limbs, each a recursive
// division of 2n limbs by n. An odd n takes one zero digit below both
// operands, so that the divisor's top limb is normalized; the quotient is
// the same and the remainder comes back a digit down.
void div_normalized(Digit* q, Digit* a, DigitCount na, const Digit* b, DigitCount n) {
  if (n < div_split_digits || na - n < div_split_digits) {
    div_basecase(q, a, na, b, n);
    return;
  }
  const int off = static_cast<int>(n % 2);
  const DigitCount nd = (n + off) / kLimbDigits;
  const DigitCount nu = (na + off + kLimbDigits - 1) / kLimbDigits;
  const DigitCount nq = nu - nd;
  zscratch_reserve_mul(static_cast<int>(n), static_cast<int>(n));
  LimbBuffer block(nu + nd + nq + nd);
  Limb* u = block.get();
  Limb* d = u + nu;
  Limb* ql = d + nd;
  Limb* tmp = ql + nq;
  pack_after(a, na, off, u);
  pack_after(b, n, off, d);
  for (DigitCount left = nq; left > 0;) {
    const DigitCount m = left % nd == 0 ? nd : left % nd;
    const DigitCount at = left - m;
    if (m == nd)
      div_2n(ql + at, u + at, d, nd, tmp);
    else
      div_short_quotient(ql + at, u + at, d, nd, m, tmp);
    left = at;
  }
  // The quotient is below B^(na - n) in digits.
  unpack_limbs(ql, static_cast<int>(na - n), q);
  for (DigitCount i = 0; i < n; ++i) a[i] = static_cast<Digit>(u[(i + off) / 2] >> (kDigitBits * ((i + off) % 2)));
}

// Digits 2j and 2j + 1 of a as a word; of a[0 .. n), the second zero past
// the end; and the word w written back as those digits.
Limb full_word(const Digit* a, DigitCount j) {
  if constexpr (kn_digit_pairs) return kn_load_pair(a + 2 * j);
  return Limb{a[2 * j]} | Limb{a[2 * j + 1]} << kDigitBits;
}
Limb word_at(const Digit* a, DigitCount n, DigitCount j) { return 2 * j + 1 < n ? full_word(a, j) : a[2 * j]; }
void put_word(Digit* q, DigitCount n, DigitCount j, Limb w) {
  q[2 * j] = static_cast<Digit>(w);
  if (2 * j + 1 < n) q[2 * j + 1] = static_cast<Digit>(w >> kDigitBits);
}

// q = a / d over n digits, two digits to a limb: each step is one
// limb_div_2by1 through the reciprocal of d shifted to a normalized limb
// (the dividend shifted with it on the fly), where kn_divrem_1 waits for a
// hardware division per digit. Returns the remainder. Taken from
// div_digit_reciprocal_digits digits on.
static_assert(kLimbDigits == 2, "a limb is two digits");
Digit divrem_1_by_reciprocal(Digit* q, const Digit* a, DigitCount n, Digit d) {
  const auto words = static_cast<std::int32_t>((n + 1) / 2);
  return static_cast<Digit>(divide_words(
      words, [&](std::int32_t j) { return word_at(a, n, j); },
      [&](std::int32_t j, Limb qj) { put_word(q, n, j, qj); },  // a top half word: a < B^n
      d));
}

// q = (a - r) / d over n >= 4 digits for the digit d >= 2 and a - r a
// multiple of it (r = a mod d, or 0 for a multiple a), by two chains at
// once (Jebelean's bidirectional exact division): the upper half of the
// quotient's words by limb_div_2by1 from the top, as
// divrem_1_by_reciprocal does (the quotient's upper words are those of
// a / d whatever r is), and the lower half from the bottom by Hensel's
// division, word j of the quotient (a_j - c) / d' mod 2^64 through the
// inverse of d's odd part d' modulo 2^64, c the high word of the previous
// quotient word times d' plus its borrow, and r at first. Each chain waits
// for its own products only, so the two overlap. For an even d the lower
// chain divides by d' alone, one word further, and shifts its words down
// by d's twos: q = ((a - r) / d') / 2^s.
static_assert(div_exact_digit_digits >= 4 && div_digit_split_digits >= 4);
void divexact_digit_bidirectional(Digit* q, const Digit* a, DigitCount n, Digit d, Digit r) {
  const DigitCount m = (n + 1) / 2;
  const DigitCount h = m / 2;  // the lower chain's words
  const int s = std::countr_zero(d);
  const Limb odd = d >> s;
  Limb inv = (3 * odd) ^ 2;  // 5 bits (Montgomery's seed), then Newton's
  for (int bits = 5; bits < kLimbBits; bits *= 2) inv *= 2 - odd * inv;
  const WordDivisor w(d);
  // The upper chain, as divide_words.
  Limb next = word_at(a, n, m - 1);
  Limb u1 = next >> (kLimbBits - w.s);
  // The lower chain: borrow-carry c, and the last quotient word of a / d'.
  Limb c = r, prev = 0;
  const DigitCount upper_steps = m - h, lower_steps = h + 1;
  for (DigitCount i = 0; i < upper_steps || i < lower_steps; ++i) {
    if (i < upper_steps) {
      const DigitCount j = m - 1 - i;  // >= h >= 1
      const Limb below = word_at(a, n, j - 1);
      put_word(q, n, j, w.step(&u1, (next << w.s) | (below >> (kLimbBits - w.s))));
      next = below;
    }
    if (i < lower_steps) {
      const Limb x = word_at(a, n, i);
      const Limb y = x - c;
      const Limb qi = y * inv;
      c = static_cast<Limb>((LimbProduct(qi) * odd) >> kLimbBits) + (x < c ? 1 : 0);
      if (i > 0) put_word(q, n, i - 1, (prev >> s) | (qi << 1 << (kLimbBits - 1 - s)));
      prev = qi;
    }
  }
}

// x mod d for a word x and a digit d >= 1, through inv = floor((2^64 - 1)
// / d): the estimate floor(x inv / 2^64) is the quotient or one below it
// (x inv / 2^64 > x / d - 1), so one subtraction corrects the remainder; a
// product and a correction instead of a hardware division.
struct DigitReciprocal {
  Limb d, inv;
  explicit DigitReciprocal(Digit divisor) : d(divisor), inv(~Limb{0} / divisor) {}
  Limb mod(Limb x) const {
    const Limb r = x - static_cast<Limb>((LimbProduct(x) * inv) >> kLimbBits) * d;
    return r >= d ? r - d : r;
  }
};

// |a[0 .. n)| mod d for a digit d >= 1, without a quotient. The words of
// B = 2^64 are folded from the top, kFoldWords at a time, into a sum of
// two words congruent to what has been read: each new word is multiplied
// by B^k mod d for its place k in the block, and the sum so far by
// B^kFoldWords mod d (its low word) and B^(kFoldWords + 1) mod d (its high
// word). The products of a block do not wait for each other, so a block
// costs a product and an addition of latency where a division by the
// reciprocal (limb_div_2by1) makes a chain of two products and the
// corrections per word. The residues are below d < 2^32, so the sum stays
// below 2^99: one block adds less than (kFoldWords + 1) 2^96 to a high
// word below 2^35 times d.
constexpr int kFoldWords = div_digit_fold_words;
Digit rem_digit_folded(const Digit* a, DigitCount n, const DigitReciprocal& rd) {
  Limb c[kFoldWords + 2];  // c[k] = B^k mod d
  c[0] = 1;  // for d = 1 the last step gives 0 all the same
  c[1] = ~Limb{0} - rd.inv * rd.d + 1;  // (B - 1) mod d, plus one
  if (c[1] == rd.d) c[1] = 0;
  // Each from two residues of half its power or less, so that they wait
  // for one another along a chain of log2(kFoldWords + 1) only.
  for (int k = 2; k < kFoldWords + 2; ++k) c[k] = rd.mod(c[k / 2] * c[k - k / 2]);
  const auto word = [a](DigitCount j) { return full_word(a, j); };
  // An odd top digit, then the words above the last whole block.
  DigitCount j = n / 2;
  const int head = static_cast<int>(j % kFoldWords);
  j -= head;
  LimbProduct r = (n % 2 != 0 ? Limb{a[n - 1]} : 0) * c[head];
  for (int i = 0; i < head; ++i) r += LimbProduct(word(j + i)) * c[i];
  // A block's own sum does not depend on r and is formed a step ahead, and
  // it joins r's two products by an addition written out in words, which
  // the compiler does not merge into one chain with the block's products:
  // r then waits for two products and one double-word addition per block
  // (1000 digits: 244 ns, against 317 with the sums in one expression).
  const auto block = [&](DigitCount at) {
    LimbProduct sum = word(at);
#pragma GCC unroll 8
    for (int i = 1; i < kFoldWords; ++i) sum += LimbProduct(word(at + i)) * c[i];
    return sum;
  };
  LimbProduct fresh = j > 0 ? block(j - kFoldWords) : 0;
  while (j > 0) {
    j -= kFoldWords;
    const LimbProduct next = j > 0 ? block(j - kFoldWords) : 0;
    const LimbProduct t = LimbProduct(static_cast<Limb>(r)) * c[kFoldWords] +
                          LimbProduct(static_cast<Limb>(r >> kLimbBits)) * c[kFoldWords + 1];
    const Limb low = static_cast<Limb>(t) + static_cast<Limb>(fresh);
    const Limb high = static_cast<Limb>(t >> kLimbBits) + static_cast<Limb>(fresh >> kLimbBits) +
                      (low < static_cast<Limb>(fresh) ? 1 : 0);
    r = (LimbProduct(high) << kLimbBits) | low;
    fresh = next;
  }
  // (h B + l) mod d from h mod d and l mod d: (d - 1)^2 + d - 1 < 2^64.
  const Limb h = rd.mod(static_cast<Limb>(r >> kLimbBits));
  const Limb l = rd.mod(static_cast<Limb>(r));
  return static_cast<Digit>(rd.mod(h * c[1] + l));
}

// q = a / d over n digits for a digit d >= 2; returns the remainder. Long
// dividends take the remainder first, which costs little (the fold), and
// then the quotient of a - r, which is exact, by the two chains.
Digit divrem_digit(Digit* q, const Digit* a, DigitCount n, Digit d) {
  if (n < div_digit_reciprocal_digits) return kn_divrem_1(q, a, n, d);
  if (n < div_digit_split_digits) return divrem_1_by_reciprocal(q, a, n, d);
  const Digit r = rem_digit_folded(a, n, DigitReciprocal(d));
  divexact_digit_bidirectional(q, a, n, d, r);
  return r;
}

// Long division of |z1| by |z2| (z2 not zero). The remainder R goes to rem
// (sign 0, trimmed); the quotient digits, when quo is given, go to quo
// (sign 0, trimmed). When |z1| < |z2| nothing is divided: rem receives a copy
// of |z1| and quo is left alone; the result is then false.
bool long_division(BigInt z1, BigInt z2, BigInt* quo, BigInt* rem) {
  ztrim(&z1);
  ztrim(&z2);
  if (zrel(BigInt{z1.digits, z1.len, 0}, BigInt{z2.digits, z2.len, 0}) < 0) {
    zcopy(BigInt{z1.digits, z1.len, 0}, rem);
    return false;
  }
  if (z2.len == 1) {  // one digit: no normalized copies
    DigitsOwner qd(z1.len);
    DigitsOwner rd(1);
    rd[0] = divrem_digit(qd.get(), z1.digits, z1.len, z2.digits[0]);
    if (quo != nullptr) {
      const auto qlen = static_cast<std::int32_t>(kn_strip(qd.get(), z1.len));
      *quo = BigInt{qd.release(), qlen, 0};
    }
    *rem = BigInt{rd.release(), 1, 0};
    return true;
  }
  const int c = kn_leading_zeros(z2.digits[z2.len - 1]);
  const DigitCount n = z2.len;
  const DigitCount nr = DigitCount{z1.len} + 1;
  DigitsOwner rd(nr);
  Digit* r = rd.get();
  DigitsOwner vd(n);
  Digit* v = vd.get();
  // Normalize so that the divisor's top digit has its high bit set; the
  // spare top digit of the dividend takes what it carries out.
  if (c > 0) {
    r[z1.len] = kn_lshift(r, z1.digits, z1.len, c);
    kn_lshift(v, z2.digits, n, c);
  } else {
    kn_copy(r, z1.digits, z1.len);
    r[z1.len] = 0;
    kn_copy(v, z2.digits, n);
  }
  const DigitCount nq = nr - n;
  DigitsOwner qd(nq);
  div_normalized(qd.get(), r, nr, v, n);
  if (c > 0) kn_rshift(r, r, n, c);
  const auto rlen = static_cast<std::int32_t>(kn_strip(r, n));
  if (quo != nullptr) {
    const auto qlen = static_cast<std::int32_t>(kn_strip(qd.get(), nq));
    *quo = BigInt{qd.release(), qlen, 0};
  }
  *rem = BigInt{rd.release(), rlen, 0};
  return true;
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
  } else if (m.len == 1) {
    wtoz(zmod_digit(z, m.digits[0]), r.out());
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
  std::uint32_t mag = static_cast<std::uint32_t>(n);
  if (n < 0) {
    z.sign = z.sign ? 0 : 1;
    mag = 0u - mag;
  }
  if (mag < kDigitBase) {
    zmul_digit(z, static_cast<Digit>(mag), res);
    return;
  }
  work_poll(static_cast<std::uint64_t>(z.len));
  if (zis_zero(z)) {
    *res = zconst_zero;
    return;
  }
  Digit md[kInt32Digits];
  const BigInt m = zview_u32(mag, md);
  Digit* out = zalloc(std::int64_t{z.len} + m.len);
  out[z.len] = kn_mul_1(out, z.digits, z.len, md[0]);
  for (std::int32_t k = 1; k < m.len; ++k) out[z.len + k] = kn_addmul_1(out + k, z.digits, z.len, md[k]);
  BigInt r{out, z.len + m.len, z.sign ? 1 : 0};
  ztrim(&r);
  *res = r;
}

std::int32_t zdivi(BigInt z, std::int32_t n, BigInt* res) {
  if (n == 0) raise_error(kDivisionByZero);
  std::uint32_t mag = static_cast<std::uint32_t>(n);
  if (n < 0) {
    z.sign = z.sign ? 0 : 1;
    mag = 0u - mag;
  }
  if (mag < kDigitBase) return static_cast<std::int32_t>(zdiv_digit(z, static_cast<Digit>(mag), res));
  work_poll(static_cast<std::uint64_t>(z.len));
  Digit nd[kInt32Digits];
  ZOwner rem;
  BigInt q;
  zdiv(z, zview_u32(mag, nd), &q, rem.out());
  *res = q;
  return ztoi(rem);  // below |n| <= 2^31
}

void zmul_digit(BigInt z, Digit d, BigInt* res) {
  work_poll(static_cast<std::uint64_t>(z.len));
  if (d == 0 || zis_zero(z)) {
    *res = zconst_zero;
    return;
  }
  if (d == 1) {
    zcopy(z, res);
    return;
  }
  Digit* out = zalloc(z.len);  // room for z.len + 1
  out[z.len] = kn_mul_1(out, z.digits, z.len, d);
  BigInt r{out, z.len + 1, z.sign ? 1 : 0};
  ztrim(&r);
  *res = r;
}

void zdivexact_digit(BigInt z, Digit d, BigInt* res) {
  if (d < 2 || z.len < div_exact_digit_digits) {
    zdiv_digit(z, d, res);
    return;
  }
  work_poll(static_cast<std::uint64_t>(z.len));
  Digit* out = zalloc(z.len);
  divexact_digit_bidirectional(out, z.digits, z.len, d, 0);
  BigInt q{out, z.len, z.sign ? 1 : 0};
  ztrim(&q);
  if (zis_zero(q)) q.sign = 0;
  *res = q;
}

Digit zdiv_digit(BigInt z, Digit d, BigInt* quo) {
  work_poll(static_cast<std::uint64_t>(z.len));
  if (d == 0) raise_error(kDivisionByZero);
  if (zis_zero(z)) {
    *quo = zconst_zero;
    return 0;
  }
  if (d == 1) {
    zcopy(z, quo);
    return 0;
  }
  Digit* out = zalloc(z.len);
  const Digit r = divrem_digit(out, z.digits, z.len, d);
  BigInt q{out, z.len, z.sign ? 1 : 0};
  ztrim(&q);
  if (zis_zero(q)) q.sign = 0;
  *quo = q;
  return r;
}

std::int32_t zmodi(BigInt z, std::int32_t n) {
  if (n == 0) raise_error(kDivisionByZero);
  if (n < 0) raise_error(kNonPositiveModulus);
  if (zis_zero(z) || n == 1) return 0;
  if (zis_one(z)) return 1;
  const std::uint32_t mag = static_cast<std::uint32_t>(n);
  if (mag >= kDigitBase) {
    Digit nd[kInt32Digits];
    ZOwner r;
    zmod(z, zview_u32(mag, nd), r.out());
    return ztoi(r);  // below n < 2^31
  }
  Digit r = zmod_digit(z, static_cast<Digit>(mag));
  if (z.sign && r != 0) r = mag - r;
  return static_cast<std::int32_t>(r);
}

Digit zmod_digit(BigInt z, Digit d) {
  if (d == 0) raise_error(kDivisionByZero);
  const DigitReciprocal rd(d);
  if (z.len >= div_digit_fold_digits) {
    work_poll(static_cast<std::uint64_t>(z.len));
    return rem_digit_folded(z.digits, z.len, rd);
  }
  Limb r = 0;
  for (std::int32_t i = z.len - 1; i >= 0; --i) r = rd.mod((r << kDigitBits) | z.digits[i]);
  return static_cast<Digit>(r);
}

}  // namespace qx
