// Allocation fault injection, compiled in only for the fault-injection test
// build (QX_FAULT_INJECTION): every request for memory through qx_alloc and
// qx_realloc counts, and the armed one fails as an impossible request does.
#pragma once

#include <cstdint>

#ifdef QX_FAULT_INJECTION
namespace qx::fault {

// Makes the n-th request for memory from now on, on the calling thread,
// fail (1: the next one); requests after it succeed again. 0 disarms.
void fail_request(std::int64_t n) noexcept;

// Whether the armed request has come and failed.
bool failed() noexcept;

// The requests for memory made on the calling thread since fail_request.
std::int64_t requests() noexcept;

// While one of these lives on the calling thread, its requests for memory
// are neither counted nor failed: the work done then has no way to report a
// failure (it panics on one, as Tcl does), so injecting one proves nothing.
class Pause {
 public:
  Pause() noexcept;
  ~Pause();
  Pause(const Pause&) = delete;
  Pause& operator=(const Pause&) = delete;
};

}  // namespace qx::fault
#endif

namespace qx {
// NoFaultScope: qx::fault::Pause in the fault-injection build, nothing in
// any other.
#ifdef QX_FAULT_INJECTION
using NoFaultScope = fault::Pause;
#else
struct NoFaultScope {
  NoFaultScope() noexcept {}  // a user-provided constructor: no unused-variable warning
};
#endif
}  // namespace qx
