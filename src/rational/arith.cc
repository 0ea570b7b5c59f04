// Two-operand rational arithmetic and comparison. Every result is in lowest
// terms; the shortcuts below exist because nearly every step of an
// evaluation lands here with a zero, one or integer operand.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "base/builtins.h"
#include "base/escape.h"
#include "rational/rational.h"

namespace qx {
namespace {

constexpr std::int32_t kMaxScale = 1000000;

// The cross product n * d as a view: one factor itself when the other is
// +1, else the product held in hold.
BigInt cross(BigInt n, BigInt d, ZOwner& hold) {
  if (zis_one(n)) return d;
  if (zis_one(d)) return n;
  zmul(n, d, hold.out());
  return hold;
}

// ---------------------------------------------------------- word paths
// Operands whose numerators fit 128 bits and whose denominators fit 64
// bits or are powers of two of up to 128 bits (the real functions' results)
// are summed and multiplied in machine words by the same formulas as
// below, as long as the results stay within 128 bits; the results are kept
// in their records. A value in lowest terms is unique, so the results are
// those of the general paths.

// A denominator of the word paths, or a gcd of them: v == 2^log2, or
// log2 == -1 and v fits 64 bits.
struct WordDen {
  UWide v;
  int log2;
};
WordDen word_den(std::uint64_t v) { return {v, zword_onebit(v) ? std::countr_zero(v) : -1}; }
bool word_den_of(const BigInt& d, WordDen* out) {
  std::uint64_t v;
  if (zmag_u64(d, &v)) {
    *out = word_den(v);
    return true;
  }
  if (!zmag_u128(d, &out->v) || !zisonebit(d)) return false;
  out->log2 = zlowbit(d);
  return true;
}

int wide_low_zeros(UWide x) {  // x != 0
  const auto low = static_cast<std::uint64_t>(x);
  return low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<std::uint64_t>(x >> 64));
}

// x / d, by a shift for a power of two.
UWide word_quo(UWide x, const WordDen& d) {
  return d.log2 >= 0 ? x >> d.log2 : x / static_cast<std::uint64_t>(d.v);
}
// gcd(n, d), n >= 0.
WordDen word_gcd_with(UWide n, const WordDen& d) {
  if (d.log2 >= 0) {
    // Most denominators are 1, and most numerators odd.
    if (d.log2 == 0 || (n & 1) != 0) return {1, 0};
    const int k = n == 0 ? d.log2 : std::min(wide_low_zeros(n), d.log2);
    return {UWide{1} << k, k};
  }
  const auto v = static_cast<std::uint64_t>(d.v);
  return word_den(v == 1 ? 1 : zword_gcd(static_cast<std::uint64_t>(n % v), v));
}
WordDen word_gcd(const WordDen& a, const WordDen& b) {
  if (a.log2 >= 0) return word_gcd_with(b.v, a);
  if (b.log2 >= 0) return word_gcd_with(a.v, b);
  return word_den(zword_gcd(static_cast<std::uint64_t>(a.v), static_cast<std::uint64_t>(b.v)));
}
bool is_one(const WordDen& d) { return d.v == 1; }

// The parts of a and b, when they fit.
struct WordParts {
  UWide na, nb;
  WordDen da, db;
};
bool word_parts(const Rational* a, const Rational* b, WordParts* w) {
  return zmag_u128(a->num, &w->na) && zmag_u128(b->num, &w->nb) && word_den_of(a->den, &w->da) &&
         word_den_of(b->den, &w->db);
}

// a + b (a - b when negate_b) for word operands, or null when a part
// would pass 128 bits.
Rational* word_sum(const Rational* a, const Rational* b, const WordParts& w, bool negate_b) {
  const bool sa = qis_neg(a), sb = qis_neg(b) != negate_b;
  const WordDen g = word_gcd(w.da, w.db);
  const UWide t1 = word_quo(w.db.v, g), t2 = word_quo(w.da.v, g);
  UWide l, r;
  if (mul_overflows(w.na, t1, &l) || mul_overflows(w.nb, t2, &r)) return nullptr;
  UWide n;
  bool neg = sa;
  if (sa == sb) {
    if (add_overflows(l, r, &n)) return nullptr;
  } else if (l >= r) {
    n = l - r;
  } else {
    n = r - l;
    neg = sb;
  }
  if (n == 0) return qlink(qzero);
  // As below: only a factor of g can cancel.
  const WordDen g2 = is_one(g) ? g : word_gcd_with(n, g);
  UWide den;
  if (mul_overflows(word_quo(w.db.v, g2), t2, &den)) return nullptr;
  return qmake_words(neg, word_quo(n, g2), den);
}

// a * b with cross reduction, for nonzero word operands with nonzero
// denominators, or null when a part would pass 128 bits.
Rational* word_product(const Rational* a, const Rational* b, const WordParts& w) {
  const WordDen g1 = word_gcd_with(w.na, w.db);
  const WordDen g2 = word_gcd_with(w.nb, w.da);
  UWide n, den;
  if (mul_overflows(word_quo(w.na, g1), word_quo(w.nb, g2), &n) ||
      mul_overflows(word_quo(w.da.v, g2), word_quo(w.db.v, g1), &den))
    return nullptr;
  return qmake_words(qis_neg(a) != qis_neg(b), n, den);
}

// a + b for fractions a and b whose denominator k is one digit (a sum
// 1/1 + 1/2 + ... + 1/n meets it at every step), by the formulas of qadd's
// general path: g = gcd(d, k) and the second gcd against g are of words
// once the long parts are reduced modulo the digits, and the long parts
// are multiplied and divided by digits only, never by a BigInt.
Rational* add_digit_den(const Rational* a, const Rational* b) {
  const BigInt d = a->den;
  const Digit k = b->den.digits[0];
  const auto g = static_cast<Digit>(zword_gcd(zmod_digit(d, k), k));
  const Digit t1 = k / g;
  // t2 = d / g, then n = a's numerator t1 + b's numerator t2.
  ZOwner t2_owner, l, r, n;
  BigInt t2 = d;
  if (g != 1) {
    zdivexact_digit(d, g, t2_owner.out());
    t2 = t2_owner;
  }
  BigInt lv = a->num;
  if (t1 != 1) {
    zmul_digit(a->num, t1, l.out());
    lv = l;
  }
  BigInt rv{t2.digits, t2.len, b->num.sign};  // b's numerator +-1: t2 itself
  if (b->num.len > 1) {
    zmul(b->num, t2, r.out());
    rv = r;
  } else if (b->num.digits[0] != 1) {
    zmul_digit(rv, b->num.digits[0], r.out());
    rv = r;
  }
  zadd(lv, rv, n.out());
  if (zis_zero(n)) return qlink(qzero);
  const auto g2 = static_cast<Digit>(g == 1 ? 1 : zword_gcd(zmod_digit(n, g), g));
  ZOwner num, den;
  if (g2 == 1) {
    num.swap(n);
    zmul_digit(d, t1, den.out());  // k d / g
  } else {
    zdivexact_digit(n, g2, num.out());
    zmul_digit(t2, k / g2, den.out());
  }
  return qmake(num, den);
}

}  // namespace

