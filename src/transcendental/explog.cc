// Exponential and natural logarithm: argument reduction, a power series on
// fixed-point integers with guard places, the reduction undone, one last
// rounding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "base/escape.h"
#include "transcendental/fixed.h"
#include "transcendental/transcendental.h"

namespace qx {

namespace {
// The logarithm takes square roots until its argument is below 1 + 2^-16, so
// y = (x - 1) / (x + 1) < 2^-17 and each term gains at least 34 places.
constexpr std::int32_t kLnLimitNum = 65537;
constexpr std::int32_t kLnLimitDen = 65536;
// A series that ran past this many terms at the written places is taken
// again with more at once: its rounding errors may then exceed the bound.
constexpr int kLnSeriesTermsWritten = 24;
// The most halvings a mended exp adds to the written reduction.
constexpr int kMaxExtraHalvings = 64;

// log2 e^|x| from above (|x| < 2^40; larger ones are refused before).
double exp_bits(const Rational* x) {
  double l2 = qlog2_mag(x);
  if (l2 > 40) return 1e300;
  return std::exp2(l2) * 1.4426950408889634 * (1 + 1e-9) + 1;
}
}  // namespace

int qexp_reduce(const Rational* x, const Rational* eps, QRef* a, QRef* e) {
  e->reset(qscale(eps, -kShare));
  a->reset(qabs(x));
  // Each squaring or doubling that undoes the reduction doubles the error,
  // so the series gets n more places.
  int n = qreduction_shift(x);
  if (n > 0) {
    if (n > kMaxExpShift) raise_error(ErrorClass::kOverflow, "Very large argument for exp");
    a->reset(qscale(*a, -n));
    e->reset(qscale(*e, -n));
  }
  return n;
}

bool qexp_below_half_unit(const Rational* x, int fb) {
  // |x| log2 e >= fb + 2 on a lower estimate of it (qlog2_mag is within
  // 1e-12): then e^-|x| <= 2^-(fb + 2), and so is the reciprocal of a
  // rounded e^|x|.
  const double l2 = qlog2_mag(x);
  if (l2 > 40) return true;
  return std::exp2(l2) * std::numbers::log2e * (1 - 1e-9) >= fb + 2.0;
}

int qexp_guard(const Rational* x, int bits, int extra_bits) {
  if (qis_zero(x)) return 0;
  if (qreduction_shift(x) > kMaxExpShift) raise_error(ErrorClass::kOverflow, "Very large argument for exp");
  double lv = exp_bits(x) + extra_bits;
  if (2 * (lv + bits) > kMaxExpResultBits) raise_error(kNoMemory);
  int g = static_cast<int>(std::ceil(lv)) - kQuietResultBits;
  return g > 0 ? g : 0;
}

namespace {

// The Taylor series of e^c, c = a / 2^m: term k / term (k - 1) =
// a / (k 2^m).
void exp_leaf(BigInt a, std::int64_t k, BigInt* p, BigInt* b) {
  zcopy(a, p);
  itoz(static_cast<std::int32_t>(k), b);
}

// e^(a / 2^m) 2^w for 0 <= a / 2^m < 2^-k, within 1.25 units: the series
// is cut after n terms, where the rest, below 2 c^n / n!, is under
// 2^-(w + 2); the quotient's truncation adds less than a unit.
void exp_of_chunk(BigInt a, std::int32_t m, std::int32_t k, std::int32_t w, BigInt* res) {
  std::int64_t n = 1;
  while (1 - static_cast<double>(k) * n - std::lgamma(n + 1.0) / std::numbers::ln2 > -(w + 2.0)) ++n;
  ZOwner one;
  zbitvalue(w, one.out());
  if (n == 1) {
    zcopy(one, res);
    return;
  }
  SplitSum s;
  zsplit_sum(exp_leaf, a, m, 1, n, false, &s);
  // 1 + T / (B 2^(m (n - 1))), times 2^w.
  const std::int64_t down = m * (n - 1) - w;
  ZOwner scaled, den, q;
  if (down <= 0) {
    zshift(s.t, static_cast<std::int32_t>(-down), scaled.out());
    zquo(scaled, s.b, q.out());
  } else {
    zshift(s.b, static_cast<std::int32_t>(down), den.out());
    zquo(s.t, den, q.out());
  }
  zadd(one, q, res);
}

// The first chunk of the exponent's bits below the point; each next one
// twice as long, up to the grid. More chunks than a grid below 2^31 places
// can take.
constexpr std::int32_t kExpFirstChunkPlaces = 16;
constexpr int kExpMaxChunks = 40;

}  // namespace

Rational* qexp_burst(const Rational* u, const Rational* e) {
  if (qis_zero(u)) return qlink(qone);
  // 2^-p <= e.
  const std::int64_t p = std::max<std::int64_t>(1, std::int64_t{zhighbit(e->den)} - zhighbit(e->num) + 1);
  // e^u = (e^(u / 2^s))^(2^s) with u / 2^s < 1; every value stays at least
  // 1, so each truncation to the grid (the chunks' 1.25 units, the
  // products' and squarings' one) is a relative error below 2^-w, doubled
  // by each squaring after it: the result's relative error stays below
  // 2^(s - w) (2 + 2.25 S + s) for S chunks, its error below that times
  // e^u < 2^L.
  const int sh = qreduction_shift(u);
  const double l = exp_bits(u);
  const double count = 2 + 2.25 * kExpMaxChunks + sh;
  const std::int64_t wide = p + static_cast<std::int64_t>(std::ceil(l + std::log2(count))) + sh + 1;
  if (wide > kMaxInt / 4 || l > kMaxInt / 4) raise_error(kNoMemory);
  const auto w = static_cast<std::int32_t>(wide);
  // U = floor(u 2^(w - s)), the reduced exponent on the grid.
  ZOwner top, big;
  zshift(u->num, w - sh, top.out());
  zquo(top, u->den, big.out());
  ZOwner acc;
  zbitvalue(w, acc.out());
  std::int32_t done = 0, m = kExpFirstChunkPlaces;
  ZOwner prefix;
  for (int chunk = 0; done < w; ++chunk) {
    if (chunk >= kExpMaxChunks) raise_error(kNoMemory);  // not for w < 2^31
    const std::int32_t mj = std::min(m, w);
    // The bits [done, mj) below the point: a / 2^mj < 2^-done.
    ZOwner head, shifted, a;
    zshift(big, mj - w, head.out());
    zshift(prefix, mj - done, shifted.out());
    zsub(head, shifted, a.out());
    if (!zis_zero(a)) {
      ZOwner f, prod, next;
      exp_of_chunk(a, mj, done, w, f.out());
      zmul(acc, f, prod.out());
      zshift(prod, -w, next.out());
      acc.swap(next);
    }
    prefix.swap(head);
    done = mj;
    m = static_cast<std::int32_t>(std::min<std::int64_t>(2 * std::int64_t{mj}, w));
  }
  for (int i = 0; i < sh; ++i) {
    ZOwner sq, next;
    zsquare(acc, sq.out());
    zshift(sq, -w, next.out());
    acc.swap(next);
    work_poll(zproduct_work(acc->len));
  }
  return qbinary_fraction(acc, w);
}

Rational* qexp(const Rational* x, const Rational* eps) {
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon value for exp");
  if (qis_zero(x)) return qlink(qone);

  // exp(a) = exp(a / 2^n)^(2^n) with a / 2^n < 1.
  QRef a, e;
  int n = qexp_reduce(x, eps, &a, &e);
  int fb = qprecision(e) + 1;
  if (qis_neg(x) && qexp_below_half_unit(x, fb)) return qlink(qzero);
  int bits = fb + kSeriesGuardBits;
  // A result of 2^L has L places before the point that the squarings'
  // relative error reaches: the series and squarings get them as guard
  // places; the result keeps its written places fb. exp(-x) takes the same
  // places, so that it stays the exact reciprocal of exp(x).
  int g = qexp_guard(x, bits, 0);
  int more = 0;
  if (g > 0) {
    // The mended run need not follow the written reduction: r more halvings
    // (r places more for the squarings) shorten a series on bits + g places
    // by about r places a term, for r squarings more.
    qnote_guarded();
    more = std::min(kMaxExtraHalvings, static_cast<int>(std::sqrt(static_cast<double>(bits + g))) / 8);
    a.reset(qscale(a, -more));
    g += more;
  }
  QRef e2(qshare(e, kShare + g));
  ZOwner s;
  zfixed_exp(a, e2, bits + g, n + more, s.out());
  QRef r(qfixed_round(s, bits + g, fb));
  return qis_neg(x) ? qinv(r) : r.release();
}

namespace {

// One run of the logarithm of a > 1 with the error eps / 2^k given to the
// roots and series_guard more places for the series. *bound receives an
// upper bound of the error, in units of 2^-fb: the roots' truncations
// (measured when measure is set, else each below its grid; multiplied by
// 2^j for root j), the series' roundings
// (below 2/3 of a place per term, multiplied by 2^m) and the final rounding
// exactly. *roots and *terms receive m and the number of series terms.
Rational* ln_run(const Rational* x, const Rational* eps, int k, int series_guard, int fb, bool measure, double* bound,
                 int* roots, int* terms) {
  QRef e(qshare(eps, k));
  const int bits = qprecision(e) + kLnGuardBits + series_guard;
  const int root_grid = std::max(0, zhighbit(e->den) - zhighbit(e->num) + 1);
  double err = 0;

  // Each square root halves the logarithm.
  QRef a(qlink(x));
  QRef lim(iitoq(kLnLimitNum, kLnLimitDen));
  int m = 1;
  while (qrel(a, lim) > 0) {
    // Root j = m truncates sqrt(p) to r by tau = (p - r^2) / (sqrt p + r)
    // <= (p - r^2) / 2r, and moves the logarithm by 2^j tau / r <=
    // 2^(j - 1) (p - r^2) (r >= 1); measured, where the written places
    // allow it, else bounded by the root's grid.
    QRef prev(a.release());
    a.reset(qsqrt(prev, e));
    if (measure) {
      QRef sq(qsquare(a));
      QRef d(qsub(prev, sq));
      if (!qis_zero(d)) err += std::exp2(m - 1 + fb + qlog2_mag(d));
    } else {
      err += std::exp2(m + fb - (root_grid + qreduction_shift(prev)));
    }
    ++m;
    work_poll(static_cast<std::uint64_t>(a->num.len) * a->num.len);
  }
  *roots = m;

  // ln a = 2 (y + y^3/3 + y^5/5 + ...) with y = (a - 1) / (a + 1); the
  // first term y is kept unrounded, as in the loop test below.
  QRef below(qdec(a)), above(qinc(a));
  QRef y(qdiv(below, above));
  QRef y2(qsquare(y));
  ZOwner lim_e;
  zfloor_fixed(e, bits, lim_e.out());
  int count = 0;
  QRef r;
  if (qrel(y, e) <= 0) {
    QRef scaled(qscale(y, m));
    r.reset(qbround(scaled, fb));
    QRef d(qsub(scaled, r));
    if (!qis_zero(d)) err += std::exp2(qlog2_mag(d) + fb);
  } else {
    // The first step on Rationals: y itself is not on the grid.
    ZOwner t, s;
    {
      QRef ty(qmul(y, y2));
      QRef tr(qbround(ty, bits));
      QRef tj(qdivi(tr, 3));
      QRef sum(qadd(y, tj));
      QRef sr(qbround(sum, bits));
      zshift(tr->num, bits - zhighbit(tr->den), t.out());
      zshift(sr->num, bits - zhighbit(sr->den), s.out());
    }
    count = 1;
    // The roundings of t / j into the sum, signed, and a bound of the
    // terms' own roundings carried into it (half a place over j); the first
    // step adds at most two thirds of a place.
    double sigma = 0, carried = 2.0 / 3;
    SeriesRatio ratio(y2, bits);
    FixedSum sum(s, bits);
    BigInt term = t;
    for (std::int32_t j = 3; zrel(term, lim_e) > 0;) {
      j += 2;
      ZOwner tj;
      term = ratio.next(term, 1, 1, 1, 1);
      // round(t / j), its rounding error kept with its sign.
      ZOwner q;
      const std::int64_t rem = zdiv_word(term, j, q.out());
      if (2 * rem >= j) {
        zbump_mag(q, tj.out());
        sigma += static_cast<double>(j - rem) / j;
      } else {
        tj.swap(q);
        sigma -= static_cast<double>(rem) / j;
      }
      carried += 0.5 / j;
      sum.add(tj);
      ++count;
      work_poll(static_cast<std::uint64_t>(y2->den.len) * y2->den.len);
    }
    sum.take(s.out());
    // sum * 2^m rounded to fb places.
    const std::int32_t p = bits - m - fb;
    ZOwner rn;
    zround_shift(s, p, rn.out());
    if (p > 0) {
      ZOwner back, d;
      zshift(rn, p, back.out());
      zsub(back, s, d.out());
      if (!zis_zero(d)) err += std::exp2(zlog2(d) - p);
    }
    r.reset(qbinary_fraction(rn, fb));
    err += std::exp2(m + fb - bits) * (std::fabs(sigma) + carried + 0.01);
  }
  *terms = count;
  *bound = err;
  return r.release();
}

}  // namespace

Rational* qln(const Rational* x, const Rational* eps) {
  if (qis_neg(x) || qis_zero(x)) raise_error(ErrorClass::kDomain, "log of non-positive number");
  if (qbad_epsilon(eps)) raise_error(ErrorClass::kDomain, "Illegal epsilon for ln");
  if (qis_one(x)) return qlink(qzero);

  // ln(1/x) = -ln(x): work on an argument above 1.
  QRef a(qlink(x));
  bool inverted = zrel(x->num, x->den) < 0;
  if (inverted) a.reset(qinv(x));

  // The roots multiply the series' error by 2^(m - 1), about log2 of the
  // argument's bit count: e carries that many places more.
  int k = kLnBaseGuard;
  for (int n = qreduction_shift(a) >> 1; n != 0; n >>= 1) ++k;
  int fb = qprecision(eps) + 1;
  // The bound in units of 2^-fb.
  double limit = std::exp2(qlog2_mag(eps) + fb);

  // The written run is kept when its own error bound meets eps: the roots'
  // truncations all go downward and, multiplied by 2^j, may reach a place
  // of the result; then (and where the series' rounding alone could) the
  // run is repeated with k = m + 3 and a few more series places.
  double bound = 0;
  int m = 0, terms = 0;
  QRef r;
  int expected_terms = (qprecision(eps) + k) / 34 + 1;
  if (expected_terms <= kLnSeriesTermsWritten) {
    r.reset(ln_run(a, eps, k, 0, fb, true, &bound, &m, &terms));
  } else {
    bound = limit + 1;
    m = k + 1;
    terms = expected_terms;
  }
  while (!(bound < limit)) {
    qnote_guarded();
    int sg = 3;
    for (int t = 2 * terms / 3 + 2; t > 1; t >>= 1) ++sg;
    k = std::max(k + 2, m + 3);
    r.reset(ln_run(a, eps, k, sg, fb, false, &bound, &m, &terms));
  }
  return inverted ? qneg(r) : r.release();
}

}  // namespace qx
