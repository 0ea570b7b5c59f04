// The series of exp, cos and cosh on fixed-point integers, and the
// squarings and doublings that undo their argument's reduction.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "base/escape.h"
#include "integer/kernel.h"
#include "integer/limbs.h"
#include "transcendental/fixed.h"
#include "transcendental/transcendental.h"

namespace qx {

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

// The word of a ratio 1 / 2^p whose denominator is one digit, the case in
// which word_series can take the terms; 0 otherwise.
std::uint64_t one_digit_power_ratio(const Rational* q) {
  return zis_one(q->num) && zisonebit(q->den) && q->den.len == 1 ? q->den.digits[0] : 0;
}

// A series on bits places whose terms have the ratio q times a factor of
// the index: its first term 1, the limit its terms are compared with, the
// stepper and the partial sum.
struct FixedSeries {
  ZOwner one, lim;
  SeriesRatio ratio;
  FixedSum sum;
  FixedSeries(const Rational* q, const Rational* limit, std::int32_t bits)
      : one(bitvalue(bits)), lim(floor_fixed(limit, bits)), ratio(q, bits), sum(one, bits) {}

 private:
  static BigInt bitvalue(std::int32_t bits) {
    BigInt r;
    zbitvalue(bits, &r);
    return r;
  }
  static BigInt floor_fixed(const Rational* limit, std::int32_t bits) {
    BigInt r;
    zfloor_fixed(limit, bits, &r);
    return r;
  }
};

}  // namespace

void zfixed_exp(const Rational* a, const Rational* limit, std::int32_t bits, int squarings, BigInt* res) {
  FixedSeries series(a, limit, bits);
  const ZOwner& one = series.one;
  const ZOwner& lim = series.lim;
  ZOwner s;
  BigInt t = one;
  std::int32_t k = 1;
  ZOwner last;
  // a = 1 / 2^p: each term is the last over the word 2^p k.
  if (const std::uint64_t den = one_digit_power_ratio(a); den != 0 && zrel(t, lim) > 0) {
    k += word_series(
        one, [den](std::int32_t j) -> std::uint64_t { return den * static_cast<std::uint64_t>(j) <= kMaxInt ? den * j : 0; },
        [&](BigInt term) {
          series.sum.add(term);
          return zrel(term, lim) > 0;
        },
        &last);
    t = last;
  }
  for (; zrel(t, lim) > 0; ++k) {
    t = series.ratio.next(t, 1, 1, k, 1);
    series.sum.add(t);
    work_poll(static_cast<std::uint64_t>(t.len) * (a->num.len + a->den.len + 2));
  }
  series.sum.take(s.out());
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
  FixedSeries series(a2, limit, bits);
  const ZOwner& one = series.one;
  const ZOwner& lim = series.lim;
  ZOwner s, one2;
  BigInt t = one;
  std::int32_t k = 0;
  ZOwner last;
  // a^2 = 1 / 2^p: each term is the last over the word 2^p (k - 1) k.
  if (const std::uint64_t den = one_digit_power_ratio(a2); den != 0 && zrel(t, lim) > 0) {
    // (2j - 1) 2j exceeds every word divisor from j = 23171 on, so the
    // series leaves the words before this; the bound only keeps 2j from
    // overflowing whatever the chain asks.
    constexpr std::int32_t kWordCosTerms = 40000;
    word_series(
        one,
        [den](std::int32_t j) -> std::uint64_t {
          if (j >= kWordCosTerms) return 0;
          const std::uint64_t m = static_cast<std::uint64_t>(2 * j - 1) * static_cast<std::uint64_t>(2 * j);
          return m <= kMaxInt / den ? den * m : 0;
        },
        [&](BigInt term) {
          k += 2;
          if (alternate && (k & 2))
            series.sum.sub(term);
          else
            series.sum.add(term);
          return zrel(term, lim) > 0;
        },
        &last);
    t = last;
  }
  for (; zrel(t, lim) > 0;) {
    k += 2;
    // The ratio a^2 / ((k - 1) k), for cos and cosh alike.
    t = series.ratio.next(t, 1, 1, k - 1, k);
    if (alternate && (k & 2))
      series.sum.sub(t);
    else
      series.sum.add(t);
    work_poll(static_cast<std::uint64_t>(t.len) * (a2->num.len + a2->den.len + 2));
  }
  series.sum.take(s.out());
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
