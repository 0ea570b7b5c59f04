// The stack measurement: the calling thread's stack limits, asked of the
// system in its own terms.
//   glibc and the BSDs: the thread's attributes (pthread_getattr_np).
//   macOS: the stack's top and size (pthread_get_stackaddr_np, whose
//   address is the high end).
//   Windows (8 and later): GetCurrentThreadStackLimits, whose low limit is
//   the end of the reservation, guard pages included.
#include "base/platform.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#if defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
#include <pthread_np.h>
#endif
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#endif

#include <algorithm>
#include <cstddef>

namespace qx {
namespace {

// The lowest usable address and the size of this thread's stack; false
// when they cannot be had.
bool stack_extent(const char** low, std::size_t* size) noexcept {
#if defined(_WIN32)
  ULONG_PTR lo = 0, hi = 0;
  GetCurrentThreadStackLimits(&lo, &hi);
  *low = reinterpret_cast<const char*>(lo);
  *size = static_cast<std::size_t>(hi - lo);
  return lo != 0 && hi > lo;
#elif defined(__APPLE__)
  const pthread_t self = pthread_self();
  const auto* top = static_cast<const char*>(pthread_get_stackaddr_np(self));
  *size = pthread_get_stacksize_np(self);
  *low = top - *size;
  return top != nullptr && *size != 0;
#else
  pthread_attr_t attr;
#if defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
  if (pthread_attr_init(&attr) != 0) return false;
  if (pthread_attr_get_np(pthread_self(), &attr) != 0) {
    pthread_attr_destroy(&attr);
    return false;
  }
#else
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
#endif
  void* base = nullptr;
  const int rc = pthread_attr_getstack(&attr, &base, size);
  pthread_attr_destroy(&attr);
  *low = static_cast<const char*>(base);
  return rc == 0 && base != nullptr;
#endif
}

// The lowest address the reserve allows, measured once per thread; null
// when the stack cannot be measured.
const char* stack_floor() noexcept {
  thread_local const char* const floor = []() -> const char* {
    const char* low = nullptr;
    std::size_t size = 0;
    if (!stack_extent(&low, &size)) return nullptr;
    const std::size_t reserve = std::max(size / 4, std::size_t{256} << 10);
    if (reserve >= size) return nullptr;
    return low + reserve;
  }();
  return floor;
}

// The frame address, not a local's: under AddressSanitizer locals may
// live on a separate fake stack.
#if defined(__GNUC__)
#define QX_FRAME_ADDRESS() static_cast<const char*>(__builtin_frame_address(0))
#elif defined(_MSC_VER)
#define QX_FRAME_ADDRESS() static_cast<const char*>(_AddressOfReturnAddress())
#else
#error "the stack check needs the address of the current frame"
#endif

}  // namespace

bool stack_nearly_exhausted() noexcept {
  const char* here = QX_FRAME_ADDRESS();
  const char* floor = stack_floor();
  return floor != nullptr && here < floor;
}

bool stack_has_room(std::size_t bytes) noexcept {
  const char* here = QX_FRAME_ADDRESS();
  const char* floor = stack_floor();
  return floor == nullptr || (here > floor && static_cast<std::size_t>(here - floor) >= bytes);
}

}  // namespace qx