Rational* qadd(const Rational* a, const Rational* b) {
  if (qis_zero(a)) return qlink(b);
  if (qis_zero(b)) return qlink(a);
  WordParts w;
  if (word_parts(a, b, &w)) {
    if (Rational* r = word_sum(a, b, w, false)) return r;
  }
  ZOwner num, den;
  if (qis_int(a) && qis_int(b)) {
    zadd(a->num, b->num, num.out());
    return qmake(num);
  }
  if (qis_int(b) || qis_int(a)) {
    // n/d + m: adding a multiple of d keeps the fraction in lowest terms.
    const Rational* f = qis_int(b) ? a : b;
    const Rational* i = qis_int(b) ? b : a;
    ZOwner scaled;
    zmul(i->num, f->den, scaled.out());
    zadd(f->num, scaled, num.out());
    zcopy(f->den, den.out());
    return qmake(num, den);
  }
  if (zisonebit(a->den) && zisonebit(b->den)) {
    // Binary fractions: align the numerators by shifts; the sum's trailing
    // zero bits are all that can cancel against 2^d.
    const std::int32_t da = zhighbit(a->den), db = zhighbit(b->den), d = std::max(da, db);
    ZOwner l, r, n;
    zshift(a->num, d - da, l.out());
    zshift(b->num, d - db, r.out());
    zadd(l, r, n.out());
    return qbinary_fraction(n, d);
  }
  if (b->den.len == 1) return add_digit_den(a, b);
  if (a->den.len == 1) return add_digit_den(b, a);
  ZOwner g;
  zgcd(a->den, b->den, g.out());
  if (zis_one(g)) {
    ZOwner l, r;
    zmul(a->num, b->den, l.out());
    zmul(b->num, a->den, r.out());
    zadd(l, r, num.out());
    zmul(a->den, b->den, den.out());
    return qmake(num, den);
  }
  // Any factor the new numerator shares with the denominators' product
  // divides g, so the second gcd is taken against g alone.
  ZOwner t1, t2, l, r, n;
  zquo(b->den, g, t1.out());
  zquo(a->den, g, t2.out());
  zmul(a->num, t1, l.out());
  zmul(b->num, t2, r.out());
  zadd(l, r, n.out());
  ZOwner g2;
  zgcd(n, g, g2.out());
  if (zis_one(g2)) {
    num.swap(n);
    zmul(b->den, t2, den.out());
  } else {
    zquo(n, g2, num.out());
    ZOwner bd;
    zquo(b->den, g2, bd.out());
    zmul(bd, t2, den.out());
  }
  return qmake(num, den);
}

