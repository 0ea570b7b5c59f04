// The process-wide table of 10^(2^i), shared by the decimal printers, the
// powers of ten and the decimal logarithm, and the table of 5^(2^i) that
// the printers and the digit reader use for them.
#include <atomic>
#include <mutex>

#include "binding/escape.h"
#include "rational/rational.h"

namespace qx {

namespace {

// Entry i holds 10^(2^i) once i < ready. Entries are only appended, under
// extend_lock, and published by the release store of ready after the
// record is complete, so a reader that sees i < ready (acquire) sees the
// whole entry without taking the lock. Entries are never freed.
BigInt table[kTenPowers] = {{digits_ten, 1, 0}};
std::atomic<int> ready{1};
std::mutex extend_lock;

// Entry i of fives holds 5^(2^i) once five_ready[i] is set (release, after
// the record is complete). Each is made from the power of ten alone, so
// they are published one by one, in any order.
BigInt fives[kTenPowers];
std::atomic<bool> five_ready[kTenPowers];

}  // namespace

const BigInt& tenpower(int i) {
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

const BigInt& fivepower(int i) {
  const BigInt& ten = tenpower(i);
  if (five_ready[i].load(std::memory_order_acquire)) return fives[i];
  // 10^(2^i) = 5^(2^i) 2^(2^i): the power of five is a shift away.
  ZOwner five;
  zshift(ten, -(std::int32_t{1} << i), five.out());
  std::lock_guard<std::mutex> hold(extend_lock);
  if (!five_ready[i].load(std::memory_order_relaxed)) {
    fives[i] = five.release();
    five_ready[i].store(true, std::memory_order_release);
  }
  return fives[i];
}

}  // namespace qx
