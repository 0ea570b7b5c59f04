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

}  // namespace qx::fault
#endif
