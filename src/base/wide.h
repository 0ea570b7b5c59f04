// Double-word integers: the full product of two 64-bit words, and the
// signed sums of such products that Lehmer's gcd and the fixed-point
// kernels gather. GCC and Clang provide them natively on every 64-bit
// target (including MinGW-w64 and Apple Clang); a compiler without them
// (MSVC) needs a two-word record with the same operators here, and nothing
// else in the tree changes.
#pragma once

#if defined(__SIZEOF_INT128__)
namespace qx {
__extension__ using UWide128 = unsigned __int128;
__extension__ using SWide128 = __int128;
}  // namespace qx
#else
#error "a double-word integer type is needed: define qx::UWide128 and qx::SWide128 for this compiler here"
#endif
