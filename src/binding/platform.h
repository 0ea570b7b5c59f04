// What the library asks of the platform beyond Tcl: how much of the
// calling thread's stack is left.
#pragma once

namespace qx {

// True when the calling thread has used its stack down to the reserve kept
// for Tcl, the printers and the sanitizer runtime: a quarter of the stack,
// at least 256 KB. False when the stack cannot be measured.
bool stack_nearly_exhausted() noexcept;

}  // namespace qx
