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
  if (i < ready.load(std::memory_order_acquire)) return table[i];
  std::lock_guard<std::mutex> hold(extend_lock);
  // Another thread may have extended the table while this one waited.
  for (int k = ready.load(std::memory_order_relaxed); k <= i; ++k) {
    BigInt square;
    zsquare(table[k - 1], &square);  // a failure leaves the table as it was
    table[k] = square;
    ready.store(k + 1, std::memory_order_release);
  }
  return table[i];
}

}  // namespace qx
