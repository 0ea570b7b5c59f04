// The portable checked arithmetic, which compilers without GCC's builtins
// use, against the builtins: every pair of a table of edge values (zero,
// one, minus one, the extremes and their neighbours, square-root
// boundaries) for each width the library checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "base/builtins.h"
#include "base/wide.h"

namespace qx {
namespace {

template <class T>
std::vector<T> edge_values() {
  using L = std::numeric_limits<T>;
  constexpr int half = L::digits / 2;
  const T root = T{1} << half;
  std::vector<T> v{0, 1, 2, 3, L::max(), static_cast<T>(L::max() - 1), static_cast<T>(L::max() / 2),
                   static_cast<T>(L::max() / 2 + 1), root, static_cast<T>(root - 1), static_cast<T>(root + 1),
                   static_cast<T>(L::max() / 3), static_cast<T>(L::max() / 3 + 1)};
  if constexpr (L::is_signed) {
    for (T x : std::vector<T>(v)) v.push_back(static_cast<T>(-x));
    v.push_back(L::min());
    v.push_back(static_cast<T>(L::min() + 1));
  }
  return v;
}

template <class T>
void expect_same_as_builtins() {
  for (T a : edge_values<T>()) {
    for (T b : edge_values<T>()) {
      T want, got;
      EXPECT_EQ(portable::add_overflows(a, b, &got), __builtin_add_overflow(a, b, &want));
      EXPECT_TRUE(got == want);
      EXPECT_EQ(portable::sub_overflows(a, b, &got), __builtin_sub_overflow(a, b, &want));
      EXPECT_TRUE(got == want);
      EXPECT_EQ(portable::mul_overflows(a, b, &got), __builtin_mul_overflow(a, b, &want));
      EXPECT_TRUE(got == want);
    }
  }
}

TEST(Builtins, PortableOverflowChecksMatchTheBuiltins) {
  expect_same_as_builtins<std::int64_t>();
  expect_same_as_builtins<std::uint64_t>();
  expect_same_as_builtins<UWide128>();
}

}  // namespace
}  // namespace qx
