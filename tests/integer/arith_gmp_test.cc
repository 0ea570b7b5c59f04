// Randomised differential test of the integer operations against GMP, over
// lengths on both sides of every threshold and operands of special shapes
// (2^k, 2^k - 1, all-ones digits, runs of zero digits), with fixed seeds.
#include <gtest/gtest.h>

#include <vector>

#include "testing/bigint.h"

namespace qx {
namespace {

using testing::kScale;
using testing::Mpz;
using testing::RandomInts;
using testing::same;
using testing::to_mpz;

// Lengths drawn from bands: tiny, around 20 (the split threshold), a few
// hundred, and occasionally some thousands.
int draw_length(RandomInts& rnd, int max_len) {
  // Three draws in ten give 1 to 4 digits, three give 16 to 25, two give 1 to 200, one goes up to
  // max_len / 4 and one up to max_len. max_len must be at least 4, or the quarter becomes 0 and
  // below(0) has no valid range.
  switch (rnd.below(10)) {
    case 0:
    case 1:
    case 2:
      return 1 + static_cast<int>(rnd.below(4));
    case 3:
    case 4:
    case 5:
      return 16 + static_cast<int>(rnd.below(10));
    case 6:
    case 7:
      return 1 + static_cast<int>(rnd.below(200));
    case 8:
      return 1 + static_cast<int>(rnd.below(static_cast<std::uint32_t>(max_len / 4)));
    default:
      return 1 + static_cast<int>(rnd.below(static_cast<std::uint32_t>(max_len)));
  }
}

// The same two numbers in both representations. Whoever changes a or b must change ma or mb to
// match, or the oracle answers a different question.
struct Pair {
  ZOwner a, b;
  Mpz ma, mb;
};

void draw_pair(RandomInts& rnd, int max_len, Pair* p) {
  p->a.assign(rnd.value(draw_length(rnd, max_len)));
  p->b.assign(rnd.value(draw_length(rnd, max_len)));
  to_mpz(p->a, p->ma);
  to_mpz(p->b, p->mb);
}

TEST(ArithGmp, AddSubBitsCompare) {
  // Each test seeds its own generator, so a failure repeats with the same iteration number
  // whichever tests run.
  RandomInts rnd(1);
  Pair p;
  Mpz want, ua, ub;
  for (int i = 0; i < 6000 / kScale; ++i) {
    draw_pair(rnd, 3000, &p);
    ZOwner r;
    zadd(p.a, p.b, r.out());
    mpz_add(want, p.ma, p.mb);
    ASSERT_TRUE(same(r, want)) << "add " << i;
    zsub(p.a, p.b, r.out());
    mpz_sub(want, p.ma, p.mb);
    ASSERT_TRUE(same(r, want)) << "sub " << i;
    // The library's bit operations ignore signs, but GMP treats negatives as two's complement: it
    // gives -5 for -5 or 3, where the library gives 7. Passing magnitudes makes the two agree.
    mpz_abs(ua, p.ma);
    mpz_abs(ub, p.mb);
    zor(p.a, p.b, r.out());
    mpz_ior(want, ua, ub);
    ASSERT_TRUE(same(r, want)) << "or " << i;
    zand(p.a, p.b, r.out());
    mpz_and(want, ua, ub);
    ASSERT_TRUE(same(r, want)) << "and " << i;
    zxor(p.a, p.b, r.out());
    mpz_xor(want, ua, ub);
    ASSERT_TRUE(same(r, want)) << "xor " << i;
    const int c = mpz_cmp(p.ma, p.mb);
    // GMP promises only the sign of mpz_cmp, so it is reduced to -1, 0 or 1, which is what zrel
    // returns.
    ASSERT_EQ(zrel(p.a, p.b), (c > 0) - (c < 0)) << "rel " << i;
    ASSERT_EQ(zcmp(p.a, p.b), c != 0 ? 1 : 0) << "cmp " << i;
    ASSERT_EQ(zcmp(p.a, p.a), 0);
    // Counts run from -2000 to 1999; a negative one shifts right.
    const std::int32_t n = static_cast<std::int32_t>(rnd.below(4000)) - 2000;
    zshift(p.a, n, r.out());
    // Shift the magnitude and restore the sign afterwards. mpz_fdiv_q_2exp on a negative value
    // would round down, giving -3 for -5 by -1 where zshift gives -2.
    mpz_abs(want, p.ma);
    if (n >= 0)
      mpz_mul_2exp(want, want, static_cast<unsigned long>(n));
    else
      mpz_fdiv_q_2exp(want, want, static_cast<unsigned long>(-n));
    if (mpz_sgn(p.ma.v) < 0) mpz_neg(want, want);
    ASSERT_TRUE(same(r, want)) << "shift " << i << " by " << n;
  }
}

TEST(ArithGmp, MulSquare) {
  RandomInts rnd(2);
  Pair p;
  Mpz want;
  for (int i = 0; i < 3000 / kScale; ++i) {
    draw_pair(rnd, 3000, &p);
    ZOwner r;
    zmul(p.a, p.b, r.out());
    mpz_mul(want, p.ma, p.mb);
    ASSERT_TRUE(same(r, want)) << "mul " << i << " " << p.a->len << "x" << p.b->len;
    zsquare(p.a, r.out());
    mpz_mul(want, p.ma, p.ma);
    ASSERT_TRUE(same(r, want)) << "square " << i << " " << p.a->len;
    // The same value as both operands must match the square still held in want.
    zmul(p.a, p.a, r.out());
    ASSERT_TRUE(same(r, want)) << "mul aliased " << i;
    // The full 32 bits are used, so about half of the multipliers are negative.
    const std::int32_t n = static_cast<std::int32_t>(rnd.gen()());
    zmuli(p.a, n, r.out());
    mpz_mul_si(want, p.ma, n);
    ASSERT_TRUE(same(r, want)) << "muli " << i << " by " << n;
  }
}

TEST(ArithGmp, Division) {
  RandomInts rnd(3);
  Pair p;
  Mpz q, rem, ua, ub;
  for (int i = 0; i < 4000 / kScale; ++i) {
    draw_pair(rnd, 1500, &p);
    if (mpz_sgn(p.mb.v) == 0) continue;
    // Long quotients as well as long divisors.
    if (rnd.below(2) == 0 && zrel(p.a, p.b) != 0) {
      p.a.swap(p.b);
      mpz_swap(p.ma, p.mb);
      if (mpz_sgn(p.mb.v) == 0) continue;
    }
    mpz_abs(ua, p.ma);
    mpz_abs(ub, p.mb);
    ZOwner zq, zr;
    zdiv(p.a, p.b, zq.out(), zr.out());
    mpz_tdiv_qr(q, rem, p.ma, p.mb);
    ASSERT_TRUE(same(zq, q)) << "div quotient " << i << " " << p.a->len << "/" << p.b->len;
    if (mpz_cmp(ua, ub) < 0) {
      ASSERT_TRUE(same(zr, p.ma)) << "div small remainder " << i;
    } else {
      mpz_tdiv_r(rem, ua, ub);
      ASSERT_TRUE(same(zr, rem)) << "div remainder " << i;
    }
    zquo(p.a, p.b, zq.out());
    ASSERT_TRUE(same(zq, q)) << "quo " << i;
    mpz_abs(ub, p.mb);
    ZOwner m(testing::to_big(ub));
    zmod(p.a, m, zr.out());
    mpz_fdiv_r(rem, p.ma, ub);
    ASSERT_TRUE(same(zr, rem)) << "mod " << i << " " << p.a->len << "%" << p.b->len;

    const std::int32_t n = static_cast<std::int32_t>(rnd.gen()() >> rnd.below(32));
    if (n != 0) {
      ZOwner di;
      const std::int32_t ri = zdivi(p.a, n, di.out());
      Mpz mn(n);
      mpz_tdiv_qr(q, rem, p.ma, mn);
      ASSERT_TRUE(same(di, q)) << "divi " << i << " by " << n;
      ASSERT_EQ(ri, static_cast<std::int32_t>(mpz_get_ui(rem))) << "divi remainder " << i << " by " << n;
      if (n > 0) {
        mpz_fdiv_r(rem, p.ma, mn);
        ASSERT_EQ(zmodi(p.a, n), static_cast<std::int32_t>(mpz_get_ui(rem))) << "modi " << i << " by " << n;
      }
    }
  }
}

// zdiv, zmod and zquo of b q + r by b against GMP, for a random b of nb
// digits and q of nq, with r the largest remainder (k = 0), none (1) or a
// random one (2).
void check_division(RandomInts& rnd, int nb, int nq, int k) {
  ZOwner zb(rnd.value(nb, false));
  if (zis_zero(zb)) return;
  ZOwner zq(rnd.value(nq, false));
  Mpz q, r, a, want_q, want_r, one(1L), b;
  to_mpz(zb, b);
  to_mpz(zq, q);
  if (k == 0) mpz_sub(r, b, one);
  if (k == 1) mpz_set_ui(r, 0);
  if (k == 2) mpz_fdiv_r(r, q, b);
  mpz_mul(a, b, q);
  mpz_add(a, a, r);
  ZOwner za(testing::to_big(a));
  ZOwner zq2, zr2;
  zdiv(za, zb, zq2.out(), zr2.out());
  mpz_tdiv_qr(want_q, want_r, a, b);
  ASSERT_TRUE(same(zq2, want_q)) << nb << " " << nq << " " << k;
  ASSERT_TRUE(same(zr2, want_r)) << nb << " " << nq << " " << k;
  zmod(za, zb, zr2.out());
  ASSERT_TRUE(same(zr2, want_r)) << nb << " " << nq << " " << k;
  zquo(za, zb, zq2.out());
  ASSERT_TRUE(same(zq2, want_q)) << nb << " " << nq << " " << k;
}

// Divisor and quotient lengths on both sides of the recursive split, and
// dividends b q + r with the largest, a random and no remainder, so that
// the quotient corrections of every step are met.
TEST(ArithGmp, DivisionAroundTheRecursiveSplit) {
  RandomInts rnd(7);
  const int d = div_split_digits;
  const int divisor_lengths[] = {1, 2, d - 1, d, d + 1, 2 * d - 1, 2 * d, 2 * d + 1, 4 * d + 3, 9 * d};
  const int quotient_lengths[] = {1, 2, 3, d - 1, d, d + 1, 2 * d, 3 * d + 5, 10 * d};
  for (int nb : divisor_lengths)
    for (int nq : quotient_lengths)
      for (int k = 0; k < 3; ++k) ASSERT_NO_FATAL_FAILURE(check_division(rnd, nb, nq, k));
}

// The recursive division's products of the quotient's halves by the
// divisor's lower half are of about half the divisor's length: the
// transform makes them from twice its threshold on.
TEST(ArithGmp, DivisionWithTransformProducts) {
  RandomInts rnd(17);
  const int t = ntt_mul_threshold();
  const int divisor_lengths[] = {2 * t - 3, 2 * t + 5, 4 * t + 1};
  for (int nb : divisor_lengths)
    for (int nq : {nb / 3, nb, nb + nb / 2 + 1})
      for (int k = 0; k < 3; k += 2) ASSERT_NO_FATAL_FAILURE(check_division(rnd, nb, nq, k));
}

// Every operation writes its result record last, so the result may be an
// operand's own record (the caller keeps the old value to free).
TEST(ArithGmp, ResultRecordMayBeAnOperand) {
  RandomInts rnd(8);
  const int lengths[] = {3, div_split_digits + 7, 3 * mul_split_digits + 1, 5 * div_split_digits};
  Mpz want, want2;
  for (int na : lengths) {
    for (int nb : lengths) {
      ZOwner oa(rnd.value(na)), ob(rnd.value(nb));
      // Rebuilds the record around the same digits with the sign cleared. The lengths are above
      // one, so the top digit is nonzero and the divisor can't be zero.
      ob.assign(BigInt{ob.release().digits, nb, 0});  // a positive divisor and modulus
      Mpz ma, mb;
      to_mpz(oa, ma);
      to_mpz(ob, mb);
      const auto check = [&](const char* what, auto op, mpz_srcptr expect) {
        // x copies the record but shares its digits with oa. The operation overwrites x with its
        // result, which res then owns, while oa still owns the old digits; a result that reused
        // them would have two owners. A failed ASSERT leaves only this lambda, so the remaining
        // checks still run.
        BigInt x = oa;
        op(&x);
        ZOwner res(x);
        ASSERT_TRUE(same(res, expect)) << what << " " << na << " " << nb;
      };
      mpz_add(want, ma, mb);
      check("add", [&](BigInt* x) { zadd(*x, ob, x); }, want);
      mpz_sub(want, ma, mb);
      check("sub", [&](BigInt* x) { zsub(*x, ob, x); }, want);
      mpz_mul(want, ma, mb);
      check("mul", [&](BigInt* x) { zmul(*x, ob, x); }, want);
      mpz_mul(want, ma, ma);
      check("square", [&](BigInt* x) { zsquare(*x, x); }, want);
      mpz_tdiv_q(want, ma, mb);
      check("quo", [&](BigInt* x) { zquo(*x, ob, x); }, want);
      mpz_fdiv_r(want, ma, mb);
      check("mod", [&](BigInt* x) { zmod(*x, ob, x); }, want);
      // zdiv with the quotient in the dividend's record and the remainder
      // in the divisor's.
      BigInt x = oa;
      BigInt y = ob;
      // Both operand records are overwritten in one call, so writing the quotient before the last
      // read of the divisor or dividend would spoil the remainder.
      zdiv(x, y, &x, &y);
      ZOwner qo(x), ro(y);
      mpz_tdiv_q(want, ma, mb);
      ASSERT_TRUE(same(qo, want)) << "div " << na << " " << nb;
      // For a smaller dividend zdiv keeps the sign of a, so this comparison with |a| mod b applies
      // only from equal magnitudes up.
      if (mpz_cmpabs(ma, mb) >= 0) {
        mpz_abs(want2, ma);
        mpz_tdiv_r(want2, want2, mb);
        ASSERT_TRUE(same(ro, want2)) << "div " << na << " " << nb;
      }
    }
  }
}

// zmod's shortcuts for moduli 2^k and 2^k - 1, against many dividend lengths.
TEST(ArithGmp, ModSpecialModuli) {
  RandomInts rnd(4);
  Mpz m, want, mz;
  for (int i = 0; i < 3000 / kScale; ++i) {
    // Half of the exponents stay within 1 to 64 and the rest reach 2000, so both short and long
    // moduli occur.
    const int k = 1 + static_cast<int>(rnd.below(rnd.below(2) ? 64 : 2000));
    mpz_set_ui(m, 1);
    mpz_mul_2exp(m, m, static_cast<unsigned long>(k));
    if (rnd.below(2)) mpz_sub_ui(m, m, 1);
    // k = 1 with the subtraction gives modulus 1, which is left out.
    if (mpz_cmp_ui(m.v, 1) <= 0) continue;
    ZOwner zm(testing::to_big(m));
    ZOwner z(rnd.value(draw_length(rnd, 2000)));
    to_mpz(z, mz);
    ZOwner r;
    zmod(z, zm, r.out());
    // Dividends may be negative, and the result must still lie in 0 to m - 1: -5 mod 8 is 3. For
    // 2^k - 1, a multiple of the modulus must give 0, not the modulus itself.
    mpz_fdiv_r(want, mz, m);
    ASSERT_TRUE(same(r, want)) << "mod " << i << " k " << k << " len " << z->len;
  }
}

TEST(ArithGmp, GcdLcmReduce) {
  RandomInts rnd(5);
  Pair p;
  Mpz want, g;
  for (int i = 0; i < 3000 / kScale; ++i) {
    draw_pair(rnd, 600, &p);
    // Give many pairs a large common factor, some of it a power of two.
    if (rnd.below(2)) {
      ZOwner c(rnd.value(1 + static_cast<int>(rnd.below(60)), false)), a, b;
      zmul(p.a, c, a.out());
      zmul(p.b, c, b.out());
      p.a.swap(a);
      p.b.swap(b);
    }
    // And some a common power of two, across word and digit boundaries.
    if (rnd.below(3) == 0) {
      const auto j = static_cast<std::int32_t>(rnd.below(300));
      ZOwner a, b;
      zshift(p.a, j, a.out());
      // The second operand gets up to two more factors of two, so the powers of two in the pair
      // needn't match.
      zshift(p.b, j + static_cast<std::int32_t>(rnd.below(3)), b.out());
      p.a.swap(a);
      p.b.swap(b);
    }
    // Convert only now, since the steps above may have replaced either operand.
    to_mpz(p.a, p.ma);
    to_mpz(p.b, p.mb);
    ZOwner r;
    zgcd(p.a, p.b, r.out());
    mpz_gcd(want, p.ma, p.mb);
    ASSERT_TRUE(same(r, want)) << "gcd " << i << " " << p.a->len << "," << p.b->len;
    // zlcm throws when both operands are zero, and g would be zero too.
    if (mpz_sgn(p.ma.v) != 0 || mpz_sgn(p.mb.v) != 0) {
      zlcm(p.a, p.b, r.out());
      mpz_gcd(g, p.ma, p.mb);
      // Computed as a / g * b to keep the sign of the product, as zlcm does: -4 and 6 give -2 * 6
      // = -12, where mpz_lcm would return 12.
      mpz_tdiv_q(want, p.ma, g);
      mpz_mul(want, want, p.mb);
      ASSERT_TRUE(same(r, want)) << "lcm " << i;
    }
    ZOwner r1, r2;
    zreduce(p.a, p.b, r1.out(), r2.out());
    mpz_gcd(g, p.ma, p.mb);
    // zreduce leaves the pair as it is when either value is 0, 1 or -1, so 0 and 6 stay 0 and 6
    // although their gcd is 6. Setting g to 1 copies that rule and also avoids dividing by zero
    // when both are zero.
    if (mpz_cmpabs_ui(p.ma, 1) <= 0 || mpz_cmpabs_ui(p.mb, 1) <= 0) mpz_set_ui(g, 1);
    mpz_tdiv_q(want, p.ma, g);
    ASSERT_TRUE(same(r1, want)) << "reduce " << i;
    mpz_tdiv_q(want, p.mb, g);
    ASSERT_TRUE(same(r2, want)) << "reduce " << i;
  }
}

}  // namespace
}  // namespace qx
