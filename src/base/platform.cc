// The stack measurement, through the POSIX thread attributes (glibc).
#include "base/platform.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>

namespace qx {
namespace {

// The lowest address the reserve allows, measured once per thread; null
// when the stack cannot be measured.
const char* stack_floor() noexcept {
  thread_local const char* const floor = []() -> const char* {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return nullptr;
    void* low = nullptr;
    std::size_t size = 0;
    const int rc = pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    const std::size_t reserve = std::max(size / 4, std::size_t{256} << 10);
    if (rc != 0 || low == nullptr || reserve >= size) return nullptr;
    return static_cast<const char*>(low) + reserve;
  }();
  return floor;
}

}  // namespace

bool stack_nearly_exhausted() noexcept {
  // The frame address, not a local's: under AddressSanitizer locals may
  // live on a separate fake stack.
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  const char* floor = stack_floor();
  return floor != nullptr && here < floor;
}

bool stack_has_room(std::size_t bytes) noexcept {
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  const char* floor = stack_floor();
  return floor == nullptr || (here > floor && static_cast<std::size_t>(here - floor) >= bytes);
}

}  // namespace qx
