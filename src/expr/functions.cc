// The math-function table.
#include "binding/binding.h"

namespace qx {

void free_math_table(InterpState* state) noexcept { state->mathFuncTable = nullptr; }

}  // namespace qx
