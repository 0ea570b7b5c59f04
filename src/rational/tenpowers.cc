// The process-wide table of 10^(2^i), shared by the decimal printers, the
// powers of ten and the decimal logarithm.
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

}  // namespace qx
