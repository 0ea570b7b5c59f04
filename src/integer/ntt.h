// Lengths at which the transforms of ntt.cc change their course, for the
// tests that probe both sides of each.
#pragma once

#include <cstdint>

namespace qx {

// Transforms of 2^k entries longer than this take their top two passes
// over the whole array and then transform each quarter on its own, while
// it stays in the first-level cache (16 KB of residues).
inline constexpr std::uint32_t ntt_cached_length = std::uint32_t{1} << 12;

// The vector build transforms 2^k entries from this length on (sixteen
// entries, two registers of eight, take the four lowest passes in
// registers); shorter transforms, and the baseline build, take the plain
// passes.
inline constexpr std::uint32_t ntt_vector_length = 16;

// Power-of-two parts of transform lengths up to this take their roots
// from tables built once for the process; longer ones build their own.
inline constexpr std::uint32_t ntt_cached_roots = std::uint32_t{1} << 16;

}  // namespace qx
