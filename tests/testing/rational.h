// Test support for rationals: mpq conversions, a normal-form check, and
// random values; the BigInt helpers come along from testing/bigint.h.
#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <type_traits>

#include "binding/escape.h"
#include "rational/rational.h"
#include "testing/bigint.h"

namespace qx::testing {

// Runs f, which returns a new reference (released here), and gives the
// message it raised, or "" when it raised nothing.
template <class F>
  requires std::same_as<std::invoke_result_t<F&>, Rational*>
std::string error_of(F&& f) {
  return error_of([&] { QRef r(f()); });
}

// An mpq_t that clears itself.
struct Mpq {
  mpq_t v;
  Mpq() { mpq_init(v); }
  explicit Mpq(const Rational* q) {
    mpq_init(v);
    to_mpz(q->num, mpq_numref(v));
    to_mpz(q->den, mpq_denref(v));
  }
  Mpq(const Mpq&) = delete;
  Mpq& operator=(const Mpq&) = delete;
  ~Mpq() { mpq_clear(v); }
};

// A new record holding the canonical form of m; a zero numerator is the
// shared constant zero, as the library's own results have it.
inline Rational* from_mpq(const mpq_t m) {
  ZOwner num(mpz_sgn(mpq_numref(m)) == 0 ? zconst_zero : to_big(mpq_numref(m)));
  ZOwner den(to_big(mpq_denref(m)));
  return qmake(num, den);
}

// A new record from text such as "-3/4" or "12" (reduced first).
inline Rational* q_of(const char* text) {
  Mpq m;
  if (mpq_set_str(m.v, text, 10) != 0) ADD_FAILURE() << "bad test value " << text;
  mpq_canonicalize(m.v);
  return from_mpq(m.v);
}

// "n/d", or "n" for an integer, read straight from the fields.
inline std::string str(const Rational* q) {
  return zis_one(q->den) ? dec(q->num) : dec(q->num) + "/" + dec(q->den);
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
