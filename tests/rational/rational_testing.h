// Test helpers for rationals: GMP conversions and a normal-form check.
#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "binding/escape.h"
#include "rational/rational.h"

namespace qx::testing {

// Runs f (which returns a new reference) and gives the message it raised,
// or "" when it raised nothing.
template <class F>
std::string error_of(F f) {
  try {
    QRef r(f());
  } catch (const ArithError& e) {
    return e.message;
  }
  return "";
}

// An mpz_t that clears itself.
struct Mpz {
  mpz_t v;
  Mpz() { mpz_init(v); }
  explicit Mpz(const BigInt& z) {
    mpz_init(v);
    mpz_import(v, static_cast<size_t>(z.len), -1, sizeof(Digit), 0, 0, z.digits);
    if (z.sign) mpz_neg(v, v);
  }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  ~Mpz() { mpz_clear(v); }
};

// An mpq_t that clears itself.
struct Mpq {
  mpq_t v;
  Mpq() { mpq_init(v); }
  explicit Mpq(const Rational* q) {
    mpq_init(v);
    Mpz n(q->num), d(q->den);
    mpz_set(mpq_numref(v), n.v);
    mpz_set(mpq_denref(v), d.v);
  }
  Mpq(const Mpq&) = delete;
  Mpq& operator=(const Mpq&) = delete;
  ~Mpq() { mpq_clear(v); }
};

// A BigInt holding m (zero shares the constant zero).
inline void to_bigint(const mpz_t m, BigInt* res) {
  if (mpz_sgn(m) == 0) {
    *res = zconst_zero;
    return;
  }
  const size_t n = (mpz_sizeinbase(m, 2) + kDigitBits - 1) / kDigitBits;
  BigInt r{zalloc(static_cast<std::int64_t>(n)), 0, mpz_sgn(m) < 0 ? 1 : 0};
  size_t count = 0;
  mpz_export(r.digits, &count, -1, sizeof(Digit), 0, 0, m);
  r.len = static_cast<std::int32_t>(count);
  *res = r;
}

// A new record holding the canonical form of m.
inline Rational* from_mpq(const mpq_t m) {
  ZOwner num, den;
  to_bigint(mpq_numref(m), num.out());
  to_bigint(mpq_denref(m), den.out());
  return qmake(num, den);
}

// A new record from text such as "-3/4" or "12" (reduced first).
inline Rational* q_of(const char* text) {
  Mpq m;
  if (mpq_set_str(m.v, text, 10) != 0) ADD_FAILURE() << "bad test value " << text;
  mpq_canonicalize(m.v);
  return from_mpq(m.v);
}

// m in decimal.
inline std::string text_of(const mpz_t m) {
  std::string s(mpz_sizeinbase(m, 10) + 2, '\0');
  mpz_get_str(s.data(), 10, m);
  s.resize(std::strlen(s.c_str()));
  return s;
}

// "n/d", or "n" for an integer, read straight from the fields.
inline std::string str(const Rational* q) {
  Mpz n(q->num), d(q->den);
  return zis_one(q->den) ? text_of(n.v) : text_of(n.v) + "/" + text_of(d.v);
}

// The normal form every operation must produce.
inline ::testing::AssertionResult normal(const Rational* q) {
  auto normalized = [](const BigInt& z) {
    return z.len >= 1 && (z.len == 1 || z.digits[z.len - 1] != 0) && !(zis_zero(z) && z.sign);
  };
  if (q == nullptr) return ::testing::AssertionFailure() << "null";
  if (q->refs < 1) return ::testing::AssertionFailure() << "refs " << q->refs;
  if (!normalized(q->num) || !normalized(q->den))
    return ::testing::AssertionFailure() << "unnormalized digits";
  if (q->den.sign || zis_zero(q->den)) return ::testing::AssertionFailure() << "bad denominator";
  Mpz n(q->num), d(q->den), g;
  mpz_gcd(g.v, n.v, d.v);
  if (mpz_cmp_ui(g.v, 1) != 0) return ::testing::AssertionFailure() << str(q) << " not in lowest terms";
  qcheck(q);  // the library's own debug check agrees
  return ::testing::AssertionSuccess();
}

// Random rationals built to reach every path: zero and unit operands,
// integers, equal denominators, denominators with common factors, and
// numbers of several digits.
class RandomRationals {
 public:
  explicit RandomRationals(std::uint64_t seed) : rng_(seed) {
    gmp_randinit_mt(state_);
    gmp_randseed_ui(state_, static_cast<unsigned long>(seed));
  }
  ~RandomRationals() { gmp_randclear(state_); }
  RandomRationals(const RandomRationals&) = delete;
  RandomRationals& operator=(const RandomRationals&) = delete;

  // A canonical random value into m, sometimes related to other.
  void next(mpq_t m, const mpq_t other) {
    const int kind = pick(12);
    if (kind == 0) {
      mpq_set_si(m, static_cast<long>(pick(5)) - 2, 1);  // -2 .. 2
      return;
    }
    random_int(mpq_numref(m));
    if (kind <= 2) {
      mpz_set_ui(mpq_denref(m), 1);  // integer
    } else if (kind == 3) {
      mpz_set(mpq_denref(m), mpq_denref(other));  // same denominator
    } else if (kind <= 6) {
      // a denominator sharing a factor with other's
      random_int(mpq_denref(m));
      mpz_abs(mpq_denref(m), mpq_denref(m));
      mpz_add_ui(mpq_denref(m), mpq_denref(m), 1);
      mpz_mul(mpq_denref(m), mpq_denref(m), mpq_denref(other));
    } else {
      random_int(mpq_denref(m));
      mpz_abs(mpq_denref(m), mpq_denref(m));
      mpz_add_ui(mpq_denref(m), mpq_denref(m), 1);
    }
    mpq_canonicalize(m);
  }

  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

 private:
  void random_int(mpz_t z) {
    static constexpr int kBits[] = {1, 3, 8, 16, 17, 32, 48, 64, 100, 200, 400};
    const int bits = kBits[pick(static_cast<int>(std::size(kBits)))];
    mpz_rrandomb(z, state_, static_cast<mp_bitcnt_t>(pick(bits) + 1));
    if (pick(3) == 0) mpz_urandomb(z, state_, static_cast<mp_bitcnt_t>(bits));
    if (pick(2)) mpz_neg(z, z);
  }

  std::mt19937_64 rng_;
  gmp_randstate_t state_;
};

}  // namespace qx::testing
