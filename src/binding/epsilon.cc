// The error bound derived from the precision.
#include "binding/binding.h"
#include "numtheory/numtheory.h"
#include "rational/rational.h"

namespace qx {

// The new bound is complete before the old one goes, so a failure leaves
// the record with the bound it had.
void set_epsilon(InterpState* state) {
  QRef e(qalloc());
  ztenpow(state->expr.precision, &e->den);
  qfree(state->expr.epsilon);
  state->expr.epsilon = e.release();
}

void release_epsilon(InterpState* state) noexcept {
  qfree(state->expr.epsilon);
  state->expr.epsilon = nullptr;
}

}  // namespace qx