Rational* qsub(const Rational* a, const Rational* b) {
  if (a == b) return qlink(qzero);
  if (qis_zero(b)) return qlink(a);
  WordParts w;
  if (word_parts(a, b, &w)) {
    if (Rational* r = word_sum(a, b, w, true)) return r;
  }
  if (qis_int(a) && qis_int(b)) {
    ZOwner num;
    zsub(a->num, b->num, num.out());
    return qmake(num);
  }
  QRef nb(qneg(b));
  if (qis_zero(a)) return nb.release();
  return qadd(a, nb);
}

Rational* qmul(const Rational* a, const Rational* b) {
  if (qis_zero(a) || qis_zero(b)) return qlink(qzero);
  if (qis_one(a)) return qlink(b);
  if (qis_one(b)) return qlink(a);
  WordParts w;
  if (word_parts(a, b, &w) && w.da.v != 0 && w.db.v != 0) {
    if (Rational* r = word_product(a, b, w)) return r;
  }
  ZOwner num, den;
  if (qis_int(a) && qis_int(b)) {
    zmul(a->num, b->num, num.out());
    return qmake(num);
  }
  if (zis_zero(a->den) || zis_zero(b->den)) raise_error(ErrorClass::kDivZero, "Division by zero");
  // Cross reduction: (na/da)(nb/db) with na against db and nb against da
  // leaves coprime factors, so the products need no gcd.
  BigInt na = a->num, da = a->den, nb = b->num, db = b->den;
  ZOwner na_r, db_r, nb_r, da_r;
  if (!zis_unit(na) && !zis_one(db)) {
    ZOwner g;
    zgcd(na, db, g.out());
    if (!zis_one(g)) {
      zquo(na, g, na_r.out());
      zquo(db, g, db_r.out());
      na = na_r;
      db = db_r;
    }
  }
  if (!zis_unit(nb) && !zis_one(da)) {
    ZOwner g;
    zgcd(nb, da, g.out());
    if (!zis_one(g)) {
      zquo(nb, g, nb_r.out());
      zquo(da, g, da_r.out());
      nb = nb_r;
      da = da_r;
    }
  }
  zmul(na, nb, num.out());
  zmul(da, db, den.out());
  return qmake(num, den);
}

Rational* qdiv(const Rational* a, const Rational* b) {
  if (qis_zero(b)) raise_error(ErrorClass::kDivZero, "Division by zero");
  if (a == b || qcmp(a, b) == 0) return qlink(qone);
  if (qis_one(a)) return qinv(b);
  // 1/b built on the stack: qmul only reads it, and never hands it back
  // (it returns its second operand only when that is one, and then b == 1
  // and the equality or a == 1 test above has already answered).
  Rational recip{BigInt{b->den.digits, b->den.len, b->num.sign}, zmag(b->num), 1};
  return qmul(a, &recip);
}

Rational* qquo(const Rational* a, const Rational* b) {
  // Magnitudes: the shortcuts of cross() would drop a sign, so the sign is
  // set once at the end.
  ZOwner l, r, q;
  zquo(cross(zmag(a->num), b->den, l), cross(zmag(b->num), a->den, r), q.out());
  if (zis_zero(q)) return qlink(qzero);
  const bool neg = qis_neg(a) != qis_neg(b);
  if (zis_unit(q)) return qlink(neg ? qnegone : qone);
  return qmake(neg, q);
}

