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

#include "base/escape.h"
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

  // A canonical value at the edges of the machine words, where the word
  // paths of the arithmetic and the printers hand over to the general
  // ones: numerators and denominators near 2^31, 2^32, 2^63, 2^64, 2^127
  // and 2^128, denominators 1, 2^k and 10^k, of either sign.
  void next_edge(mpq_t m) {
    edge_int(mpq_numref(m));
    if (pick(2)) mpz_neg(mpq_numref(m), mpq_numref(m));
    switch (pick(5)) {
      case 0: mpz_set_ui(mpq_denref(m), 1); break;
      case 1: mpz_setbit(mpq_denref(m), static_cast<mp_bitcnt_t>(pick(130))); break;
      case 2: mpz_ui_pow_ui(mpq_denref(m), 10, static_cast<unsigned long>(pick(40))); break;
      default:
        edge_int(mpq_denref(m));
        mpz_abs(mpq_denref(m), mpq_denref(m));
        if (mpz_sgn(mpq_denref(m)) == 0) mpz_set_ui(mpq_denref(m), 3);
        break;
    }
    mpq_canonicalize(m);
  }

 private:
  // 2^k + delta for k at a word edge and a small delta (0 and 1 among
  // them), or a random value of up to 130 bits.
  void edge_int(mpz_t z) {
    static constexpr int kEdges[] = {0, 1, 31, 32, 33, 62, 63, 64, 65, 126, 127, 128, 129};
    if (pick(4) == 0) {
      mpz_urandomb(z, state_, static_cast<mp_bitcnt_t>(1 + pick(130)));
      return;
    }
    mpz_set_ui(z, 0);
    mpz_setbit(z, static_cast<mp_bitcnt_t>(kEdges[pick(static_cast<int>(std::size(kEdges)))]));
    const long delta = static_cast<long>(pick(7)) - 3;
    if (delta < 0) mpz_sub_ui(z, z, static_cast<unsigned long>(-delta));
    if (delta > 0) mpz_add_ui(z, z, static_cast<unsigned long>(delta));
  }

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
