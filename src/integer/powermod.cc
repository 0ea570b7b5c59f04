// Modular powers: b^e mod m by a left-to-right exponentiation with a fixed
// window of four bits (the 2^k-ary method, Knuth 4.6.3), on plain residues
// or, for long exponents and large odd moduli, in Montgomery form.
#include "base/escape.h"
#include "integer/integer.h"

namespace qx {
namespace {

constexpr int kWindowBits = 4;
constexpr int kWindowSize = 1 << kWindowBits;  // table entries b^0 .. b^15
constexpr unsigned kWindowMask = kWindowSize - 1;
constexpr int kTopShift = kDigitBits - kWindowBits;  // the highest nibble of a digit

// The power table. An entry is computed only when its window value occurs
// in the exponent; entries 2, 4 and 8 are made on the way as squares.
template <class Mul, class Square>
class PowerTable {
 public:
  PowerTable(BigInt one, BigInt base, Mul& mul, Square& square) : mul_(mul), square_(square) {
    zcopy(one, entry_[0].out());
    zcopy(base, entry_[1].out());
    have_[0] = have_[1] = true;
  }

  const ZOwner& get(unsigned w) {
    if (!have_[w]) fill(w);
    return entry_[w];
  }

 private:
  // b^w as the product of the powers b^(2^k) for the bits of w.
  void fill(unsigned w) {
    const BigInt* first = (w & 1) ? &entry_[1].get() : nullptr;
    ZOwner product;
    bool have_product = false;
    for (unsigned bit = 2; bit <= w; bit <<= 1) {
      if (!have_[bit]) {
        square_(entry_[bit / 2], entry_[bit].out());
        have_[bit] = true;
      }
      if (!(w & bit) || bit == w) continue;
      if (first == nullptr) {
        first = &entry_[bit].get();
      } else if (!have_product) {
        mul_(*first, entry_[bit], product.out());
        have_product = true;
      } else {
        ZOwner next;
        mul_(product, entry_[bit], next.out());
        product.swap(next);
      }
    }
    if (!have_[w]) {  // w is not a power of two, so at least two factors met
      entry_[w].swap(product);
      have_[w] = true;
    }
  }

  Mul& mul_;
  Square& square_;
  ZOwner entry_[kWindowSize];
  bool have_[kWindowSize] = {};
};

// base^e with the given reduced product and square, one being the
// representation of 1. The leading zero nibbles of e's top digit are
// skipped; between windows the running result is squared four times.
template <class Mul, class Square>
void window_power(BigInt base, BigInt e, BigInt one, Mul mul, Square square, BigInt* res) {
  PowerTable<Mul, Square> table(one, base, mul, square);
  ZOwner ans;
  zcopy(one, ans.out());
  std::int32_t index = e.len - 1;
  unsigned digit = e.digits[index];
  int shift = kTopShift;
  while (shift > 0 && (digit >> shift) == 0) shift -= kWindowBits;
  for (;;) {
    const unsigned w = (digit >> shift) & kWindowMask;
    const ZOwner& entry = table.get(w);
    if (w != 0) {
      ZOwner next;
      mul(ans, entry, next.out());
      ans.swap(next);
    }
    shift -= kWindowBits;
    if (shift < 0) {
      if (index == 0) break;
      digit = e.digits[--index];
      shift = kTopShift;
    }
    for (int k = 0; k < kWindowBits; ++k) {
      ZOwner next;
      square(ans, next.out());
      ans.swap(next);
    }
  }
  *res = ans.release();
}

void powermod(BigInt b, BigInt e, BigInt m, bool allow_redc, BigInt* res) {
  if (m.sign || zis_zero(m)) raise_error(ErrorClass::kDomain, "Non-positive modulus in zpowermod");
  if (e.sign) raise_error(ErrorClass::kDomain, "Negative power in zpowermod");
  const bool negative = b.sign != 0;
  b.sign = 0;
  if ((zis_zero(b) && !zis_zero(e)) || zis_one(m)) {
    *res = zconst_zero;
    return;
  }
  if (zis_zero(e)) {
    *res = zconst_one;
    return;
  }
  if (m.len == 1 && m.digits[0] == 2) {
    *res = zis_odd(b) ? zconst_one : zconst_zero;
    return;
  }
  if (zis_one(b) && (!negative || !zis_odd(e))) {
    *res = zconst_one;
    return;
  }
  ZOwner t;
  zmod(b, m, t.out());
  if (zis_zero(t)) {
    *res = zconst_zero;
    return;
  }
  if (negative) {
    ZOwner complement;
    zsub(m, t, complement.out());
    t.swap(complement);
  }
  if (zis_one(t)) {
    *res = zconst_one;
    return;
  }

  // Moduli 2^k - 1 keep long division: zmod reduces by them with folding.
  if (allow_redc && e.len > 1 && m.len >= redc_min_digits && zis_odd(m) && !zisallbits(m)) {
    RedcOwner r(zredcalloc(m));
    ZOwner x;
    zredcencode(r.get(), t, x.out());
    ZOwner p;
    zredcpower(r.get(), x, e, p.out());
    zredcdecode(r.get(), p, res);
    return;
  }

  auto mul = [m](BigInt x, BigInt y, BigInt* out) {
    ZOwner product;
    zmul(x, y, product.out());
    zmod(product, m, out);
  };
  auto square = [m](BigInt x, BigInt* out) {
    ZOwner product;
    zsquare(x, product.out());
    zmod(product, m, out);
  };
  window_power(t, e, zconst_one, mul, square, res);
}

}  // namespace

void zpowermod(BigInt b, BigInt e, BigInt m, BigInt* res) { powermod(b, e, m, true, res); }

void zpowermod_window(BigInt b, BigInt e, BigInt m, BigInt* res) { powermod(b, e, m, false, res); }

bool redc_is_one(const Redc* r, BigInt z) { return zcmp(z, r->r_mod_m) == 0; }

void zredcpower(Redc* r, BigInt z, BigInt e, BigInt* res) {
  if (z.sign) raise_error(ErrorClass::kDomain, "Negative number in zredcpower");
  if (e.sign) raise_error(ErrorClass::kDomain, "Negative power in zredcpower");
  if (zis_zero(z) || zis_one(r->modulus)) {
    *res = zconst_zero;
    return;
  }
  if (redc_is_one(r, z)) {
    zcopy(r->r_mod_m, res);
    return;
  }
  // The form of -1 is m - r_mod_m; its low digit is a cheap first test.
  if (((DoubleDigit(z.digits[0]) + r->r_mod_m.digits[0]) & kDigitMask) == r->modulus.digits[0]) {
    ZOwner minus_one;
    zsub(r->modulus, r->r_mod_m, minus_one.out());
    if (zcmp(minus_one, z) == 0) {
      if (zis_odd(e))
        *res = minus_one.release();
      else
        zcopy(r->r_mod_m, res);
      return;
    }
  }
  if (r->modulus.len <= redc_limb_digits) {
    zredc_limb_power(r, z, e, res);
    return;
  }
  auto mul = [r](BigInt x, BigInt y, BigInt* out) { zredcmul(r, x, y, out); };
  auto square = [r](BigInt x, BigInt* out) { zredcsquare(r, x, out); };
  window_power(z, e, r->r_mod_m, mul, square, res);
}

}  // namespace qx
