// Helpers for the integer tests: building BigInts from digits, converting to
// and from GMP (the oracle) and drawing random operands of special shapes.
#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "integer/integer.h"

namespace qx::testing {

// A BigInt with these digits (least significant first), as given: leading
// zeros are kept. The caller owns it.
inline BigInt make(const std::vector<Digit>& d, int sign = 0) {
  BigInt z{zalloc(static_cast<std::int64_t>(d.size())), static_cast<std::int32_t>(d.size()), sign};
  for (size_t i = 0; i < d.size(); ++i) z.digits[i] = d[i];
  return z;
}

inline std::vector<Digit> digits_of(const BigInt& z) { return {z.digits, z.digits + z.len}; }

// RAII mpz_t.
struct Mpz {
  mpz_t v;
  Mpz() { mpz_init(v); }
  explicit Mpz(long x) { mpz_init_set_si(v, x); }
  explicit Mpz(const char* s) { mpz_init_set_str(v, s, 0); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  ~Mpz() { mpz_clear(v); }
  operator mpz_ptr() { return v; }  // NOLINT
  operator mpz_srcptr() const { return v; }  // NOLINT
};

inline void to_mpz(const BigInt& z, mpz_t out) {
  mpz_import(out, static_cast<size_t>(z.len), -1, sizeof(Digit), 0, 0, z.digits);
  if (z.sign) mpz_neg(out, out);
}

// A fresh BigInt with the value of x (normalized; 0 and 1 still allocate).
inline BigInt from_mpz(mpz_srcptr x) {
  size_t count = 0;
  const size_t n = (mpz_sizeinbase(x, 2) + kDigitBits - 1) / kDigitBits;
  BigInt z{zalloc(static_cast<std::int64_t>(n ? n : 1)), 1, mpz_sgn(x) < 0 ? 1 : 0};
  mpz_export(z.digits, &count, -1, sizeof(Digit), 0, 0, x);
  if (count == 0) {
    z.digits[0] = 0;
    count = 1;
  }
  z.len = static_cast<std::int32_t>(count);
  return z;
}

inline BigInt from_string(const char* s) {
  Mpz m(s);
  return from_mpz(m);
}

inline std::string to_string(const BigInt& z) {
  Mpz m;
  to_mpz(z, m);
  char* s = mpz_get_str(nullptr, 16, m);
  std::string r = s;
  void (*freefunc)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &freefunc);
  freefunc(s, r.size() + 1);
  return (z.sign ? "-0x" + r.substr(r[0] == '-') : "0x" + r);
}

// Asserts the normalization invariants and that z has the value of want.
inline ::testing::AssertionResult same(const BigInt& z, mpz_srcptr want) {
  if (z.len < 1 || (z.len > 1 && z.digits[z.len - 1] == 0))
    return ::testing::AssertionFailure() << "not normalized, len " << z.len;
  if (z.len == 1 && z.digits[0] == 0 && z.sign) return ::testing::AssertionFailure() << "negative zero";
  Mpz got;
  to_mpz(z, got);
  if (mpz_cmp(got, want) != 0) {
    char* w = mpz_get_str(nullptr, 16, want);
    std::string ws = w;
    void (*freefunc)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &freefunc);
    freefunc(w, ws.size() + 1);
    return ::testing::AssertionFailure() << "got " << to_string(z) << " want 0x" << ws;
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult same(const BigInt& z, const char* want) {
  Mpz w(want);
  return same(z, w);
}

// Random operands: plain random digits, 2^k, 2^k - 1, all-ones digits with
// random gaps, and long runs of zero digits, with a random sign.
class RandomInts {
 public:
  explicit RandomInts(std::uint32_t seed) : gen_(seed) {}

  std::uint32_t below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(gen_); }

  // A value with exactly len digits (len >= 1), in one of several shapes.
  BigInt value(int len, bool allow_negative = true) {
    std::vector<Digit> d(static_cast<size_t>(len));
    const std::uint32_t shape = below(8);
    for (auto& x : d) x = static_cast<Digit>(below(static_cast<std::uint32_t>(kDigitBase)));
    switch (shape) {
      case 0:  // 2^k
        for (auto& x : d) x = 0;
        d.back() = static_cast<Digit>(1u << below(kDigitBits));
        break;
      case 1:  // 2^k - 1
        for (auto& x : d) x = static_cast<Digit>(kDigitMask);
        d.back() = static_cast<Digit>((1u << (below(kDigitBits) + 1)) - 1);
        break;
      case 2:  // all-ones digits with some random ones
        for (auto& x : d)
          if (below(4) != 0) x = static_cast<Digit>(kDigitMask);
        break;
      case 3:  // runs of zero digits
        for (auto& x : d)
          if (below(3) != 0) x = 0;
        break;
      default:
        break;
    }
    if (d.back() == 0) d.back() = static_cast<Digit>(1 + below(static_cast<std::uint32_t>(kDigitMask)));
    if (len == 1 && below(8) == 0) d[0] = static_cast<Digit>(below(3));  // 0, 1, 2
    BigInt z = make(d, allow_negative ? static_cast<int>(below(2)) : 0);
    if (zis_zero(z)) z.sign = 0;
    return z;
  }

  std::mt19937& gen() { return gen_; }

 private:
  std::mt19937 gen_;
};

}  // namespace qx::testing
