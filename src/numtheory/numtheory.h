// Integer number theory on BigInt: factorials and powers, roots, logarithms
// and factors, primality, coprimality and the modular inverse.
// Conventions as in integer/integer.h: operands by value, results into a
// caller-supplied record, errors through raise_error.
#pragma once

#include <cstdint>

#include "integer/integer.h"

namespace qx {

// ---------------------------------------------------------- word-size arguments
// Counts, exponents and the n of fact(n) must be machine integers: the
// integer layer's zfits_int31 (|z| < 2^31) tells which.
// zlog2_lower: a value at most log2 |z| and within 2^-40 of it (relative),
//   for z != 0.
double zlog2_lower(BigInt z);
// odd_is_prime: trial division of an odd i >= 3 by the odd d with d^2 <= i.
bool odd_is_prime(std::uint32_t i);

// ---------------------------------------------------------- factorials and powers
// zfact: n!; "Negative argument for factorial", then "Very large factorial"
//   for n >= 2^31.
void zfact(BigInt n, BigInt* res);
// zpfact: product of the primes <= n (1 for n < 2); same messages as zfact.
void zpfact(BigInt n, BigInt* res);
// The prime products behind zfact, zpfact and zcomb gather up to
// prime_product_leaf factors (each below 2^31, packed while their product
// stays below 2^32) in a buffer of as many digits; longer lists are split
// in halves and the halves multiplied. Swept with the numtheory benchmark
// (n! x GMP, medians of five, at n = 1000, 5000, 20000, 10^5, 10^6): 8 1.48,
// 1.47, 1.22, 0.76, 0.77; 16 1.30, 1.39, 1.18, 0.76, 0.72; 32 1.19, 1.35,
// 1.17, 0.78, 0.74; 48 1.21, 1.37, 1.18, 0.77, 0.74; 64 1.22, 1.35, 1.16,
// 0.77, 0.76.
inline constexpr int prime_product_leaf = 32;
// zfact's steps r = r^2 A (A a product of primes, short against r) take
// r (r A), two products of which the second is nearly balanced, once r
// has fact_fused_digits digits; below that the square of r times A, an
// unbalanced product. Swept with the numtheory benchmark (n! x GMP,
// medians of five, n = 1000, 5000, 10^4, 2 10^4, 10^5, 10^6): square and
// product at every size 1.20, 1.35, -, 1.17, 0.78, 0.74; the two products
// at every size 1.25, 1.44, -, 1.04, 0.63, 0.70; from 500 digits 1.23,
// 1.42, 1.14, 1.03, 0.63, 0.70; from 700 1.23, 1.36, 1.11, 1.02, 0.62,
// 0.71; from 1000 1.23, 1.36, 1.12, 1.02, 0.62, 0.70; from 2000 1.23,
// 1.36, 1.21, 1.01, 0.64, 0.71; from 3000 1.22, 1.36, 1.20, 1.01, 0.63,
// 0.72.
inline constexpr std::int32_t fact_fused_digits = 1000;
// The primes below sieve_prime_bound come from a table made once; those
// above it from a sieve of the range by the table's primes.
inline constexpr std::uint32_t sieve_prime_bound = 1u << 16;
// zperm: n (n-1) ... (n-k+1) for k >= 1, and n itself for k == 0;
//   "Negative argument for permutation", "Second arg larger than first in
//   permutation" (n < k), "Very large permutation" (k >= 2^31), in that order.
void zperm(BigInt n, BigInt k, BigInt* res);
// zcomb: n choose k; "Negative argument for combinatorial", "Second arg
//   larger than first for combinatorial", and "Very large combinatorial" when
//   both k and n - k are >= 2^31.
void zcomb(BigInt n, BigInt k, BigInt* res);
// zcomb multiplies the prime powers of comb(n, j) (a sieve up to n) when
// n < 2^31 and j = min(k, n - k) is at least n / comb_sieve_share; for a
// smaller j it divides n (n-1) ... (n-j+1) by j!, whose numerator then has
// at most about log2(n) / log2(comb_sieve_share) times the result's bits
// while the sieve would cost n steps for a short result.
inline constexpr std::int32_t comb_sieve_share = 64;
// zfib: the n-th Fibonacci number, F(-n) = (-1)^(n+1) F(n);
//   "Very large Fibonacci number" for |n| >= 2^31.
void zfib(BigInt n, BigInt* res);
// zpowi: z^|e|; 0^e is 0 for every e (0^0 included), +-1 take any exponent;
//   otherwise "Raising to very large power" for |e| >= 2^31.
void zpowi(BigInt z, BigInt e, BigInt* res);
// ztenpow: 10^n (1 for n <= 0), from the shared table tenpower().
void ztenpow(std::int32_t n, BigInt* res);

// ---------------------------------------------------------- roots, logarithms, factors
// zsqrt: floor(sqrt z); returns 1 when z is a perfect square, else 0;
//   "Square root of negative number" for z < 0.
int zsqrt(BigInt z, BigInt* res);
// zsqrt is Karatsuba's square root: the root and remainder of the top half
// of z, one division and one square give the whole; radicands of at most
// 2 * sqrt_word_root_bits bits are rooted in a word.
inline constexpr int sqrt_word_root_bits = 31;
// Where long double has a 64-bit mantissa, radicands of at most
// 2 * sqrt_wide_root_bits bits are rooted in a double word.
inline constexpr int sqrt_wide_root_bits = 62;
// Up to this many bits the root comes from Newton's method with the
// precision doubled at each step (one short division a step) rather than
// from the recursion. Measured (isqrt through quorix, in us, Newton against
// the recursion, on a loaded machine): 3011 bits 2.1-2.4 against 2.8-2.9,
// 6023 bits 5.8 against 4.8-5.0; below 1024 bits Newton by a third.
inline constexpr int sqrt_newton_bits = 4096;
// zroot: the n-th root of z truncated toward zero (-floor(|z|^(1/n)) for
//   negative z and odd n); "Even root of negative number" (n even, 0
//   included, and z < 0), then "Non-positive root" for n <= 0.
void zroot(BigInt z, BigInt n, BigInt* res);
// zroot_near: floor(z^(1/n)), one or two more, for z >= 2^n and
//   2 <= n < 2^31: zroot without the last power that tells them apart, and
//   its last Newton step on short operands (the floor itself for a root of
//   at most root_direct_bits bits).
void zroot_near(BigInt z, std::int32_t n, BigInt* res);
// A root of at most root_direct_bits bits comes from a floating-point
// estimate and Newton steps at the full size of z; a longer one starts from
// the root of z's leading part, one level of recursion per halving.
inline constexpr int root_direct_bits = 64;
// zlog10: floor(log10 z); "Non-positive number for log10" for z <= 0.
int zlog10(BigInt z);
// zdigits: number of decimal digits of |z| (1 for 0); never raises.
int zdigits(BigInt z);
// zfacrem: writes |z| / |f|^k for the largest k with |f|^k dividing z, and
//   returns k (0 and 0 for z == 0); "Bad argument for facrem" for |f| <= 1.
int zfacrem(BigInt z, BigInt f, BigInt* rem);
// zgcdrem: a with every prime it shares with b removed; a itself (sign
//   kept) when gcd(a, b) is 0 or 1, 0 for a == 0, otherwise non-negative.
void zgcdrem(BigInt a, BigInt b, BigInt* res);
// zlowfactor: the smallest of the first count primes (2 included) that
//   divides z, or 1 (also for z == 0 and count <= 0).
int zlowfactor(BigInt z, std::int32_t count);

// ---------------------------------------------------------- primality and inverse
// zprimetest: 1 when |n| is prime or passes count strong probable-prime
//   rounds (bases 3, 5, 7, ...; with count <= 0 the screens alone decide),
//   0 when it is composite, 0 or 1.
int zprimetest(BigInt n, std::int32_t count);
int zrelprime(BigInt a, BigInt b);             // 1 when gcd(a, b) == 1
int zmodinv(BigInt a, BigInt m, BigInt* res);  // 0 and the inverse in [0, m), or 1 when none

}  // namespace qx
