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
#include "transcendental/fixed.h"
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
    work_room_ = 2 * std::int64_t{square} + limb_mulhigh_scratch(square);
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
      const LimbProduct x = LimbProduct{tl[i]} * static_cast<Limb>(c) + carry;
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
  if (square >= kMuldersLimbs && 2 * std::int64_t{square} + limb_mulhigh_scratch(square) <= work_room_) {
    Limb* pa = work_.get();
    Limb* pb = pa + square;
    for (std::int32_t i = 0; i < square; ++i) {
      pa[i] = i >= z && i - z < lt ? tl[i - z] : 0;
      pb[i] = i >= z && i - z < la ? al[drop + i - z] : 0;
    }
    limb_mulhigh_n(pa, pb, square, pl, pb + square);
    lw = square - 1;
    // Its shortfall is below square units of column cut + 1.
    cut = square;
  } else {
    limb_mul_high(tl, lt, al + drop, la, cut, pl);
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

}  // namespace qx
