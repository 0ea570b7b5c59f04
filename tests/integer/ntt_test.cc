// The transform product (digits_mul_ntt) against GMP at the lengths where
// the transforms change their course: both sides of ntt_vector_length, of
// ntt_cached_length (and of two more levels of quarters above it) and of
// each tier of ntt_root_tiers, at transform lengths 2^k and 3 2^k, each
// length filled and overrun (ntt_most_wrapped), in each build: AVX-512,
// AVX2 and the baseline (those the processor has).
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "integer/ntt.h"
#include "testing/bigint.h"

namespace qx {
namespace {

using testing::Mpz;

void to_mpz(const std::vector<Digit>& d, mpz_ptr out) { mpz_import(out, d.size(), -1, sizeof(Digit), 0, 0, d.data()); }

// digits_mul_ntt of a and b (a square when b is empty) against mpz_mul.
::testing::AssertionResult product_is_exact(const std::vector<Digit>& a, const std::vector<Digit>& b) {
  const bool square = b.empty();
  const std::vector<Digit>& y = square ? a : b;
  std::vector<Digit> out(a.size() + y.size());
  const int len = digits_mul_ntt(a.data(), static_cast<int>(a.size()), y.data(), static_cast<int>(y.size()),
                                 out.data());
  out.resize(static_cast<size_t>(len));
  Mpz ma, mb, want, got;
  to_mpz(a, ma);
  to_mpz(y, mb);
  mpz_mul(want, ma, mb);
  to_mpz(out, got);
  if (mpz_cmp(got, want) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << (square ? "square " : "product ") << a.size() << "x" << y.size();
}

// Totals of digits whose total - 1 coefficients just fill, and just
// overrun, transforms of 2^k and 3 2^k entries for the lengths 2^k beside
// each threshold: by one, by the most that is taken off directly
// (ntt_most_wrapped), and by one more, which takes the next length.
std::set<int> totals_around_thresholds() {
  std::set<int> totals;
  for (std::uint32_t n : {ntt_vector_length / 2, ntt_vector_length, 2 * ntt_vector_length, 4 * ntt_vector_length,
                          ntt_cached_length / 2,
                          ntt_cached_length, 2 * ntt_cached_length, 4 * ntt_cached_length, 16 * ntt_cached_length,
                          ntt_root_tiers[0] / 2, ntt_root_tiers[0], ntt_root_tiers[1], ntt_root_tiers[2],
                          ntt_root_tiers[3], 2 * ntt_cached_roots, 8 * ntt_cached_roots})
    for (std::uint32_t length : {n, 3 * n / 4, 3 * n})
      for (std::uint32_t total : {length + 1, length + 2, length + 1 + ntt_most_wrapped(length),
                                  length + 2 + ntt_most_wrapped(length)})
        totals.insert(static_cast<int>(total));
  return totals;
}

void check_around_thresholds(std::uint32_t seed) {
  std::mt19937 gen(seed);
  for (int total : totals_around_thresholds()) {
    std::vector<Digit> a(static_cast<size_t>(total - total / 2)), b(static_cast<size_t>(total / 2));
    for (Digit& d : a) d = static_cast<Digit>(gen());
    for (Digit& d : b) d = static_cast<Digit>(gen());
    EXPECT_TRUE(product_is_exact(a, b)) << total;
    // Unbalanced: one operand of a single digit.
    EXPECT_TRUE(product_is_exact(std::vector<Digit>(a.begin(), a.end() - (total > 2 ? 1 : 0)), {b[0] | 1}));
    if (total % 2 == 0) {
      EXPECT_TRUE(product_is_exact(a, {})) << total;
      // All ones: the largest coefficients for their length.
      EXPECT_TRUE(product_is_exact(std::vector<Digit>(a.size(), Digit(kDigitMask)), {})) << total;
    }
  }
}

// The builds the transforms may run for the life of the object.
struct Builds {
  Builds(bool avx2, bool avx512) {
    ntt_allow_avx2(avx2);
    ntt_allow_avx512(avx512);
  }
  Builds(const Builds&) = delete;
  Builds& operator=(const Builds&) = delete;
  ~Builds() {
    ntt_allow_avx2(true);
    ntt_allow_avx512(true);
  }
};

TEST(Transform, AroundItsLengthThresholds) { check_around_thresholds(71); }

TEST(Transform, Avx2AroundItsLengthThresholds) {
  const Builds avx2(true, false);
  check_around_thresholds(72);
}

TEST(Transform, BaselineAroundItsLengthThresholds) {
  const Builds baseline(false, false);
  EXPECT_EQ(ntt_vector_lanes(), 0);
  check_around_thresholds(73);
}

}  // namespace
}  // namespace qx
