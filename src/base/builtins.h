// What GCC and Clang build in, with a standard C++ form for other
// compilers (MSVC): checked arithmetic on words and double words, and the
// printf check of a formatting function's arguments.
#pragma once

#include <limits>
#include <type_traits>

namespace qx {

// *out = a + b, a - b or a * b, wrapped; true when the exact result does
// not fit T. Unsigned T, or a signed T of at most 64 bits. The portable
// forms serve compilers without the builtins and are tested against them.
namespace portable {
template <class T>
bool add_overflows(T a, T b, T* out) noexcept {
  if constexpr (std::is_signed_v<T>) {
    using U = std::make_unsigned_t<T>;
    *out = static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
    return b > 0 ? a > std::numeric_limits<T>::max() - b : a < std::numeric_limits<T>::min() - b;
  } else {
    *out = a + b;
    return *out < a;
  }
}

template <class T>
bool sub_overflows(T a, T b, T* out) noexcept {
  if constexpr (std::is_signed_v<T>) {
    using U = std::make_unsigned_t<T>;
    *out = static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
    return b < 0 ? a > std::numeric_limits<T>::max() + b : a < std::numeric_limits<T>::min() + b;
  } else {
    *out = a - b;
    return a < b;
  }
}

template <class T>
bool mul_overflows(T a, T b, T* out) noexcept {
  if constexpr (std::is_signed_v<T>) {
    using U = std::make_unsigned_t<T>;
    *out = static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
    if (a == 0 || b == 0) return false;
    if (a == -1) return b == std::numeric_limits<T>::min();
    if (b == -1) return a == std::numeric_limits<T>::min();
    return *out / b != a;
  } else {
    *out = a * b;
    return a != 0 && *out / a != b;
  }
}
}  // namespace portable

#if defined(__GNUC__)
template <class T>
bool add_overflows(T a, T b, T* out) noexcept { return __builtin_add_overflow(a, b, out); }
template <class T>
bool sub_overflows(T a, T b, T* out) noexcept { return __builtin_sub_overflow(a, b, out); }
template <class T>
bool mul_overflows(T a, T b, T* out) noexcept { return __builtin_mul_overflow(a, b, out); }
#else
using portable::add_overflows;
using portable::mul_overflows;
using portable::sub_overflows;
#endif

}  // namespace qx

// Marks a printf-style function: format is argument number f, the values
// start at number v.
#if defined(__GNUC__)
#define QX_PRINTF_FORMAT(f, v) __attribute__((format(printf, f, v)))
#else
#define QX_PRINTF_FORMAT(f, v)
#endif
