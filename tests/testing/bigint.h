// Test support for BigInt: GMP as the oracle (conversions both ways, a
// value check that also asserts the normalization invariants), BigInts
// built digit by digit, random operands, and the message of a raised error.
#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "base/escape.h"
#include "integer/integer.h"

namespace qx::testing {

#ifdef QX_SYSTEM_ALLOC
inline constexpr int kScale = 4;  // the sanitizer build runs the random tests smaller
#else
inline constexpr int kScale = 1;
#endif

// The message of the ArithError that f raises, or "" when it returns.
template <class F>
  requires std::is_void_v<std::invoke_result_t<F&>>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const ArithError& e) {
    return e.message;
  }
  return "";
}

// m in the given base, GMP's digits ("-" for a negative, no prefix).
inline std::string text_of(mpz_srcptr m, int base = 10) {
  std::string s(mpz_sizeinbase(m, base) + 2, '\0');
  mpz_get_str(s.data(), base, m);
  s.resize(std::strlen(s.c_str()));
  return s;
}

inline void to_mpz(const BigInt& z, mpz_ptr out) {
  mpz_import(out, static_cast<size_t>(z.len), -1, sizeof(Digit), 0, 0, z.digits);
  if (z.sign) mpz_neg(out, out);
}

// An mpz_t that clears itself. Text is read with C's prefixes (0x, 0b, and
// a leading 0 for octal); plain digits are decimal.
struct Mpz {
  mpz_t v;
  Mpz() { mpz_init(v); }
  // Any integer up to 64 bits, whatever the width of GMP's long (32 bits
  // on Windows).
  template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
  explicit Mpz(T n) {
    mpz_init(v);
    const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    mpz_import(v, 1, -1, sizeof magnitude, 0, 0, &magnitude);
    if (n < 0) mpz_neg(v, v);
  }
  explicit Mpz(const char* text) { mpz_init_set_str(v, text, 0); }
  explicit Mpz(const BigInt& z) {
    mpz_init(v);
    to_mpz(z, v);
  }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  ~Mpz() { mpz_clear(v); }
  mpz_ptr get() { return v; }
  mpz_srcptr get() const { return v; }
  operator mpz_ptr() { return v; }           // NOLINT
  operator mpz_srcptr() const { return v; }  // NOLINT
  std::string str() const { return text_of(v); }
};

// A fresh BigInt (owned by the caller, normalized; 0 and 1 still allocate)
// with the value of m, or of text read as Mpz reads it.
inline BigInt to_big(mpz_srcptr m) {
  const size_t n = (mpz_sizeinbase(m, 2) + kDigitBits - 1) / kDigitBits;
  BigInt z{zalloc(static_cast<std::int64_t>(n ? n : 1)), 1, mpz_sgn(m) < 0 ? 1 : 0};
  size_t count = 0;
  mpz_export(z.digits, &count, -1, sizeof(Digit), 0, 0, m);
  if (count == 0) {
    z.digits[0] = 0;
    count = 1;
  }
  z.len = static_cast<std::int32_t>(count);
  return z;
}

inline BigInt to_big(const std::string& text) {
  Mpz m(text.c_str());
  return to_big(m);
}

// A BigInt with these digits (least significant first), as given: leading
// zeros are kept. The caller owns it.
inline BigInt make(const std::vector<Digit>& d, int sign = 0) {
  BigInt z{zalloc(static_cast<std::int64_t>(d.size())), static_cast<std::int32_t>(d.size()), sign};
  for (size_t i = 0; i < d.size(); ++i) z.digits[i] = d[i];
  return z;
}

inline std::vector<Digit> digits_of(const BigInt& z) { return {z.digits, z.digits + z.len}; }

inline std::string dec(const BigInt& z) { return Mpz(z).str(); }

// "0x..." or "-0x...".
inline std::string hex(const BigInt& z) {
  const std::string digits = text_of(Mpz(z), 16);
  return (z.sign ? "-0x" + digits.substr(digits[0] == '-') : "0x" + digits);
}

// True when z is normalized (no leading zero digit, zero not negative) and
// has the value of want.
inline ::testing::AssertionResult same(const BigInt& z, mpz_srcptr want) {
  if (z.len < 1 || (z.len > 1 && z.digits[z.len - 1] == 0))
    return ::testing::AssertionFailure() << "not normalized, len " << z.len;
  if (z.len == 1 && z.digits[0] == 0 && z.sign) return ::testing::AssertionFailure() << "negative zero";
  Mpz got(z);
  if (mpz_cmp(got, want) != 0)
    return ::testing::AssertionFailure() << "got " << got.str() << ", want " << text_of(want);
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult same(const BigInt& z, const char* want) {
  Mpz w(want);
  return same(z, w);
}

// A uniformly random magnitude of bits bits (top bit set), negative when neg.
inline void random_mpz(std::mt19937_64& rng, unsigned long bits, bool neg, mpz_ptr out) {
  mpz_set_ui(out, 0);
  for (unsigned long done = 0; done < bits; done += 32) {
    mpz_mul_2exp(out, out, 32);
    mpz_add_ui(out, out, static_cast<unsigned long>(rng() & 0xFFFFFFFFu));
  }
  mpz_fdiv_r_2exp(out, out, bits);
  mpz_setbit(out, bits - 1);
  if (neg) mpz_neg(out, out);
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
    for (auto& x : d) x = digit();
    switch (shape) {
      case 0:  // 2^k
        for (auto& x : d) x = 0;
        d.back() = static_cast<Digit>(DoubleDigit{1} << below(kDigitBits));
        break;
      case 1:  // 2^k - 1
        for (auto& x : d) x = static_cast<Digit>(kDigitMask);
        d.back() = static_cast<Digit>((DoubleDigit{1} << (below(kDigitBits) + 1)) - 1);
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
    if (d.back() == 0) d.back() = static_cast<Digit>(1 + below(static_cast<std::uint32_t>(kDigitMask - 1)));
    if (len == 1 && below(8) == 0) d[0] = static_cast<Digit>(below(3));  // 0, 1, 2
    BigInt z = make(d, allow_negative ? static_cast<int>(below(2)) : 0);
    if (zis_zero(z)) z.sign = 0;
    return z;
  }

  std::mt19937& gen() { return gen_; }

  // A uniformly random digit.
  Digit digit() {
    DoubleDigit x = 0;
    for (int b = 0; b < kDigitBits; b += 32) x = (x << 32) | gen_();
    return static_cast<Digit>(x & kDigitMask);
  }

 private:
  std::mt19937 gen_;
};

}  // namespace qx::testing
