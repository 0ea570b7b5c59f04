// Fixed-point kernels of the series: a value is an integer N standing for
// N / 2^bits. qbround(v, p) is floor(v 2^p + 1/2) for v >= 0 (mirrored for
// v < 0) whatever fraction v is written as, so rounding an integer quotient
// half away from zero here gives exactly the binary fraction that qbround
// gives for the same value: a series run on these integers yields the same
// rationals, bit for bit, as the series run on qbround-ed Rationals, without
// a gcd or a Rational record per step.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "base/escape.h"
#include "base/wide.h"
#include "integer/kernel.h"
#include "integer/limbs.h"
#include "numtheory/numtheory.h"
#include "transcendental/transcendental.h"

namespace qx {

namespace {

// Bit i of |z|.
bool zbit(BigInt z, std::int64_t i) {
  const std::int64_t d = i / kDigitBits;
  if (i < 0 || d >= z.len) return false;
  return ((z.digits[d] >> (i % kDigitBits)) & 1) != 0;
}

// |z| as an int64 when it is below 2^31.
bool zsmall(BigInt z, std::int64_t* v) {
  if (z.len > 64 / kDigitBits || zhighbit(z) >= 31) return false;
  std::int64_t r = 0;
  for (std::int32_t i = z.len; i-- > 0;) r = (r << kDigitBits) | z.digits[i];
  if (r > kMaxInt) return false;
  *v = r;
  return true;
}

// a m1 m2 <= kMaxInt for 0 <= a and 0 < m1, m2 <= kMaxInt, decided without
// forming a product that could overflow.
bool word_product_fits(std::int64_t a, std::int64_t m1, std::int64_t m2) {
  return a <= kMaxInt / m1 && a * m1 <= kMaxInt / m2;
}

// q + 1 in magnitude (q's sign, or neg when q is 0).
void zbump(BigInt q, bool neg, BigInt* res) {
  const BigInt one{digits_one, 1, neg ? 1 : 0};
  zadd(q, one, res);
}


thread_local long guarded = 0;

}  // namespace

namespace {

using Wide = UWide128;

// Division by a word with a precomputed reciprocal (limb_div_2by1) on
// 64-bit words, with the divisor normalized, n = d 2^s >= 2^63. words >= 1 words of
// the dividend come from word(j), the quotient's go to put(j, q) (after
// word(j) and word(j - 1) are read, so in place is fine); returns the
// remainder. 2 <= d < 2^31.
// A divisor 2 <= d < 2^31 normalized, with its reciprocal.
struct WordDivisor {
  int s = 0;            // d = n / 2^s
  std::uint64_t n = 0;  // >= 2^63
  std::uint64_t v = 0;  // floor((2^128 - 1) / n) - 2^64
  WordDivisor() = default;
  explicit WordDivisor(std::uint64_t d) : s(std::countl_zero(d)), n(d << s) {
    // floor((2^128 - 1) / n) = floor((2^(128 - s) - 1) / d) in [2^64, 2^65),
    // by two divisions of at most 64 bits; its 2^64 drops out.
    const std::uint64_t hi = (std::uint64_t{1} << (96 - s)) - 1;
    const std::uint64_t rest = ((hi % d) << 32) | 0xFFFFFFFFu;
    v = ((hi / d) << 32) + rest / d;
  }
  // The quotient word of (u1 2^64 + u0) / n for u1 < n; *u1 becomes the
  // remainder.
  std::uint64_t step(std::uint64_t* u1, std::uint64_t u0) const { return limb_div_2by1(u1, u0, n, v); }
};

template <class Read, class Write>
std::uint64_t divide_words(std::int32_t words, Read word, Write put, std::uint64_t d) {
  const WordDivisor w(d);
  const int s = w.s;
  // u1, the running remainder of the shifted dividend, stays below n.
  std::uint64_t next = word(words - 1);
  std::uint64_t u1 = next >> (64 - s);
  for (std::int32_t j = words - 1; j >= 0; --j) {
    const std::uint64_t below = j > 0 ? word(j - 1) : 0;
    const std::uint64_t u0 = (next << s) | (below >> (64 - s));
    next = below;
    put(j, w.step(&u1, u0));
  }
  return u1 >> s;
}

}  // namespace

std::int32_t zdiv_word(BigInt z, std::int32_t d, BigInt* res) {
  if (d <= 1 || zis_zero(z)) return zdivi(z, d, res);
  work_poll(static_cast<std::uint64_t>(z.len));
  static_assert(2 * kDigitBits == 64, "a word holds two digits");
  const std::int32_t words = (z.len + 1) / 2;
  Digit* out = zalloc(2 * std::int64_t{words});
  const std::uint64_t r = divide_words(
      words,
      [&z](std::int32_t j) {
        const std::uint64_t lo = z.digits[2 * j];
        const std::uint64_t hi = 2 * j + 1 < z.len ? z.digits[2 * j + 1] : 0;
        return lo | (hi << kDigitBits);
      },
      [out](std::int32_t j, std::uint64_t q) {
        out[2 * j] = static_cast<Digit>(q);
        out[2 * j + 1] = static_cast<Digit>(q >> kDigitBits);
      },
      static_cast<std::uint64_t>(d));
  BigInt q{out, 2 * words, z.sign ? 1 : 0};
  ztrim(&q);
  if (zis_zero(q)) q.sign = 0;
  *res = q;
  return static_cast<std::int32_t>(r);
}

void qnote_guarded() noexcept { ++guarded; }

long qguarded_count() noexcept { return guarded; }

double zlog2(BigInt z) {
  const int hb = zhighbit(z);
  // The top three digits give the mantissa to well over 40 bits.
  double m = 0;
  for (std::int32_t i = z.len - 1, n = 0; i >= 0 && n < 3; --i, ++n)
    m += std::ldexp(static_cast<double>(z.digits[i]), kDigitBits * i - hb);
  return hb + std::log2(m);
}

double qlog2_mag(const Rational* x) { return zlog2(x->num) - zlog2(x->den); }

Rational* qshare(const Rational* eps, std::int64_t places) {
  // qscale takes at most 10^6 places at a time.
  constexpr std::int64_t kStep = 1000000;
  QRef r(qlink(eps));
  while (places > 0) {
    const std::int64_t step = places < kStep ? places : kStep;
    r.reset(qscale(r, -static_cast<std::int32_t>(step)));
    work_poll(static_cast<std::uint64_t>(r->num.len) + static_cast<std::uint64_t>(r->den.len));
    places -= step;
  }
  return r.release();
}

void zbump_mag(BigInt q, BigInt* res) { zbump(q, q.sign != 0, res); }

void zround_shift(BigInt n, std::int32_t p, BigInt* res) {
  if (p <= 0) {
    zshift(n, -p, res);
    return;
  }
  const bool up = zbit(n, p - 1);
  ZOwner q;
  zshift(n, -p, q.out());
  if (!up) {
    *res = q.release();
    return;
  }
  zbump(q, n.sign != 0, res);
}

void zround_div(BigInt n, BigInt d, BigInt* res) {
  const bool neg = n.sign != 0;
  std::int64_t dv;
  ZOwner q;
  bool up;
  if (zsmall(d, &dv)) {
    const std::int64_t r = zdiv_word(zmag(n), static_cast<std::int32_t>(dv), q.out());
    up = 2 * r >= dv;
  } else {
    ZOwner rem, twice;
    zdiv(zmag(n), d, q.out(), rem.out());
    zshift(rem, 1, twice.out());
    up = zrel(twice, d) >= 0;
  }
  if (!up) {
    BigInt r = q.release();
    if (!zis_zero(r)) r.sign = neg ? 1 : 0;
    *res = r;
    return;
  }
  ZOwner bumped;
  zbump(q, false, bumped.out());
  BigInt r = bumped.release();
  r.sign = neg ? 1 : 0;
  *res = r;
}

void zfixed_step(BigInt t, BigInt num, BigInt den, std::int32_t m1, std::int32_t m2, BigInt* res) {
  ZOwner p;
  BigInt tn = t;
  if (!zis_one(num)) {
    zmul(t, num, p.out());
    tn = p;
  }
  // den = 2^s * odd: with odd * m1 * m2 = m small, P / (2^s m) rounds from
  // W = floor(P / 2^s) = q m + r: up when 2r >= m, or 2r = m - 1 and the
  // bit of P below 2^s is set (then r + frac >= m / 2 exactly when the
  // dropped fraction is at least a half).
  const std::int32_t s = zlowbit(den);
  ZOwner odd_hold;
  BigInt odd = den;
  if (s > 0) {
    zshift(den, -s, odd_hold.out());
    odd = odd_hold;
  }
  // Each bound is tested by a division before its product is formed: dv,
  // m1 and m2 are each below 2^31, but their product need not fit 64 bits.
  std::int64_t dv;
  if (s < 31 && zsmall(odd, &dv) && dv <= (kMaxInt >> s) && word_product_fits(dv << s, m1, m2)) {
    // The whole divisor is a machine integer: one pass.
    const std::int64_t d = (dv << s) * m1 * m2;
    ZOwner q;
    const std::int64_t r = zdiv_word(zmag(tn), static_cast<std::int32_t>(d), q.out());
    BigInt out;
    if (2 * r >= d) {
      ZOwner bumped;
      zbump(q, false, bumped.out());
      out = bumped.release();
    } else {
      out = q.release();
    }
    if (!zis_zero(out)) out.sign = tn.sign ? 1 : 0;
    *res = out;
    return;
  }
  if (zsmall(odd, &dv) && word_product_fits(dv, m1, m2)) {
    const std::int64_t m = dv * m1 * m2;
    ZOwner w, q;
    BigInt wn = zmag(tn);
    if (s > 0) {
      zshift(wn, -s, w.out());
      wn = w;
    }
    const std::int64_t r = zdiv_word(wn, static_cast<std::int32_t>(m), q.out());
    const bool up = 2 * r >= m || (2 * r == m - 1 && zbit(tn, std::int64_t{s} - 1));
    if (!up) {
      BigInt out = q.release();
      if (!zis_zero(out)) out.sign = tn.sign ? 1 : 0;
      *res = out;
      return;
    }
    ZOwner bumped;
    zbump(q, false, bumped.out());
    BigInt out = bumped.release();
    out.sign = tn.sign ? 1 : 0;
    *res = out;
    return;
  }
  ZOwner d1, d2;
  zmuli(den, m1, d1.out());
  zmuli(d1, m2, d2.out());
  zround_div(tn, d2, res);
}

namespace {

static_assert(std::is_same_v<Limb, SeriesRatio::Limb>);

// The high part of a * b from limb column c on: out[k - c] gets the sum of
// the partial products a_i b_j with i + j >= c, carries included; out holds
// na + nb - c limbs. The partial products left out sum to less than
// c 2^(64 (c + 1)), one limb above column c. Column by column (Comba's
// product scanning), each column summed in three limbs: no limb of out is
// read back.
void high_product(const Limb* a, std::int32_t na, const Limb* b, std::int32_t nb, std::int32_t c, Limb* out) {
  Wide acc = 0;  // the low two limbs of the running column sum
  Limb acc2 = 0;  // the third
  const std::int32_t last = na + nb - 2;
  for (std::int32_t k = c; k <= last; ++k) {
    const std::int32_t i0 = k - nb + 1 > 0 ? k - nb + 1 : 0;
    const std::int32_t i1 = k < na - 1 ? k : na - 1;
    for (std::int32_t i = i0; i <= i1; ++i) {
      const Wide p = Wide{a[i]} * b[k - i];
      acc += p;
      acc2 += acc < p ? 1 : 0;
    }
    out[k - c] = static_cast<Limb>(acc);
    acc = (acc >> kLimbBits) | (Wide{acc2} << kLimbBits);
    acc2 = 0;
  }
  out[last + 1 - c] = static_cast<Limb>(acc);
}

// Below these lengths the products are Comba's: Karatsuba's split of a
// full product, and Mulders' split of a high one (a full product of the
// top 70% and two high products of the rest). Chosen with atan(1) at 10000
// places (terms of up to 520 limbs; best of two, on a loaded machine):
// Comba's high products alone 424-593 ms; Karatsuba from 16 limbs with
// Mulders from 120, 200, 320: 373, 351-355, 357-360 ms; from 32 limbs:
// 334-454, 326-437, 341 ms.
constexpr std::int32_t kKaratsubaLimbs = 32;

// r[0..n) += a[0..na) (na <= n), the carry rippled up to r[n - 1] (which the
// sum never passes).
void add_into(Limb* r, std::int32_t n, const Limb* a, std::int32_t na) {
  Limb carry = 0;
  std::int32_t i = 0;
  for (; i < na; ++i) {
    const Wide x = Wide{r[i]} + a[i] + carry;
    r[i] = static_cast<Limb>(x);
    carry = static_cast<Limb>(x >> kLimbBits);
  }
  for (; carry != 0 && i < n; ++i) carry = ++r[i] == 0 ? 1 : 0;
}

// |a - b| over n limbs into r; true when a < b.
bool abs_difference(const Limb* a, const Limb* b, std::int32_t n, Limb* r) {
  std::int32_t top = n;
  while (top > 0 && a[top - 1] == b[top - 1]) r[--top] = 0;
  const bool less = top > 0 && a[top - 1] < b[top - 1];
  const Limb* x = less ? b : a;
  const Limb* y = less ? a : b;
  Limb borrow = 0;
  for (std::int32_t i = 0; i < top; ++i) {
    const Limb d = x[i] - y[i];
    const Limb nb = (x[i] < y[i]) | (d < borrow);
    r[i] = d - borrow;
    borrow = nb;
  }
  return less;
}

// Limbs of scratch that full_product and mulders_high need beyond their
// output.
std::int64_t full_scratch(std::int32_t n) {
  if (n < kKaratsubaLimbs) return 0;
  const std::int32_t h = (n + 1) / 2;
  return 6 * std::int64_t{h} + 2 + full_scratch(h);
}
std::int64_t mulders_scratch(std::int32_t n) {
  if (n < kMuldersLimbs) return 0;
  const std::int32_t k = (7 * n + 9) / 10, m = n - k;
  return 2 * std::int64_t{n} + m + 1 + std::max(full_scratch(k), mulders_scratch(m));
}

// out[0..2n) = a * b for a, b of n limbs (Karatsuba's subtractive form:
// a0 b1 + a1 b0 = a0 b0 + a1 b1 - (a0 - a1)(b0 - b1)).
void full_product(const Limb* a, const Limb* b, std::int32_t n, Limb* out, Limb* scratch) {
  if (n < kKaratsubaLimbs) {
    high_product(a, n, b, n, 0, out);
    return;
  }
  const std::int32_t h = (n + 1) / 2, l = n - h;
  Limb* da = scratch;
  Limb* db = da + h;
  Limb* mid = db + h;           // 2h + 2
  Limb* cross = mid + 2 * h + 2;  // 2h
  Limb* deeper = cross + 2 * h;
  full_product(a, b, h, out, deeper);
  full_product(a + h, b + h, l, out + 2 * h, deeper);
  // a1 and b1 zero-extended to h limbs for the differences.
  Limb* a1 = cross;
  Limb* b1 = cross + h;
  for (std::int32_t i = 0; i < h; ++i) {
    a1[i] = i < l ? a[h + i] : 0;
    b1[i] = i < l ? b[h + i] : 0;
  }
  const bool sa = abs_difference(a, a1, h, da);
  const bool sb = abs_difference(b, b1, h, db);
  full_product(da, db, h, cross, deeper);
  // mid = z0 + z2 -+ cross, never negative.
  for (std::int32_t i = 0; i < 2 * h + 2; ++i) mid[i] = i < 2 * h ? out[i] : 0;
  add_into(mid, 2 * h + 2, out + 2 * h, 2 * l);
  if (sa == sb) {
    Limb borrow = 0;
    for (std::int32_t i = 0; i < 2 * h + 2; ++i) {
      const Limb y = i < 2 * h ? cross[i] : 0;
      const Limb d = mid[i] - y;
      const Limb nb = (mid[i] < y) | (d < borrow);
      mid[i] = d - borrow;
      borrow = nb;
    }
  } else {
    add_into(mid, 2 * h + 2, cross, 2 * h);
  }
  std::int32_t len = 2 * h + 2;
  while (len > 0 && mid[len - 1] == 0) --len;
  add_into(out + h, 2 * n - h, mid, len);
}

// The high part of a * b (n limbs each) from column n - 1 on, into out[0..n]
// (Mulders, 2000): every partial product a_i b_j with i + j >= n - 1 is in
// it, some below as well, each once; what is left out lies below column
// n - 1, so out falls short by less than n units of column n.
void mulders_high(const Limb* a, const Limb* b, std::int32_t n, Limb* out, Limb* scratch) {
  if (n < kMuldersLimbs) {
    high_product(a, n, b, n, n - 1, out);
    return;
  }
  const std::int32_t k = (7 * n + 9) / 10, m = n - k;
  Limb* whole = scratch;  // 2n
  Limb* part = whole + 2 * n;  // m + 1
  Limb* deeper = part + m + 1;
  for (std::int32_t i = 0; i < 2 * (n - k); ++i) whole[i] = 0;
  full_product(a + m, b + m, k, whole + 2 * m, deeper);
  mulders_high(a, b + k, m, part, deeper);
  add_into(whole + n - 1, n + 1, part, m + 1);
  mulders_high(a + k, b, m, part, deeper);
  add_into(whole + n - 1, n + 1, part, m + 1);
  for (std::int32_t i = 0; i <= n; ++i) out[i] = whole[n - 1 + i];
}

}  // namespace

void SeriesRatio::LimbsFree::operator()(Limb* p) const noexcept { qx_free(p); }

SeriesRatio::SeriesRatio(const Rational* q, std::int32_t bits) : q_(q) {
  // Below this many digits in the numerator a step's product is short and
  // its division by a machine integer linear: the exact step is cheaper.
  constexpr std::int32_t kApproxDigits = 4;
  if (q->num.len < kApproxDigits || qis_int(q)) return;
  // F a whole number of limbs, so that A cut to fewer places is a view.
  places_ = (bits + 2 * kRatioSpareBits + kLimbBits - 1) / kLimbBits * kLimbBits;
  ZOwner top;
  zshift(zmag(q->num), places_, top.out());
  zquo(top, q->den, approx_.out());
  // Room for the limbs of t (t < 2^(bits + 2) times a factor below 2^62)
  // and of A, and for their high product.
  limb_room_ = (approx_->len + kLimbDigits - 1) / kLimbDigits + bits / kLimbBits + 4;
  limbs_.reset(static_cast<Limb*>(qx_alloc(sizeof(Limb) * 3 * static_cast<std::size_t>(limb_room_))));
  approx_limbs_ = pack_limbs(approx_->digits, approx_->len, limbs_.get() + limb_room_);
  // Long terms take Mulders' product, on squares of a few limbs more than
  // the ratio's, padded in the work space.
  const std::int32_t square = approx_limbs_ + 4;
  if (square >= kMuldersLimbs) {
    work_room_ = 2 * std::int64_t{square} + mulders_scratch(square);
    work_.reset(static_cast<Limb*>(qx_alloc(sizeof(Limb) * static_cast<std::size_t>(work_room_))));
  }
}

void SeriesRatio::exact_step(BigInt t, std::int32_t c1, std::int32_t c2, std::int32_t m1, std::int32_t m2,
                             BigInt* res) const {
  ZOwner tc1, tc;
  BigInt tn = t;
  if (c1 != 1) {
    zmuli(tn, c1, tc1.out());
    tn = tc1;
  }
  if (c2 != 1) {
    zmuli(tn, c2, tc.out());
    tn = tc;
  }
  zfixed_step(tn, q_->num, q_->den, m1, m2, res);
}

BigInt SeriesRatio::next(BigInt t, std::int32_t c1, std::int32_t c2, std::int32_t m1, std::int32_t m2) {
  const std::int64_t c = std::int64_t{c1} * c2;
  const std::int64_t m = std::int64_t{m1} * m2;
  const std::int32_t lt0 = (t.len + kLimbDigits - 1) / kLimbDigits;
  if (places_ < 0 || m > kMaxInt || c > kMaxInt || zis_neg(t) || zis_zero(t) || lt0 >= limb_room_) {
    ZOwner r;
    exact_step(t, c1, c2, m1, m2, r.out());
    return keep(r);
  }
  // tn = t c on limbs.
  Limb* tl = limbs_.get();
  Limb* al = tl + limb_room_;
  Limb* pl = al + limb_room_;
  std::int32_t lt = pack_limbs(t.digits, t.len, tl);
  if (c != 1) {
    Limb carry = 0;
    for (std::int32_t i = 0; i < lt; ++i) {
      const Wide x = Wide{tl[i]} * static_cast<Limb>(c) + carry;
      tl[i] = static_cast<Limb>(x);
      carry = static_cast<Limb>(x >> kLimbBits);
    }
    if (carry != 0) tl[lt++] = carry;
  }
  // q 2^F lies in [A, A + 1) for A = floor(q 2^F); with F cut to the
  // places tn needs, A' = floor(q 2^F') keeps that property, so tn q / m lies
  // in [P / (2^F' m), (P + tn) / (2^F' m)) for P = tn A'. With W = floor(P / 2^F')
  // = k m + r and f the dropped fraction, floor(P / (2^F' m) + 1/2) is k, plus
  // one when 2r + 2f >= m; the uncertainty tn / 2^F' < 2^-kRatioSpareBits
  // can change that only when r + f lies just below m / 2, and then the
  // exact step decides. P itself comes from a high product that starts two
  // limbs below 2^F', short of P by less than (columns) 2^-64 units.
  const std::int32_t hb = kLimbBits * lt - 1 - std::countl_zero(tl[lt - 1]);
  const std::int32_t want = hb + 1 + kRatioSpareBits;
  const std::int32_t fl = (want + kLimbBits - 1) / kLimbBits;
  const std::int32_t f = fl * kLimbBits;
  // A' is A without its lowest (F - F') / 64 limbs.
  const std::int32_t drop = (places_ - f) / kLimbBits;
  if (f > places_ || drop >= approx_limbs_ || lt > kHighProductLimbs) {
    ZOwner r;
    long_step(t, c1, c2, m1, m2, f, r.out());
    return keep(r);
  }
  const std::int32_t la = approx_limbs_ - drop;
  std::int32_t cut = fl - 2;
  std::int32_t lw = lt + la - cut - 2;
  // Mulders' product on squares of n limbs whose column n - 1 is column
  // cut, padded with z zero limbs below and zeros above.
  const std::int32_t n = std::max({lt, la, cut + 1});
  const std::int32_t z = n - 1 - cut, square = n + z;
  if (square >= kMuldersLimbs && 2 * std::int64_t{square} + mulders_scratch(square) <= work_room_) {
    Limb* pa = work_.get();
    Limb* pb = pa + square;
    for (std::int32_t i = 0; i < square; ++i) {
      pa[i] = i >= z && i - z < lt ? tl[i - z] : 0;
      pb[i] = i >= z && i - z < la ? al[drop + i - z] : 0;
    }
    mulders_high(pa, pb, square, pl, pb + square);
    lw = square - 1;
    // Its shortfall is below square units of column cut + 1.
    cut = square;
  } else {
    high_product(tl, lt, al + drop, la, cut, pl);
  }
  // pl[1] holds the fraction's top limb, pl[2...] W.
  while (lw > 0 && pl[2 + lw - 1] == 0) --lw;
  Limb* w = pl + 2;
  std::uint64_t r = 0;
  if (lw > 0 && m > 1)
    r = divide_words(lw, [w](std::int32_t j) { return w[j]; }, [w](std::int32_t j, Limb q) { w[j] = q; },
                     static_cast<std::uint64_t>(m));
  work_poll(static_cast<std::uint64_t>(lt) * static_cast<std::uint64_t>(la));
  bool unsure = false;
  const bool up = rounds_up(static_cast<std::int64_t>(r), m, pl[1] >> (kLimbBits - 60), cut, &unsure);
  if (unsure) {
    ZOwner r;
    exact_step(t, c1, c2, m1, m2, r.out());
    return keep(r);
  }
  // k = W / m, plus one when up, as digits.
  if (up) {
    std::int32_t i = 0;
    while (i < lw && ++w[i] == 0) ++i;
    if (i == lw) w[lw++] = 1;
  }
  Digit* out = term_room((lw > 0 ? lw : 1) * kLimbDigits);
  out[0] = 0;
  for (std::int32_t i = 0; i < lw; ++i)
    for (std::int32_t j = 0; j < kLimbDigits; ++j) out[i * kLimbDigits + j] = static_cast<Digit>(w[i] >> (j * kDigitBits));
  BigInt k{out, lw > 0 ? lw * kLimbDigits : 1, 0};
  ztrim(&k);
  which_ ^= 1;
  return k;
}

Digit* SeriesRatio::term_room(std::int32_t len) {
  if (len > term_room_[which_]) {
    terms_[which_].reset(zalloc(len));
    term_room_[which_] = len;
  }
  return terms_[which_].get();
}

BigInt SeriesRatio::keep(BigInt v) {
  Digit* out = term_room(v.len);
  kn_copy(out, v.digits, v.len);
  which_ ^= 1;
  return BigInt{out, v.len, v.sign};
}

bool SeriesRatio::rounds_up(std::int64_t r, std::int64_t m, std::uint64_t top, std::int32_t cut, bool* unsure) {
  // Up when r + frac >= m / 2, i.e. 2r + 2 frac >= m; top is the fraction to
  // 60 bits, short of it by m 2^-56 at most, and by the high product's
  // shortfall, in units of 2^-60.
  const std::uint64_t half = std::uint64_t{1} << 59;
  const std::uint64_t slack = (static_cast<std::uint64_t>(m) << 4) + ((static_cast<std::uint64_t>(cut) + 2) >> 4) + 1;
  if (2 * r >= m) return true;
  if (2 * r == m - 1) {
    const bool up = top >= half;
    *unsure = !up && top + slack >= half;
    return up;
  }
  if (2 * r == m - 2) *unsure = top + slack >= (std::uint64_t{1} << 60);
  return false;
}

void SeriesRatio::long_step(BigInt t, std::int32_t c1, std::int32_t c2, std::int32_t m1, std::int32_t m2, std::int32_t f,
                            BigInt* res) const {
  // As step, with the whole product P = tn A'.
  const std::int32_t drop = (places_ - f) / kDigitBits;
  if (f > places_ || drop >= approx_->len) {
    exact_step(t, c1, c2, m1, m2, res);
    return;
  }
  const BigInt a{approx_->digits + drop, approx_->len - drop, 0};
  ZOwner tc, p, w, k;
  zmuli(t, c1 * c2, tc.out());
  zmul(tc, a, p.out());
  zshift(p, -f, w.out());
  const std::int32_t d = f / kDigitBits - 1;  // the digit just below 2^F'
  const std::uint64_t hi = d < p->len ? p->digits[d] : 0;
  const std::uint64_t lo = d >= 1 && d - 1 < p->len ? p->digits[d - 1] : 0;
  const std::uint64_t top = ((hi << kDigitBits) | lo) >> (2 * kDigitBits - 60);
  const std::int64_t m = std::int64_t{m1} * m2;
  const std::int64_t r = zdiv_word(w, static_cast<std::int32_t>(m), k.out());
  bool unsure = false;
  const bool up = rounds_up(r, m, top, 0, &unsure);
  if (unsure) {
    exact_step(t, c1, c2, m1, m2, res);
    return;
  }
  if (!up) {
    *res = k.release();
    return;
  }
  zbump(k, false, res);
}

int zisqrt(BigInt n, BigInt* res) { return zsqrt(n, res); }

void DigitsFree::operator()(Digit* d) const noexcept {
  if (d != nullptr) zfree_digits(d);
}

FixedSum::FixedSum(BigInt start, std::int32_t bits) {
  reserve(std::max(start.len, bits / kDigitBits + 1) + 2);
  kn_copy(digits_.get(), start.digits, start.len);
  len_ = start.len;
  negative_ = start.sign ? 1 : 0;
}

void FixedSum::reserve(std::int32_t len) {
  if (len <= room_) return;
  DigitsHeld more(zalloc(len));
  if (digits_) kn_copy(more.get(), digits_.get(), len_);
  digits_.swap(more);
  room_ = len;
}

void FixedSum::accumulate(BigInt t, bool subtract) {
  if (zis_zero(t)) return;
  // Magnitudes add when the signs (t's, flipped for a subtraction) agree.
  const bool t_negative = (t.sign != 0) != subtract;
  Digit* d = digits_.get();
  if (t_negative == (negative_ != 0) || (len_ == 1 && d[0] == 0)) {
    if (len_ == 1 && d[0] == 0) negative_ = t_negative ? 1 : 0;
    reserve(std::max(len_, t.len) + 1);
    d = digits_.get();
    if (t.len > len_) {
      kn_zero(d + len_, t.len - len_);
      len_ = t.len;
    }
    const Digit carry = kn_add(d, d, len_, t.digits, t.len);
    if (carry != 0) d[len_++] = carry;
    return;
  }
  // |s| - |t|, or |t| - |s| with the sign turned.
  const bool smaller = len_ < t.len || (len_ == t.len && kn_cmp(d, t.digits, len_) < 0);
  if (!smaller) {
    kn_sub(d, d, len_, t.digits, t.len);
  } else {
    reserve(t.len);
    d = digits_.get();
    kn_sub(d, t.digits, t.len, d, len_);
    len_ = t.len;
    negative_ = negative_ ? 0 : 1;
  }
  len_ = static_cast<std::int32_t>(std::max<DigitCount>(1, kn_strip(d, len_)));
  if (len_ == 1 && d[0] == 0) negative_ = 0;
}


void zfloor_fixed(const Rational* q, std::int32_t bits, BigInt* res) {
  ZOwner s;
  zshift(zmag(q->num), bits, s.out());
  zquo(s, q->den, res);
}

Rational* qfixed_round(BigInt n, std::int32_t bits, std::int32_t places) {
  ZOwner r;
  zround_shift(n, bits - places, r.out());
  return qbinary_fraction(r, places);
}

namespace {

// Terms computed together by word_series.
constexpr int kChainTerms = 4;

// The series t_j = round(t_(j-1) / d(j)), j = 1, 2, ..., whose divisors are
// words below 2^31 (d returns 0 from the first that is not): each term goes
// to take (a view valid during the call) while take returns true. The
// divisions of kChainTerms consecutive terms run interleaved, each two
// limbs behind the one before, so their chains of dependent steps overlap:
// term j + 1 is divided from term j's quotient X_j = floor(T_(j-1) / d(j))
// before its rounding is known, and the rounding is put back after, exactly
// (with T_(j-1) = X_(j-1) + e and X_(j-1) = X_j d + r, T_j = X_j + floor(s / d)
// + [2 (s mod d) >= d] for s = r + e, and e <= 2). Returns the number of
// terms handed over; *last gets the last one (t itself if none).
template <class Divisor, class Take>
std::int32_t word_series(BigInt t, Divisor divisor, Take take, ZOwner* last) {
  const std::int32_t n = (t.len + kLimbDigits - 1) / kLimbDigits;
  std::unique_ptr<Limb[], SeriesRatio::LimbsFree> room(
      static_cast<Limb*>(qx_alloc(sizeof(Limb) * static_cast<std::size_t>(n) * (kChainTerms + 1))));
  DigitsHeld digits(zalloc(std::int64_t{n} * kLimbDigits));
  Limb* in = room.get();
  pack_limbs(t.digits, t.len, in);
  std::int32_t count = 0;
  std::int32_t len = n;  // limbs of the current term
  bool going = true;
  auto hand = [&](const Limb* x, std::int32_t lx) {
    Digit* dg = digits.get();
    for (std::int32_t i = 0; i < lx; ++i)
      for (std::int32_t j = 0; j < kLimbDigits; ++j) dg[i * kLimbDigits + j] = static_cast<Digit>(x[i] >> (j * kDigitBits));
    BigInt v{dg, lx * kLimbDigits, 0};
    ztrim(&v);
    return v;
  };
  BigInt view = t;
  while (going) {
    std::uint64_t d[kChainTerms];
    int k = 0;
    for (; k < kChainTerms; ++k) {
      d[k] = divisor(count + k + 1);
      if (d[k] < 2) break;
    }
    if (k == 0) break;
    Limb* out = in + n;
    struct Chain {
      WordDivisor w;
      std::uint64_t u1 = 0;
      const Limb* src = nullptr;
      Limb* dst = nullptr;
    };
    Chain c[kChainTerms];
    for (int j = 0; j < k; ++j)
      c[j] = Chain{WordDivisor(d[j]), 0, j == 0 ? in : out + (j - 1) * std::int64_t{len}, out + j * std::int64_t{len}};
    for (std::int32_t g = 0; g < len + 2 * (k - 1); ++g) {
      for (int j = 0; j < k; ++j) {
        const std::int32_t i = len - 1 - (g - 2 * j);
        if (i < 0 || i >= len) continue;
        Chain& e = c[j];
        const int sh = e.w.s;
        if (i == len - 1) e.u1 = e.src[i] >> (64 - sh);
        const std::uint64_t below = i > 0 ? e.src[i - 1] : 0;
        e.dst[i] = e.w.step(&e.u1, (e.src[i] << sh) | (below >> (64 - sh)));
      }
    }
    work_poll(static_cast<std::uint64_t>(len) * static_cast<std::uint64_t>(k) * kLimbDigits);
    // The roundings put back, in order; each term handed over.
    std::uint64_t e = 0;
    for (int j = 0; j < k && going; ++j) {
      const std::uint64_t sigma = (c[j].u1 >> c[j].w.s) + e;
      const std::uint64_t f = sigma >= d[j] ? 1 : 0;
      const std::uint64_t rem = sigma - f * d[j];
      e = f + (2 * rem >= d[j] ? 1 : 0);
      Limb* x = c[j].dst;
      for (std::uint64_t add = e, i = 0; add != 0 && i < static_cast<std::uint64_t>(len); ++i) {
        x[i] += add;
        add = x[i] < add ? 1 : 0;
      }
      ++count;
      view = hand(x, len);
      going = take(view);
      if (!going || j == k - 1) {
        // The next run starts from this term, without the limbs it lost.
        std::int32_t lx = len;
        while (lx > 1 && x[lx - 1] == 0) --lx;
        for (std::int32_t i = 0; i < lx; ++i) in[i] = x[i];
        len = lx;
      }
    }
  }
  zcopy(view, last->out());
  return count;
}

}  // namespace

void zfixed_exp(const Rational* a, const Rational* limit, std::int32_t bits, int squarings, BigInt* res) {
  ZOwner one, s, lim;
  zbitvalue(bits, one.out());
  zfloor_fixed(limit, bits, lim.out());
  SeriesRatio ratio(a, bits);
  FixedSum sum(one, bits);
  BigInt t = one;
  std::int32_t k = 1;
  ZOwner last;
  if (zis_one(a->num) && zisonebit(a->den) && a->den.len == 1 && zrel(t, lim) > 0) {
    // a = 1 / 2^p: each term is the last over the word 2^p k.
    const std::uint64_t den = a->den.digits[0];
    k += word_series(
        one, [den](std::int32_t j) -> std::uint64_t { return den * static_cast<std::uint64_t>(j) <= kMaxInt ? den * j : 0; },
        [&](BigInt term) {
          sum.add(term);
          return zrel(term, lim) > 0;
        },
        &last);
    t = last;
  }
  for (; zrel(t, lim) > 0; ++k) {
    t = ratio.next(t, 1, 1, k, 1);
    sum.add(t);
    work_poll(static_cast<std::uint64_t>(t.len) * (a->num.len + a->den.len + 2));
  }
  sum.take(s.out());
  for (int i = 0; i < squarings; ++i) {
    ZOwner sq, r;
    zsquare(s, sq.out());
    zround_shift(sq, bits, r.out());
    s.swap(r);
    work_poll(zproduct_work(s->len));
  }
  *res = s.release();
}

void zfixed_double_angle(BigInt c, BigInt one2, std::int32_t bits, BigInt* res) {
  ZOwner sq, twice, d;
  zsquare(c, sq.out());
  zshift(sq, 1, twice.out());
  zsub(twice, one2, d.out());
  zround_shift(d, bits, res);
  work_poll(zproduct_work(c.len));
}

void zfixed_cos(const Rational* a2, const Rational* limit, std::int32_t bits, bool alternate, int doublings,
                int* sinesign, BigInt* res) {
  ZOwner one, s, lim, one2;
  zbitvalue(bits, one.out());
  zfloor_fixed(limit, bits, lim.out());
  SeriesRatio ratio(a2, bits);
  FixedSum sum(one, bits);
  BigInt t = one;
  std::int32_t k = 0;
  ZOwner last;
  if (zis_one(a2->num) && zisonebit(a2->den) && a2->den.len == 1 && zrel(t, lim) > 0) {
    // a^2 = 1 / 2^p: each term is the last over the word 2^p (k - 1) k.
    const std::uint64_t den = a2->den.digits[0];
    word_series(
        one,
        [den](std::int32_t j) -> std::uint64_t {
          if (j >= 40000) return 0;
          const std::uint64_t m = static_cast<std::uint64_t>(2 * j - 1) * static_cast<std::uint64_t>(2 * j);
          return m <= kMaxInt / den ? den * m : 0;
        },
        [&](BigInt term) {
          k += 2;
          if (alternate && (k & 2))
            sum.sub(term);
          else
            sum.add(term);
          return zrel(term, lim) > 0;
        },
        &last);
    t = last;
  }
  for (; zrel(t, lim) > 0;) {
    k += 2;
    // The ratio a^2 / ((k - 1) k), for cos and cosh alike.
    t = ratio.next(t, 1, 1, k - 1, k);
    if (alternate && (k & 2))
      sum.sub(t);
    else
      sum.add(t);
    work_poll(static_cast<std::uint64_t>(t.len) * (a2->num.len + a2->den.len + 2));
  }
  sum.take(s.out());
  if (doublings > 0) zbitvalue(2 * bits, one2.out());
  for (int i = 0; i < doublings; ++i) {
    if (sinesign != nullptr && zis_neg(s)) *sinesign = *sinesign ? 0 : 1;
    ZOwner r;
    zfixed_double_angle(s, one2, bits, r.out());
    s.swap(r);
  }
  *res = s.release();
}

}  // namespace qx
