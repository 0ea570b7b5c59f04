// How deep a piece of work reaches into the stack: GMP keeps its shorter
// temporaries there (alloca), so a count of the heap alone would leave
// them out.
#pragma once

namespace stack_use {

// With paint, fills the area of stack below the caller's frame with a
// pattern and returns 0; without, returns how many bytes of that area the
// work since the painting wrote into (the deepest byte changed). Both calls
// must come from the same function, so that they see the same area.
long long area(bool paint);

}  // namespace stack_use
