// Real functions computed to an error bound: every operation takes borrowed
// Rational arguments and an epsilon > 0 and returns a new reference within
// epsilon of the true value (exact where the function is). Results that equal
// an argument or one of the constants 0, 1, -1 are that record with one more
// reference. Errors leave through raise_error; messages are each function's
// own (an epsilon that is zero or negative is always refused).
//
// Every series is summed on fixed-point integers (the kernels below), each
// term and partial sum rounded as qbround rounds it to a fixed number of
// guard places, after the argument has been brought below 1; the result is
// rounded once more to the places the caller's epsilon asks for
// (qprecision). Where those guard places cannot meet epsilon (large
// results, ill-conditioned steps), a function takes more, as its comments
// say, and keeps its result's places.
//
// Three words in the comments of this layer have a fixed meaning:
//   written  the algorithm as its comment sets it out: its reduction, its
//            guard places and the share of epsilon each step gets (the
//            "written places", "written share", "written loop"). The
//            tests' reference copy (tests/transcendental/reference.h)
//            follows it, and a fast path (pi's) gives its bits exactly or
//            hands over to it.
//   guarded  a result for which the written places cannot meet epsilon (a
//            large result, a steep step, a series whose roundings may
//            exceed the bound) and which therefore takes more guard
//            places; each is counted by qnote_guarded.
//   mended   the run that a guarded result takes instead of the written
//            one: more places and, where that is cheaper, a longer
//            reduction. Only unmended results are compared bit for bit
//            with the reference.
#pragma once

#include <functional>

#include "base/escape.h"
#include "integer/integer.h"
#include "rational/rational.h"

