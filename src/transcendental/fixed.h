// The fixed-point kernels the real functions' series run on, and their
// contract: the roundings and steps of a term, the ratio stepper of a
// series, its partial sum, and the series of exp, cos and cosh and pi.
#pragma once

#include <cstdint>
#include <memory>

#include "integer/integer.h"
#include "integer/limbs.h"
#include "rational/rational.h"

namespace qx {

// ---------------------------------------------------------- fixed-point kernels
// An integer N stands for N / 2^bits. Every rounding is half away from
// zero, as qbround's, so each kernel gives the binary fractions of the
// same series run on Rationals.
// zround_shift: n / 2^p rounded (p <= 0: n * 2^-p exactly).
void zround_shift(BigInt n, std::int32_t p, BigInt* res);
// zbump_mag: q with its magnitude one larger.
void zbump_mag(BigInt q, BigInt* res);
// zdiv_word: zdivi for 0 < d < 2^31 (the quotient truncated toward zero,
//   |z| mod d returned), by a precomputed reciprocal instead of a hardware
//   division per digit; other d go to zdivi (with its "Division by zero").
std::int32_t zdiv_word(BigInt z, std::int32_t d, BigInt* res);
// zround_div: n / d rounded, d > 0.
void zround_div(BigInt n, BigInt d, BigInt* res);
// zfixed_step: t * num / (den * m1 * m2) rounded; den, m1, m2 > 0.
void zfixed_step(BigInt t, BigInt num, BigInt den, std::int32_t m1, std::int32_t m2, BigInt* res);
// Owners of digit arrays from zalloc that are kept and grown by hand.
struct DigitsFree {
  void operator()(Digit* d) const noexcept;
};
using DigitsHeld = std::unique_ptr<Digit[], DigitsFree>;

// Up to this many 64-bit limbs of t a step's product is a high product on
//   limbs; longer ones take the integer layer's whole product. Measured
//   with atan(1) at 10000 places (t up to 520 limbs, best of four): 722 ms
//   with whole products, 483 ms with the schoolbook's high half; at 1000
//   places 3.1 against 1.7 ms. Sizes beyond the 10000 places of a Tcl
//   result were not measured and keep the whole product, whose transforms
//   win in the end.
inline constexpr std::int32_t kHighProductLimbs = 600;
// The ratio q >= 0 of a series' consecutive terms, for steps
//   t -> round(t c1 c2 q / (m1 m2)) on integers of up to bits places. A q
//   with a long numerator (a binary fraction from a root, a product of
//   such) is held once as floor(q 2^F): each step is then one high product
//   of t by the top of it, with the exact step only where that cannot
//   decide the rounding. The results are exactly zfixed_step's; a step
//   allocates nothing. q is borrowed for the lifetime.
class SeriesRatio {
 public:
  struct LimbsFree {
    void operator()(Limb* p) const noexcept;
  };
  SeriesRatio(const Rational* q, std::int32_t bits);
  // The next term from t, a view valid until the second call after: the
  // terms live in two buffers kept for the whole series.
  BigInt next(BigInt t, std::int32_t c1, std::int32_t c2, std::int32_t m1, std::int32_t m2);

 private:
  // Places beyond a product's own that keep its uncertainty below 2^-64.
  static constexpr std::int32_t kRatioSpareBits = 64;
  void exact_step(BigInt t, std::int32_t c1, std::int32_t c2, std::int32_t m1, std::int32_t m2, BigInt* res) const;
  void long_step(BigInt t, std::int32_t c1, std::int32_t c2, std::int32_t m1, std::int32_t m2, std::int32_t f,
                 BigInt* res) const;
  static bool rounds_up(std::int64_t r, std::int64_t m, std::uint64_t top, std::int32_t cut, bool* unsure);
  Digit* term_room(std::int32_t len);
  BigInt keep(BigInt v);
  const Rational* q_;
  std::int32_t places_ = -1;  // F, a multiple of 64; -1: every step exact
  ZOwner approx_;             // floor(q 2^F)
  // The steps' work space, kept for the whole series: t, A and their high
  // product as 64-bit limbs, limb_room_ each; A's limbs are written once.
  std::int32_t limb_room_ = 0;
  std::int32_t approx_limbs_ = 0;
  std::unique_ptr<Limb[], LimbsFree> limbs_;
  std::int64_t work_room_ = 0;  // Mulders' products, for long terms
  std::unique_ptr<Limb[], LimbsFree> work_;
  DigitsHeld terms_[2];
  std::int32_t term_room_[2] = {0, 0};
  int which_ = 0;  // the buffer the next term goes to
};
// A series' partial sum on its grid, which terms are added to or taken
//   from in place: one buffer for the whole series instead of a new number
//   per term. The results are zadd's and zsub's.
class FixedSum {
 public:
  FixedSum(BigInt start, std::int32_t bits);
  void add(BigInt t) { accumulate(t, false); }
  void sub(BigInt t) { accumulate(t, true); }
  // The sum, a view valid until the next add or sub.
  BigInt value() const { return BigInt{digits_.get(), len_, len_ == 1 && digits_[0] == 0 ? 0 : negative_}; }
  // The sum as a number of its own.
  void take(BigInt* res) const { zcopy(value(), res); }

 private:
  void accumulate(BigInt t, bool subtract);
  void reserve(std::int32_t len);
  DigitsHeld digits_;
  std::int32_t room_ = 0;
  std::int32_t len_ = 1;
  std::int32_t negative_ = 0;
};
// zfloor_fixed: floor(|q| * 2^bits), the integer a fixed-point term is
//   compared with where the series compares a term with q.
void zfloor_fixed(const Rational* q, std::int32_t bits, BigInt* res);
// qfixed_round: n / 2^bits rounded to places binary places (qbround).
Rational* qfixed_round(BigInt n, std::int32_t bits, std::int32_t places);
// zfixed_exp: sum a^k / k! (a > 0), each term and partial sum on bits places,
//   until a term is not above limit; then squarings squarings, each rounded.
void zfixed_exp(const Rational* a, const Rational* limit, std::int32_t bits, int squarings, BigInt* res);
// zfixed_cos: sum (+-)a2^i / (2i)! (alternating signs when alternate: cos,
//   else cosh) until a term is not above limit, then doublings steps
//   2c^2 - 1; sinesign (may be null) flips at each doubling of a negative c.
void zfixed_cos(const Rational* a2, const Rational* limit, std::int32_t bits, bool alternate, int doublings,
                int* sinesign, BigInt* res);
// zfixed_double_angle: 2c^2 - 1 on bits places; one2 is 2^(2 bits).
void zfixed_double_angle(BigInt c, BigInt one2, std::int32_t bits, BigInt* res);
// zfixed_pi: the written pi series on bits places: 2^(shift + bits) / S
//   rounded, within 2^-bits of pi * 2^bits in units; the last value is kept
//   per thread.
void zfixed_pi(std::int32_t bits, BigInt* res);
// zfixed_pi_written: the same value from the written sum itself, exactly.
void zfixed_pi_written(std::int32_t bits, BigInt* res);
// zfixed_pi_fast: the same value from Chudnovsky's series with the written
//   sum's tail added back, or false (res untouched) where that leaves the
//   rounding in doubt or bits is below 128.
bool zfixed_pi_fast(std::int32_t bits, BigInt* res);
// qforget_pi: drops the calling thread's pi (for timing an uncached call).
void qforget_pi() noexcept;

}  // namespace qx
