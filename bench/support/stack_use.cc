#include "stack_use.h"

#include <cstddef>

namespace stack_use {

namespace {
constexpr std::size_t kArea = std::size_t{4} << 20;  // within the main thread's 8 MiB
constexpr unsigned char kPattern = 0xA5;
}  // namespace

__attribute__((noinline)) long long area(bool paint) {
  volatile unsigned char bytes[kArea];
  if (paint) {
    for (std::size_t i = 0; i < kArea; ++i) bytes[i] = kPattern;
    return 0;
  }
  std::size_t untouched = 0;  // from the deep end up
  while (untouched < kArea && bytes[untouched] == kPattern) ++untouched;
  return static_cast<long long>(kArea - untouched);
}

}  // namespace stack_use
