// The process-wide table of 10^(2^i), shared by the decimal printers, the
// powers of ten and the decimal logarithm, and the table of 5^(2^i) that
// the printers and the digit reader use for them.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/escape.h"
#include "rational/rational.h"

namespace qx {

namespace {

// A table of b^(2^i), each entry the square of the one before. Entry i
// holds its power once i < ready. Entries are only appended, under
// extend_lock, and published by the release store of ready after the
// record is complete, so a reader that sees i < ready (acquire) sees the
// whole entry without taking the lock. Entries are never freed.
struct SquareChain {
  BigInt table[kTenPowers];
  std::atomic<int> ready{1};

  const BigInt& entry(int i);
};
std::mutex extend_lock;

Digit digits_five[1] = {5};
SquareChain tens{{{digits_ten, 1, 0}}};
// The printers and the digit reader divide and multiply by powers of ten as
// by the powers of five and shifts; those are squared on their own, at
// about half the cost of the powers of ten.
SquareChain fives{{{digits_five, 1, 0}}};

// The reciprocals of the powers of five, published the same way.
BigInt five_reciprocals[kTenPowers];
std::atomic<bool> five_reciprocal_ready[kTenPowers];

// Below this many digits of the power of five its reciprocal is a long
// division (exact); from it on a Newton step from the reciprocal of its
// square root, about a square, a product and a half-length product.
constexpr std::int64_t kNewtonReciprocalDigits = 16;

const BigInt& SquareChain::entry(int i) {
  if (i < 0 || i >= kTenPowers) raise_error(kNoMemory);
  // Each square is computed without the lock: a squaring polls for a stop,
  // and a stop's handlers may run scripts that print on this thread. The
  // first thread to finish an entry publishes it; a later one drops its own.
  for (int k = ready.load(std::memory_order_acquire); k <= i;
       k = ready.load(std::memory_order_acquire)) {
    ZOwner square;
    zsquare(table[k - 1], square.out());  // a failure leaves the table as it was
    std::lock_guard<std::mutex> hold(extend_lock);
    if (ready.load(std::memory_order_relaxed) == k) {
      table[k] = square.release();
      ready.store(k + 1, std::memory_order_release);
    }
  }
  return table[i];
}

}  // namespace

const BigInt& tenpower(int i) { return tens.entry(i); }

const BigInt& fivepower(int i) { return fives.entry(i); }

BigInt zhigh_digits(const BigInt& z, std::int64_t drop) {
  if (drop <= 0) return z;
  if (drop >= z.len) return zconst_zero;
  return {z.digits + drop, static_cast<std::int32_t>(z.len - drop), 0};
}

std::int64_t fivepower_reciprocal_scale(int i) {
  // 10^(2^i) = 5^(2^i) 2^(2^i) has 2^i bits more than the power of five,
  // which gives its length without making it.
  const BigInt& five = fivepower(i);
  const std::int64_t ten_bits = std::int64_t{zhighbit(five)} + 1 + (std::int64_t{1} << i);
  const std::int64_t ten_len = (ten_bits + kDigitBits - 1) / kDigitBits;
  return five.len + ten_len + fivepower_reciprocal_guard;
}

namespace {

// floor(B^scale / F) by one long division, for the short powers.
void reciprocal_by_division(const BigInt& five, std::int64_t scale, BigInt* res) {
  ZOwner power, rem;
  zbitvalue(static_cast<std::int32_t>(scale * kDigitBits), power.out());
  zdiv(power, five, res, rem.out());
}

// The reciprocal of F = F'^2 from X', that of F' (Newton's iteration for
// 1/F, Modern Computer Arithmetic 4.2.2). With Y = B^s / F and s' the
// scale of X', X0 = X'^2 / B^(2 s' - s) is Y to about as many digits as X'
// has, from below. One step X1 = X0 + X0 e / B^s, with e = B^s - F X0 >= 0,
// gives Y (1 - eta^2) for X0 = Y (1 - eta): still from below, and short of
// Y by a few units at most, since the guard digits make eta^2 Y < B^(3 - G).
// Only the top digits of X0 and e reach the correction, so the low ones are
// left out (which only makes it smaller).
void reciprocal_by_newton(const BigInt& five, std::int64_t scale, const BigInt& lower, std::int64_t lower_scale,
                          BigInt* res) {
  ZOwner square, product, power, e;
  zsquare(lower, square.out());
  const BigInt x0 = zhigh_digits(square, 2 * lower_scale - scale);
  zmul(five, x0, product.out());
  zbitvalue(static_cast<std::int32_t>(scale * kDigitBits), power.out());
  zsub(power, product, e.out());
  if (zis_neg(e)) return reciprocal_by_division(five, scale, res);  // never expected
  const std::int64_t keep = x0.len + e->len - scale + 3;
  const std::int64_t drop_x = std::max<std::int64_t>(0, x0.len - keep);
  const std::int64_t drop_e = std::max<std::int64_t>(0, e->len - keep);
  ZOwner wide;
  zmul(zhigh_digits(x0, drop_x), zhigh_digits(e, drop_e), wide.out());
  zadd(x0, zhigh_digits(wide, scale - drop_x - drop_e), res);
  work_poll(static_cast<std::uint64_t>(scale));
}

}  // namespace

bool fivepower_reciprocal_cached(int i) {
  return i >= 0 && i < kTenPowers && five_reciprocal_ready[i].load(std::memory_order_acquire);
}

const BigInt& fivepower_reciprocal(int i) {
  const BigInt& five = fivepower(i);
  if (five_reciprocal_ready[i].load(std::memory_order_acquire)) return five_reciprocals[i];
  const std::int64_t scale = fivepower_reciprocal_scale(i);
  if (scale * kDigitBits >= kMaxInt) raise_error(kNoMemory);
  // Computed without the lock, as the squares are.
  ZOwner rec;
  if (five.len < kNewtonReciprocalDigits)
    reciprocal_by_division(five, scale, rec.out());
  else
    reciprocal_by_newton(five, scale, fivepower_reciprocal(i - 1), fivepower_reciprocal_scale(i - 1), rec.out());
  std::lock_guard<std::mutex> hold(extend_lock);
  if (!five_reciprocal_ready[i].load(std::memory_order_relaxed)) {
    five_reciprocals[i] = rec.release();
    five_reciprocal_ready[i].store(true, std::memory_order_release);
  }
  return five_reciprocals[i];
}

}  // namespace qx
