// The error bound derived from the precision.
#include "binding/binding.h"
#include "numtheory/numtheory.h"
#include "rational/rational.h"

namespace qx {

// The new bound is complete before the old one goes, so a failure leaves
// the record with the bound it had.
void set_epsilon(InterpState* state) {
  ZOwner one(zconst_one), den;
  ztenpow(state->expr.precision, den.out());
  Rational* e = qmake(one, den);
  qfree(state->expr.epsilon);
  state->expr.epsilon = e;
  clear_func_cache(&state->expr);  // its results were computed to the old bound
  new_result_epoch(state);
}

void release_epsilon(InterpState* state) noexcept {
  qfree(state->expr.epsilon);
  state->expr.epsilon = nullptr;
}

}  // namespace qx
