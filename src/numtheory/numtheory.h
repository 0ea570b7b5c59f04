// Integer number theory on BigInt: factorials and powers, roots, logarithms
// and factors, primality, coprimality and the modular inverse.
// Conventions as in integer/integer.h: operands by value, results into a
// caller-supplied record, errors through raise_error.
#pragma once

#include <cstdint>

#include "integer/integer.h"

namespace qx {

// ---------------------------------------------------------- factorials and powers
void zfact(BigInt n, BigInt* res);             // n!
void zpfact(BigInt n, BigInt* res);            // product of the primes <= n
void zperm(BigInt n, BigInt k, BigInt* res);   // n (n-1) ... (n-k+1)
void zcomb(BigInt n, BigInt k, BigInt* res);   // n choose k
void zfib(BigInt n, BigInt* res);              // n-th Fibonacci number, any sign
void zpowi(BigInt z, BigInt e, BigInt* res);   // z^|e|
void ztenpow(std::int32_t n, BigInt* res);     // 10^n (1 for n <= 0)

// ---------------------------------------------------------- roots, logarithms, factors
int zsqrt(BigInt z, BigInt* res);              // floor(sqrt z); 1 when exact
void zroot(BigInt z, BigInt n, BigInt* res);   // n-th root, toward zero
int zlog10(BigInt z);                          // floor(log10 |z|)
int zdigits(BigInt z);                         // decimal digits of |z|
int zfacrem(BigInt z, BigInt f, BigInt* rem);  // |z| / f^k, returns k
void zgcdrem(BigInt a, BigInt b, BigInt* res); // a without the primes it shares with b
int zlowfactor(BigInt z, std::int32_t count);  // smallest of the first count primes dividing z, or 1

// ---------------------------------------------------------- primality and inverse
int zprimetest(BigInt n, std::int32_t count);  // 1 prime or probable prime, 0 composite
int zrelprime(BigInt a, BigInt b);             // 1 when gcd(a, b) == 1
int zmodinv(BigInt a, BigInt m, BigInt* res);  // 0 and the inverse in [0, m), or 1 when none

}  // namespace qx
