// The error bound derived from the precision.
#include "binding/binding.h"

namespace qx {

// Filled in once rationals exist: until then the bound stays unset.
void set_epsilon(InterpState*) {}

void release_epsilon(InterpState* state) noexcept { state->epsilon = nullptr; }

}  // namespace qx
