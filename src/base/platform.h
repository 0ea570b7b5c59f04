// What the library asks of the platform beyond Tcl: how much of the
// calling thread's stack is left.
#pragma once

#include <cstddef>

namespace qx {

// True when the calling thread has used its stack down to the reserve kept
// for Tcl, the printers and the sanitizer runtime: a quarter of the stack,
// at least 256 KB. False when the stack cannot be measured.
bool stack_nearly_exhausted() noexcept;
// True when at least bytes more of the stack can be used before that
// reserve is reached (always true when the stack cannot be measured).
bool stack_has_room(std::size_t bytes) noexcept;

}  // namespace qx
