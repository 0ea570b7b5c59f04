// Shared by the printing tests: BigInts and Rationals made from GMP values,
// and the text a printing call leaves in a fresh buffer.
#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "binding/escape.h"
#include "integer/integer.h"
#include "rational/rational.h"

namespace qx::print_test {

// An owned BigInt with the value of an mpz.
inline ZOwner from_mpz(const mpz_t m) {
  const size_t n = (mpz_sizeinbase(m, 2) + kDigitBits - 1) / kDigitBits;
  BigInt z{zalloc(static_cast<std::int64_t>(n)), 1, mpz_sgn(m) < 0 ? 1 : 0};
  size_t count = 0;
  mpz_export(z.digits, &count, -1, sizeof(Digit), 0, 0, m);
  if (count == 0) {
    z.digits[0] = 0;
    count = 1;
  }
  z.len = static_cast<std::int32_t>(count);
  return ZOwner(z);
}

inline ZOwner from_text(const std::string& decimal) {
  mpz_t m;
  mpz_init_set_str(m, decimal.c_str(), 10);
  ZOwner z = from_mpz(m);
  mpz_clear(m);
  return z;
}

inline std::string mpz_text(const mpz_t m) {
  char* s = mpz_get_str(nullptr, 10, m);
  std::string out(s);
  void (*release)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &release);
  release(s, std::strlen(s) + 1);
  return out;
}

// What the printers called by f append to a fresh buffer.
template <class F>
std::string printed(F f) {
  out_divert();
  f();
  OutText text(out_getdiverted());
  return text.get();
}

// A Rational record in lowest terms (the printers only borrow it).
struct TestQ {
  TestQ(const std::string& num, const std::string& den = "1") {
    mpq_t m;
    mpq_init(m);
    EXPECT_EQ(mpq_set_str(m, (num + "/" + den).c_str(), 10), 0);
    mpq_canonicalize(m);
    n = from_mpz(mpq_numref(m));
    d = from_mpz(mpq_denref(m));
    mpq_clear(m);
    q = {n, d, 1};
  }
  operator const Rational*() const { return &q; }  // NOLINT
  ZOwner n;
  ZOwner d;
  Rational q;
};

inline std::string error_of(void (*f)()) {
  try {
    f();
  } catch (const ArithError& e) {
    return e.message;
  }
  return "";
}

// A fixture whose tests leave the thread's buffer stack empty.
class BufferTest : public ::testing::Test {
 protected:
  void TearDown() override { out_cleardiversions(); }
};

// The text zprintval0 must give, made from GMP's digits.
inline std::string fixed_text(std::string digits, int places, int width) {
  std::string sign;
  if (digits[0] == '-') {
    sign = "-";
    digits.erase(0, 1);
  }
  if (places > 0) {
    if (static_cast<int>(digits.size()) <= places)
      digits = std::string(places + 1 - digits.size(), '0') + digits;
    digits.insert(digits.size() - places, ".");
  }
  std::string text = sign + digits;
  if (static_cast<int>(text.size()) < width) text = std::string(width - text.size(), ' ') + text;
  return text;
}

}  // namespace qx::print_test
