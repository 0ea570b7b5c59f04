// Correctly rounded results on a written grid, by Ziv's strategy.
#include <cstdint>

#include "base/escape.h"
#include "transcendental/transcendental.h"

namespace qx {

Rational* qnearest(std::int32_t places, const NearestApprox& approx) {
  // A value A within e of v: every point of [A - e, A + e] rounds (qbround
  // is monotone) to the same grid point as v when the two ends do. Each
  // retry doubles the guard places; the loop ends for every v that is not
  // itself a tie, and the callers' values are irrational or handled
  // exactly before they come here.
  for (std::int64_t g = kNearestGuardBits;; g = 2 * g + kNearestGuardBits) {
    if (places + g > kMaxInt / 2) raise_error(kNoMemory);
    QRef e(qshare(qone, places + g));
    QRef a(approx(e));
    QRef lo(qsub(a, e)), hi(qadd(a, e));
    QRef rlo(qbround(lo, places)), rhi(qbround(hi, places));
    if (qcmp(rlo, rhi) == 0) return rlo.release();
    work_poll(zproduct_work(a->num.len));
  }
}

}  // namespace qx
