// Lengths at which the transforms of ntt.cc change their course, for the
// tests that probe both sides of each.
#pragma once

#include <cstdint>

namespace qx {

// Transforms of 2^k entries longer than this take their top two passes
// over the whole array and then transform each quarter on its own, while
// it stays in the first-level cache (16 KB of residues).
inline constexpr std::uint32_t ntt_cached_length = std::uint32_t{1} << 12;

// The AVX2 build transforms 2^k entries from this length on (sixteen
// entries, two registers of eight, take the four lowest passes in
// registers), the AVX-512 build from twice this (two registers of sixteen,
// five passes); shorter transforms, and the baseline build, take the plain
// passes.
inline constexpr std::uint32_t ntt_vector_length = 16;

// Power-of-two parts of transform lengths up to ntt_cached_roots take
// their roots from tables built once for the process, the smallest tier
// that covers them; longer ones build their own.
// Caching 2^16 entries as well made products of 3 10^5 decimal digits 8%
// faster, but held 1.5 MB more for the process, which made the peak memory
// of 3^1000000 printed 3.2 times GMP's instead of 2.2.
inline constexpr std::uint32_t ntt_cached_roots = std::uint32_t{1} << 13;
inline constexpr std::uint32_t ntt_root_tiers[4] = {ntt_cached_roots >> 3, ntt_cached_roots >> 2,
                                                    ntt_cached_roots >> 1, ntt_cached_roots};

// A product whose coefficients overrun a transform length n by at most
// ntt_most_wrapped(n) (and by fewer than its shorter operand's digits)
// takes that length: the cyclic convolution adds the overrunning top
// coefficients onto the lowest ones, and these, which depend on the top
// digits of the operands alone, are computed directly, in at most about
// 4n digit products, and taken off again. Without it, a product just past
// a length takes the next one, 4/3 or 3/2 as long: the product of 10^4
// decimal digits (2075 coefficients) took 3072 points for 2048 and 27 more.
constexpr std::uint32_t ntt_most_wrapped(std::uint32_t n) {
  std::uint32_t t = 0;  // the largest t with t^2 <= 8n, by bisection
  for (std::uint32_t bit = std::uint32_t{1} << 15; bit != 0; bit >>= 1)
    if (std::uint64_t{t + bit} * (t + bit) <= std::uint64_t{8} * n) t += bit;
  return t;
}

// Whether the transforms may run their AVX-512 build where the processor
// has it (the default); when not, or without it, they run the AVX2 build
// (ntt_allow_avx2 in integer.h turns both off). Tests turn it off to check
// the AVX2 build on a machine with AVX-512.
void ntt_allow_avx512(bool allowed) noexcept;

// The residues per vector of the build the transforms run on this
// processor: 16 (AVX-512), 8 (AVX2) or 0 (the baseline). The transform
// thresholds can depend on it: against the split products (Toom-3 and
// Toom-4 on limbs; layer benchmark, transform product alone against zmul,
// in us) the AVX-512 build is ahead from about 700 digits (519 digits 9.7
// against 11.7, 623 digits 15.8 against 15.6, 727 digits 16.2 against
// 20.2; squares 7.3 against 8.6, 11.8 against 11.4, 12.1 against 14.7),
// AVX2 from about 1000 (830 digits 28.2 against 24.1, 1038 digits 29.5
// against 34.1; squares 20.7 against 18.2, 21.7 against 25.7), the
// baseline not below 20762 digits (4118 against 2675; squares 2974
// against 2072).
int ntt_vector_lanes();

}  // namespace qx
