// BigInt <-> GMP conversions, random values and error capture for the
// number-theory tests.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "binding/escape.h"
#include "integer/integer.h"

namespace qx::testing {

// An mpz_t that clears itself.
class Mpz {
 public:
  Mpz() { mpz_init(v_); }
  explicit Mpz(long n) { mpz_init_set_si(v_, n); }
  explicit Mpz(const char* decimal) { mpz_init_set_str(v_, decimal, 10); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  ~Mpz() { mpz_clear(v_); }
  mpz_ptr get() { return v_; }
  mpz_srcptr get() const { return v_; }
  operator mpz_ptr() { return v_; }              // NOLINT
  operator mpz_srcptr() const { return v_; }     // NOLINT
  std::string str() const {
    std::string r(mpz_sizeinbase(v_, 10) + 2, '\0');
    mpz_get_str(r.data(), 10, v_);
    r.resize(std::strlen(r.c_str()));
    return r;
  }

 private:
  mpz_t v_;
};

// A new BigInt (owned by the caller) holding the value of m.
inline BigInt to_big(mpz_srcptr m) {
  size_t count = (mpz_sizeinbase(m, 2) + kDigitBits - 1) / kDigitBits;
  if (count == 0) count = 1;
  BigInt z{zalloc(static_cast<std::int64_t>(count)), 1, 0};
  z.digits[0] = 0;
  size_t written = 0;
  mpz_export(z.digits, &written, -1, sizeof(Digit), 0, 0, m);
  z.len = written == 0 ? 1 : static_cast<std::int32_t>(written);
  z.sign = mpz_sgn(m) < 0 ? 1 : 0;
  return z;
}

inline BigInt to_big(const char* decimal) {
  Mpz m(decimal);
  return to_big(m);
}

inline void to_mpz(const BigInt& z, mpz_ptr out) {
  mpz_import(out, static_cast<size_t>(z.len), -1, sizeof(Digit), 0, 0, z.digits);
  if (z.sign) mpz_neg(out, out);
}

inline std::string dec(const BigInt& z) {
  Mpz m;
  to_mpz(z, m);
  return m.str();
}

// True when z equals m and is normalized (no leading zero, zero not negative).
inline ::testing::AssertionResult same(const BigInt& z, mpz_srcptr m) {
  Mpz got;
  to_mpz(z, got);
  bool normal = z.len >= 1 && (z.len == 1 || z.digits[z.len - 1] != 0) &&
                !(z.len == 1 && z.digits[0] == 0 && z.sign != 0);
  if (mpz_cmp(got, m) == 0 && normal) return ::testing::AssertionSuccess();
  Mpz want;
  mpz_set(want, m);
  return ::testing::AssertionFailure() << "got " << got.str() << (normal ? "" : " (not normalized)")
                                       << ", want " << want.str();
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

// The message of the ArithError that f raises, or "" when it returns.
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const ArithError& e) {
    return e.message;
  }
  return "";
}

}  // namespace qx::testing