namespace qx {

// ---------------------------------------------------------- roots, powers, modulus
// qsqrt: sqrt x, exact when x is the square of a rational, otherwise rounded
//   down to a multiple of 2^-b finer than eps; "Square root of negative
//   number" (checked first), "Bad epsilon value for sqrt".
Rational* qsqrt(const Rational* x, const Rational* eps);
// qhypot: sqrt(x^2 + y^2) to eps; "Bad epsilon value for hypot".
Rational* qhypot(const Rational* x, const Rational* y, const Rational* eps);
// qlegtoleg: sqrt(1 - x^2) to eps, negated when negative != 0; 0 for x = +-1;
//   "Bad epsilon value for legtoleg", "Leg too large in legtoleg" (|x| > 1).
Rational* qlegtoleg(const Rational* x, const Rational* eps, int negative);
// qmod: a mod b in [0, b), exact; "Non-positive modulus" unless b > 0.
Rational* qmod(const Rational* a, const Rational* b);
// qpower: x^y; exact (qpowi) for an integer y, else exp(y ln x) to eps, so a
//   fractional power of x <= 0 fails with the logarithm's message; "Not
//   enough memory" at once for a result that could not be held, after
//   qpowi's "Raising to very large power" (|y| >= 2^31, |x| != 0, 1) and
//   exp's "Very large argument for exp".
Rational* qpower(const Rational* x, const Rational* y, const Rational* eps);
// qroot: n-th root of x to eps (n = 2 through qsqrt); "Taking bad root of
//   number" unless n is a positive integer, "Taking even root of negative
//   number".
Rational* qroot(const Rational* x, const Rational* n, const Rational* eps);

// ---------------------------------------------------------- exponential and logarithm
// qexp: e^x, a binary fraction for x > 0 and its exact reciprocal for x < 0,
//   or 0 where e^x lies below half a unit of the result's places (found
//   from a bound, without e^|x|); "Illegal epsilon value for exp", "Very
//   large argument for exp" (|x| of 2^100000 and more), then "Not enough
//   memory" for a result that could not be held.
Rational* qexp(const Rational* x, const Rational* eps);
// qln: ln x, a binary fraction, ln(1/x) == -ln x; "log of non-positive
//   number" (checked first), "Illegal epsilon for ln".
Rational* qln(const Rational* x, const Rational* eps);

// ---------------------------------------------------------- circular functions and pi
// qcossign: cos x to eps; *sinesign, started at the sign of x (1 negative),
//   ends as the sign of sin x; "Illegal epsilon value for cosine".
Rational* qcossign(const Rational* x, const Rational* eps, int* sinesign);
// qcos, qsin, qtan: "Illegal epsilon value for cosine / sine / tangent";
//   qtan also "Division by zero" when the cosine rounds to 0.
Rational* qcos(const Rational* x, const Rational* eps);
Rational* qsin(const Rational* x, const Rational* eps);
Rational* qtan(const Rational* x, const Rational* eps);
// qasin: arcsin x in [-pi/2, pi/2]; "Illegal epsilon value for arcsine",
//   "Argument too large for asin" (|x| > 1).
Rational* qasin(const Rational* x, const Rational* eps);
// qacos: arccos x in [0, pi]; "Illegal epsilon value for arccosine",
//   "Argument too large for acos".
Rational* qacos(const Rational* x, const Rational* eps);
// qatan: arctan x; "Illegal epsilon value for arctangent".
Rational* qatan(const Rational* x, const Rational* eps);
// qatan2: the angle of the point (x, y) in (-pi, pi], 0 for the origin;
//   "Illegal epsilon value for atan2".
Rational* qatan2(const Rational* y, const Rational* x, const Rational* eps);
// qpi: pi to eps (the last value kept per thread); "Bad epsilon value for pi".
Rational* qpi(const Rational* eps);

// ---------------------------------------------------------- hyperbolic functions
// qcosh: cosh x; the exponential's messages ("Illegal epsilon value for exp",
//   "Very large argument for exp").
Rational* qcosh(const Rational* x, const Rational* eps);
// qsinh, qtanh: "Illegal epsilon value for sinh / tanh", then qcosh's; from
//   |x| = 2^6 on both come from e^|x| (tanh is +-1 once e^-2|x| is below
//   the epsilon).
Rational* qsinh(const Rational* x, const Rational* eps);
Rational* qtanh(const Rational* x, const Rational* eps);

// ---------------------------------------------------------- correctly rounded decimals
// A real value known through its approximations: approx(args, eps) lies
//   within eps of it for every eps > 0 (the contract of every function
//   above). exact: approx gives the value itself, whatever eps. equals
//   (may be null): whether the value is m exactly; it is asked only about
//   a decimal midpoint, so it is needed only where the value can be one:
//   a rational value of root or pow (sqrt and hypot have qsqrt_nearest).
//   (At rational arguments every other function's value is transcendental
//   or an integer: Lindemann-Weierstrass.)
struct RealValue {
  Rational* (*approx)(const void* args, const Rational* eps);
  const void* args;
  bool (*equals)(const void* args, const Rational* m) = nullptr;
  bool exact = false;
};
// qnearest: the multiple of unit = 1/10^places (the caller's bound)
//   nearest the value, ties to even (as qround). Ziv's strategy: the value
//   is approximated within 10^-(places + g), and the result is final once
//   every point within that bound rounds alike; otherwise g is doubled.
//   Most values pass at the first guard; a value that is a midpoint is
//   recognised by equals. kNearestTooClose past kMaxNearestGuardDigits
//   guard digits; the approximations' own errors pass through, and their
//   work polls for a stop.
Rational* qnearest(const RealValue& value, std::int32_t places, const Rational* unit);
// The first guard digits. A value comes within 10^-g of a midpoint (in units
//   of the last place) with a chance of about 2 10^-g, so four digits leave
//   one retry in 5000 calls, at a cost of 13 bits more than the bound alone
//   asks for.
inline constexpr std::int32_t kNearestGuardDigits = 4;
// Where qnearest gives up: an argument must carry about as many digits as
//   this to bring an algebraic value that close to a midpoint without
//   reaching it (pow(6.25 + 10^-k, 1/2)), and no other function's value is
//   known to come that close.
inline constexpr std::int32_t kMaxNearestGuardDigits = 1 << 17;
inline constexpr ErrorText kNearestTooClose{ErrorClass::kOverflow, "Value too close to a rounding midpoint"};
// qsqrt_nearest: sqrt x rounded to the nearest multiple of unit =
//   1/10^places, ties to even, from one integer square root of x 10^(2
//   places) (about the work of qsqrt at that bound; no Ziv loop). "Square
//   root of negative number".
Rational* qsqrt_nearest(const Rational* x, std::int32_t places, const Rational* unit);
// qpower_is: whether x^y, y = a/b in lowest terms, is exactly m (the real
//   b-th root of x, to the a-th power). Nothing larger than the arguments
//   is formed.
bool qpower_is(const Rational* x, const Rational* y, const Rational* m);

// ---------------------------------------------------------- correctly rounded on the binary grid
// Where eps asks for more than kNearestBits binary places (qprecision(eps)
// >= kNearestBits: every precision from 1001 decimal places on, none up to
// 1000), asin, acos, atan, atan2, pow with a fractional exponent and root
// return the point of their written result grid nearest to the true value,
// ties away from zero as qbround rounds: the grid is that of the written
// algorithm's last rounding (for a power or root below 1, of its
// reciprocal, which the written exp(-u) inverts exactly). The result is
// then within half a unit of that grid of the truth, so within eps, and
// no faster evaluation can change it. At fewer places the written
// algorithms give their own values bit for bit. Above, the cost is the
// written algorithm's cheap first steps (its square roots, which fix the
// grid) and an approximation by the bit-burst method or an integer root,
// which beats the written series already at 1001 places, so the rule
// starts at the lowest precision it may. Measured through quorix (us, a
// loaded machine) at 1000 / 1001 / 1500 places: atan(7/3.) 1106 / 426 /
// 780, atan(1) 1214 / 22 / 35, asin(0.3) 938 / 373 / 488, acos(0.3) 1112
// / 348 / 556, atan2(1, -2) 1432 / 453 / 1155, pow(2.5, 0.3) 856 / 60 /
// 315, pow(2, 1/3.) 842 / 12 / 21, pow(2, 0.123456789) 775 / 855 / 1795,
// root(5, 3) 1077 / 12 / 20.
inline constexpr int kNearestBits = 3322;
inline bool qnearest_wanted(const Rational* eps) { return qprecision(eps) >= kNearestBits; }
// The first guard places of the Ziv loop; a retry (one case in about
// 2^(kNearestGuardBits - 1)) doubles them.
inline constexpr int kNearestGuardBits = 32;
// approx(e): a new reference within e of the value (e a power of two).
using NearestApprox = std::function<Rational*(const Rational* e)>;
// qnearest_grid: the multiple of 2^-places nearest to the value approx
//   approximates (ties away from zero, as qbround), found by Ziv's
//   strategy: approx to 2^-(places + g), for more g until the rounding is
//   decided. The value must not be a tie itself.
Rational* qnearest_grid(std::int32_t places, const NearestApprox& approx);
// The approximations the rule is decided from, each within e of the true
//   value (any e > 0; arguments in the function's domain): the arctangent
//   by the bit-burst method (its argument brought to [0, 1] by 1/x, below
//   2^-8 by halvings, then cut into chunks of 16, 32, 64, ... places, each
//   chunk's series summed by binary splitting, the rest kept as the angle
//   of an integer point, so that only the last step divides); the others
//   through it.
Rational* qatan_burst(const Rational* x, const Rational* e);
Rational* qasin_burst(const Rational* x, const Rational* e);
Rational* qacos_burst(const Rational* x, const Rational* e);
Rational* qatan2_burst(const Rational* y, const Rational* x, const Rational* e);
// qexp_burst: e^u within e, for 0 <= u < 2^20 (the bit-burst method: u / 2^s
//   below 1 cut into chunks of 16, 16, 32, 64, ... places, each chunk's
//   exponential by binary splitting, their product squared s times).
Rational* qexp_burst(const Rational* u, const Rational* e);
// zsplit_sum: binary splitting of a series whose term k (k >= 1) is term
//   k - 1 times p(k) / (b(k) 2^shift), leaf(base, k) giving p(k) and b(k):
//   over [l, r) the sum of prod_{i = l..k} p(i) / (b(i) 2^shift) is
//   T / (B 2^(shift (r - l))), B = prod b, with P = prod p when need_p.
struct SplitSum {
  ZOwner p, b, t;
};
using SplitLeaf = void (*)(BigInt base, std::int64_t k, BigInt* p, BigInt* b);
void zsplit_sum(SplitLeaf leaf, BigInt base, std::int32_t shift, std::int64_t l, std::int64_t r, bool need_p,
                SplitSum* out);
// The written algorithms themselves, at any places (the values the rule
//   replaces, for the tests that show what changed): each within eps, with
//   the function's own checks; qpower_written for a fractional y only,
//   qroot_written after qroot's checks of n and of an even root.
Rational* qasin_written(const Rational* x, const Rational* eps);
Rational* qacos_written(const Rational* x, const Rational* eps);
Rational* qatan_written(const Rational* x, const Rational* eps);
Rational* qatan2_written(const Rational* y, const Rational* x, const Rational* eps);
Rational* qpower_written(const Rational* x, const Rational* y, const Rational* eps);
Rational* qroot_written(const Rational* x, const Rational* n, const Rational* eps);
// The places of the written grid of each result, for the arguments the
//   written algorithm does not answer exactly (not 0, not asin(+-1)...):
//   the places of its last qbround, less the doublings after it.
int qasin_places(const Rational* x, const Rational* eps);
int qacos_places(const Rational* x, const Rational* eps);
int qatan_places(const Rational* x, const Rational* eps);
int qatan2_places(const Rational* y, const Rational* x, const Rational* eps);
// For pow and root the places of e^|u|, u the written y ln x (root: ln x /
//   n), whose exact reciprocal the result is when u < 0.
int qpower_places(const Rational* x, const Rational* y, const Rational* eps);

// ---------------------------------------------------------- error budget
// A step that hands a sub-step part of its bound gives it eps / 2^kShare (a
// sixteenth), or eps / 2^kFineShare where a square root's truncation is
// then amplified by a half-angle step.
inline constexpr int kShare = 4;
inline constexpr int kFineShare = 8;
// Guard places of the series of exp, cosh, cos and arcsin and of the
// squarings or doublings after them: each term's rounding (half a place,
// carried into the later terms at most e times over) and each squaring's
// stay far below the result's last place.
inline constexpr int kSeriesGuardBits = 10;
// The logarithm's series gains 34 places a term, so its rounding errors stay
// within kLnGuardBits; its roots get kLnBaseGuard + log2 of the argument's
// bit count places, one per root.
inline constexpr int kLnGuardBits = 5;
inline constexpr int kLnBaseGuard = 16;
// exp and cosh keep a relative error near eps 2^-(kShare + 10); the written
// places suffice for results below 2^kQuietResultBits (the series' cut-off
// at e/16 costs then at most eps/4); larger results get one guard place per
// bit above it.
inline constexpr int kQuietResultBits = 6;

// exp and cosh refuse arguments from 2^kMaxExpShift on ("Very large
// argument for exp"): that many squarings, a result of astronomical size.
inline constexpr int kMaxExpShift = 100000;
// A BigInt holds fewer than 2^31 bits, and the last squaring of e^x forms a
// number of twice the result's bits: exp refuses, before any work, results
// of more than this many bits ("Not enough memory").
inline constexpr double kMaxExpResultBits = 2147483648.0 - 2048;

// ---------------------------------------------------------- helpers of this folder
// An error bound must be a positive rational.
inline bool qbad_epsilon(const Rational* eps) { return qis_neg(eps) || qis_zero(eps); }
// The power of two above |x|: hb(num) - hb(den) + 1, or 0 when that is
// negative, so |x| / 2^n < 1.
int qreduction_shift(const Rational* x);
// The reduction of exp and cosh: *a = |x| / 2^n < 1 and *e = eps / 2^(n + 4),
//   room for the n squarings or doublings that undo it; returns n.
//   "Very large argument for exp" from |x| >= 2^100000 on.
int qexp_reduce(const Rational* x, const Rational* eps, QRef* a, QRef* e);
// num / den (both taken over, den > 0, already coprime) as a new reference;
//   a zero numerator, 1 and -1 come back as the shared constants.
Rational* qfrom_parts(ZOwner& num, ZOwner& den);
// e^-|x| is below half a unit of 2^-fb, so that 0 is the point of that grid
//   nearest to it (decided from a double bound with a margin).
bool qexp_below_half_unit(const Rational* x, int fb);
// The guard places exp(x) needs beyond its written bits (the series places)
//   for a result of |x| log2 e bits (plus extra_bits); "Not enough memory" up
//   front when the squarings could not be held in a BigInt.
int qexp_guard(const Rational* x, int bits, int extra_bits);
// log2 |z| for z != 0, a double estimate.
double zlog2(BigInt z);
// eps / 2^places (places >= 0, any size).
Rational* qshare(const Rational* eps, std::int64_t places);
// log2 |x| for x != 0, to about 1e-12 (a double, so only an estimate).
double qlog2_mag(const Rational* x);
// Results that took guard places beyond their written algorithm's, counted
//   per thread (the tests compare the unmended results with a reference).
void qnote_guarded() noexcept;
long qguarded_count() noexcept;

// The digit operations of one product of operands of len digits, as the
// kernels report them to work_poll (an upper bound).
inline std::uint64_t zproduct_work(std::int32_t len) {
  return static_cast<std::uint64_t>(len) * static_cast<std::uint64_t>(len);
}

}  // namespace qx