Rational* qdivi(const Rational* a, std::int32_t n) {
  if (n == 0) raise_error(ErrorClass::kDivZero, "Division by zero");
  if (n == 1 || qis_zero(a)) return qlink(a);
  if (n == INT32_MIN) {
    // |n| does not fit the machine-integer path.
    QRef d(itoq(n));
    return qdiv(a, d);
  }
  const std::int32_t m = n < 0 ? -n : n;
  const std::int32_t g = iigcd(zmodi(a->num, m), m);
  ZOwner num, den;
  zdivi(a->num, g, num.out());
  zmuli(a->den, m / g, den.out());
  return qmake(zis_neg(num.get()) != (n < 0), num, den);
}

Rational* qscale(const Rational* a, std::int32_t n) {
  if (qis_zero(a) || n == 0) return qlink(a);
  if (n > kMaxScale || n < -kMaxScale) raise_error(ErrorClass::kOverflow, "Very large scale value");
  // Factors of two are cancelled against the other part first, which keeps
  // the result in lowest terms without a gcd.
  ZOwner num, den;
  if (n > 0) {
    const std::int32_t t = std::min(n, static_cast<std::int32_t>(zlowbit(a->den)));
    zshift(a->den, -t, den.out());
    zshift(a->num, n - t, num.out());
  } else {
    const std::int32_t m = -n;
    const std::int32_t t = std::min(m, static_cast<std::int32_t>(zlowbit(a->num)));
    zshift(a->num, -t, num.out());
    zshift(a->den, m - t, den.out());
  }
  return qmake(num, den);
}

Rational* qmin(const Rational* a, const Rational* b) { return qlink(qrel(b, a) < 0 ? b : a); }

Rational* qmax(const Rational* a, const Rational* b) { return qlink(qrel(b, a) > 0 ? b : a); }

int qcmp(const Rational* a, const Rational* b) {
  if (a == b) return 0;
  const BigInt &an = a->num, &bn = b->num, &ad = a->den, &bd = b->den;
  if (an.sign != bn.sign || an.len != bn.len || ad.len != bd.len || an.digits[0] != bn.digits[0] ||
      ad.digits[0] != bd.digits[0])
    return 1;
  // One-digit parts are decided by the test of the low digits above.
  if (an.len > 1 && zcmp(an, bn)) return 1;
  if (ad.len == 1) return 0;
  return zcmp(ad, bd);
}

int qrel(const Rational* a, const Rational* b) {
  if (a == b) return 0;
  const int sa = qis_neg(a) ? 1 : 0, sb = qis_neg(b) ? 1 : 0;
  if (sa != sb) return sb - sa;
  if (qis_zero(b)) return qis_zero(a) ? 0 : 1;
  if (qis_zero(a)) return -1;
  const int s = sa ? -1 : 1;
  // Parts of one word each: the cross products in two words.
  std::uint64_t an, ad, bn, bd;
  if (zmag_u64(a->num, &an) && zmag_u64(a->den, &ad) && zmag_u64(b->num, &bn) && zmag_u64(b->den, &bd)) {
    const UWide l = UWide{an} * bd, r = UWide{bn} * ad;
    return l == r ? 0 : (l < r ? -s : s);
  }
  // |x| * |y| has len(x) + len(y) - 1 or len(x) + len(y) digits, so a gap
  // of two digit counts decides the order without multiplying.
  const std::int64_t e = std::int64_t{a->num.len} + b->den.len;
  const std::int64_t f = std::int64_t{b->num.len} + a->den.len;
  if (e < f - 1) return -s;
  if (f < e - 1) return s;
  ZOwner l, r;
  return zrel(cross(a->num, b->den, l), cross(b->num, a->den, r));
}

int qreli(const Rational* a, std::int32_t n) {
  const int s = ztest(a->num);
  if (s == 0) return n > 0 ? -1 : (n < 0 ? 1 : 0);
  if (s < 0 && n >= 0) return -1;
  if (s > 0 && n <= 0) return 1;
  const std::uint32_t m = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  if (m == 1) return s * zrel(zmag(a->num), a->den);
  Digit d[kInt32Digits];
  BigInt nz = zview_u32(m, d);
  nz.sign = a->num.sign;
  if (qis_int(a)) return zrel(a->num, nz);
  const Rational tmp{nz, zconst_one, 1};
  return qrel(a, &tmp);
}

int qprecision(const Rational* e) {
  if (qis_int(e)) return 0;
  if (zis_unit(e->num)) return zhighbit(e->den);
  return std::max(0, zhighbit(e->den) - zhighbit(e->num) - 1);
}

}  // namespace qx
