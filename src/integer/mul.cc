// BigInt multiplication and squaring, by operand length: the schoolbook
// method for short operands, Karatsuba's split (three half-size products
// instead of four) from mul_split_digits / square_split_digits on, Toom-3
// (five third-size products instead of nine) from toom3_mul_digits /
// toom3_square_digits on, and the number-theoretic transform (ntt.cc) from
// ntt_mul_digits / ntt_square_digits on while the product fits its largest
// transform. All intermediate products live in the result array or in the
// calling thread's scratch area (the transform's buffers excepted).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/escape.h"
#include "integer/integer.h"
#include "integer/kernel.h"
#include "integer/limbs.h"

namespace qx {

constexpr ErrorText kNoTemp{ErrorClass::kMemory, "No memory for temp buffer"};

namespace {

thread_local ScratchArea scratch_area;

// A sub-block of the scratch area, taken by advancing next and given back
// in stack order. Should a caller's budget fall short, the block is a
// private allocation instead, so the recursion is never writing past the
// area whatever the caller reserved.
class ScratchBlock {
 public:
  explicit ScratchBlock(std::int64_t n) {
    ScratchArea& s = scratch_area;
    if (s.base != nullptr && n <= (s.base + s.size) - s.next) {
      p_ = s.next;
      s.next += n;
    } else {
      own_ = alloc_temp(n);
      p_ = own_;
    }
  }
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;
  ~ScratchBlock() {
    if (own_ != nullptr)
      qx_free(own_);
    else
      scratch_area.next = p_;
  }
  Digit* get() const noexcept { return p_; }

  static Digit* alloc_temp(std::int64_t n) {
    return static_cast<Digit*>(
        qx_alloc_or(qx_array_bytes(static_cast<std::size_t>(n), sizeof(Digit)), kNoTemp));
  }

 private:
  Digit* p_ = nullptr;
  Digit* own_ = nullptr;
};

int strip(const Digit* a, int n) { return static_cast<int>(kn_strip(a, n)); }

void zero_digits(Digit* d, std::int64_t from, std::int64_t to) {
  if (to > from) kn_zero(d + from, to - from);
}

// Adds carry into d[at ..], stopping at end (the carry out of d[end - 1] is
// dropped: it can only come from a transient spare digit).
void carry_up(Digit* d, std::int64_t at, std::int64_t end, Digit carry) {
  if (at < end) kn_add_1(d + at, d + at, end - at, carry);
}

// d[0 .. end-1] += s[0 .. n-1] (n <= end); the carry out is dropped.
void add_into(Digit* d, std::int64_t end, const Digit* s, std::int64_t n) { kn_add(d, d, end, s, n); }

// d[0 .. end-1] -= s[0 .. n-1] (n <= end); the borrow out is dropped.
void sub_from(Digit* d, std::int64_t end, const Digit* s, std::int64_t n) { kn_sub(d, d, end, s, n); }

// 1, -1 or 0 as x > y, x < y or x == y (both stripped).
int compare_digits(const Digit* x, int nx, const Digit* y, int ny) {
  if (nx != ny) return nx > ny ? 1 : -1;
  return kn_cmp(x, y, nx);
}

// out = |x - y| (both stripped), stripped; returns its length and sets
// x_larger to whether x > y.
int abs_diff(const Digit* x, int nx, const Digit* y, int ny, Digit* out, bool* x_larger) {
  const int c = compare_digits(x, nx, y, ny);
  *x_larger = c > 0;
  if (c == 0) {
    out[0] = 0;
    return 1;
  }
  if (c < 0) {
    std::swap(x, y);
    std::swap(nx, ny);
  }
  std::memcpy(out, x, static_cast<std::size_t>(nx) * sizeof(Digit));
  sub_from(out, nx, y, ny);
  return strip(out, nx);
}

// The schoolbook products run on limbs of two digits (integer/limbs.h) on
// small stack buffers: the shorter operand (fewer than mul_split_digits
// digits) is packed once, the longer one a chunk at a time, and each
// chunk's product is added into the result.
constexpr int kChunkDigits = 64;  // digits of the longer operand per chunk
constexpr int kShortLimbs = (mul_split_digits + kLimbDigits - 1) / kLimbDigits;
constexpr int kChunkLimbs = kChunkDigits / kLimbDigits;

}  // namespace

int pack_limbs(const Digit* a, int n, Limb* out) {
  const int m = (n + kLimbDigits - 1) / kLimbDigits;
  if constexpr (std::endian::native == std::endian::little) {
    // A limb is its digits in memory order.
    if (m > 0) out[m - 1] = 0;
    std::memcpy(out, a, static_cast<std::size_t>(n) * sizeof(Digit));
    return m;
  }
  for (int i = 0; i < m; ++i) {
    Limb l = 0;
    for (int k = kLimbDigits - 1; k >= 0; --k) {
      const int j = kLimbDigits * i + k;
      l = (l << kDigitBits) | (j < n ? a[j] : 0);
    }
    out[i] = l;
  }
  return m;
}

void unpack_limbs(const Limb* r, int count, Digit* out) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, r, static_cast<std::size_t>(count) * sizeof(Digit));
    return;
  }
  for (int i = 0; i < count; ++i) out[i] = static_cast<Digit>(r[i / kLimbDigits] >> (kDigitBits * (i % kLimbDigits)));
}

// r[0 .. ma + mb - 1] = x * y, a column at a time (product scanning): the
// limb products of each column are summed in three limbs held in
// registers, so the inner loop stores nothing.
void limb_mul(const Limb* x, int ma, const Limb* y, int mb, Limb* r) {
  LimbProduct acc = 0;  // the column sum's low two limbs
  Limb over = 0;        // and its third
  for (int k = 0; k < ma + mb - 1; ++k) {
    const int from = k < mb ? 0 : k - mb + 1;
    const int to = k < ma ? k : ma - 1;
    for (int i = from; i <= to; ++i) {
      const LimbProduct p = LimbProduct(x[i]) * y[k - i];
      acc += p;
      over += acc < p ? 1 : 0;
    }
    r[k] = static_cast<Limb>(acc);
    acc = (acc >> kLimbBits) | (LimbProduct(over) << kLimbBits);
    over = 0;
  }
  r[ma + mb - 1] = static_cast<Limb>(acc);
}

namespace {

// a * b for nb < mul_split_digits (any na); out holds na + nb digits.
int schoolbook_mul(const Digit* a, int na, const Digit* b, int nb, Digit* out) {
  const int total = na + nb;
  Limb y[kShortLimbs];
  Limb x[kChunkLimbs];
  Limb r[kChunkLimbs + kShortLimbs];
  const int mb = pack_limbs(b, nb, y);
  if (na <= kChunkDigits) {  // one chunk: its product is the result
    const int ma = pack_limbs(a, na, x);
    limb_mul(x, ma, y, mb, r);
    unpack_limbs(r, total, out);
    work_poll(static_cast<std::uint64_t>(na) * static_cast<std::uint64_t>(nb));
    return strip(out, total);
  }
  zero_digits(out, 0, total);
  for (int at = 0; at < na; at += kChunkDigits) {
    const int len = std::min(kChunkDigits, na - at);
    const int ma = pack_limbs(a + at, len, x);
    limb_mul(x, ma, y, mb, r);
    // The chunk's product has at most len + nb digits.
    const int count = len + nb;
    Digit d[kChunkDigits + mul_split_digits];
    unpack_limbs(r, count, d);
    carry_up(out, at + count, total, kn_add_n(out + at, out + at, d, count));
    work_poll(static_cast<std::uint64_t>(len) * static_cast<std::uint64_t>(nb));
  }
  return strip(out, total);
}

}  // namespace

// r[0 .. 2m - 1] = x^2 a column at a time: each column's products x[i] x[j]
// (i < j) once, summed and doubled, then the square on the diagonal, about
// half the limb products of limb_mul.
void limb_square(const Limb* x, int m, Limb* r) {
  LimbProduct acc = 0;  // the running sum's low two limbs
  Limb over = 0;        // and its third
  for (int k = 0; k < 2 * m - 1; ++k) {
    LimbProduct col = 0;
    Limb col_over = 0;
    const int from = k < m ? 0 : k - m + 1;
    for (int i = from; i < k - i; ++i) {
      const LimbProduct p = LimbProduct(x[i]) * x[k - i];
      col += p;
      col_over += col < p ? 1 : 0;
    }
    col_over = (col_over << 1) | static_cast<Limb>(col >> (2 * kLimbBits - 1));
    col <<= 1;
    if (k % 2 == 0) {
      const LimbProduct p = LimbProduct(x[k / 2]) * x[k / 2];
      col += p;
      col_over += col < p ? 1 : 0;
    }
    acc += col;
    over += col_over + (acc < col ? 1 : 0);
    r[k] = static_cast<Limb>(acc);
    acc = (acc >> kLimbBits) | (LimbProduct(over) << kLimbBits);
    over = 0;
  }
  r[2 * m - 1] = static_cast<Limb>(acc);
}

namespace {

// a^2 for n < square_split_digits; out holds 2n digits.
int schoolbook_square(const Digit* a, int n, Digit* out) {
  static_assert(square_split_digits <= kChunkDigits, "a square is packed whole");
  Limb x[kChunkLimbs];
  // GCC's optimised build for a big-endian machine (s390x, -O3) cannot
  // see that the digit-by-digit packing fills the m limbs read; cleared
  // there only, beside a packing loop that costs far more.
  if constexpr (std::endian::native == std::endian::big) std::fill_n(x, kChunkLimbs, Limb{0});
  Limb r[2 * kChunkLimbs];
  const int m = pack_limbs(a, n, x);
  limb_square(x, m, r);
  unpack_limbs(r, 2 * n, out);
  return strip(out, 2 * n);
}

// ---------------------------------------------------------------- Toom-3
// Five products of third-size parts instead of nine (Toom and Cook, with
// Bodrato's evaluation at 0, 1, -1, -2 and infinity and his interpolation
// sequence). The evaluations and the interpolation are signed values of a
// third of the length, held as BigInts; the products recurse through
// digits_mul and digits_square.

// The i-th part of k digits of a (a view, trimmed; zero when past the end).
BigInt part_of(const Digit* a, int n, int i, int k) {
  const int from = i * k;
  const int len = std::min(k, n - from);
  if (len <= 0) return zconst_zero;
  BigInt v{const_cast<Digit*>(a + from), len, 0};
  ztrim(&v);
  return v;
}

// The signed product x * y (x == y for a square) through the raw products.
void signed_product(BigInt x, BigInt y, bool square, ZOwner& res) {
  if (zis_zero(x) || zis_zero(y)) {
    res.assign(zconst_zero);
    return;
  }
  DigitsOwner d(std::int64_t{x.len} + y.len + 1);
  const int len = square ? digits_square(x.digits, x.len, d.get()) : digits_mul(x.digits, x.len, y.digits, y.len, d.get());
  res.assign(BigInt{d.release(), len, (x.sign != 0) != (y.sign != 0) && !square ? 1 : 0});
}

// The values of the parts a0 + a1 x + a2 x^2 at 1, -1 and -2.
struct Evaluations {
  ZOwner at1, at_m1, at_m2;
  Evaluations(BigInt a0, BigInt a1, BigInt a2) {
    ZOwner s, t, u;
    zadd(a0, a2, s.out());
    zadd(s, a1, at1.out());
    zsub(s, a1, at_m1.out());
    zadd(at_m1, a2, t.out());
    zshift(t, 1, u.out());
    zsub(u, a0, at_m2.out());
  }
};

// out[at ..] += z (z non-negative, fitting below end).
void add_at(Digit* out, int end, int at, BigInt z) {
  if (zis_zero(z)) return;
  kn_add(out + at, out + at, end - at, z.digits, z.len);
}

int toom3(const Digit* a, int na, const Digit* b, int nb, Digit* out, bool square) {
  const int k = (na + 2) / 3;
  const BigInt a0 = part_of(a, na, 0, k), a1 = part_of(a, na, 1, k), a2 = part_of(a, na, 2, k);
  const BigInt b0 = part_of(b, nb, 0, k), b1 = part_of(b, nb, 1, k), b2 = part_of(b, nb, 2, k);
  ZOwner v0, v1, vm1, vm2, vinf;
  {
    Evaluations ea(a0, a1, a2);
    if (square) {
      signed_product(ea.at1, ea.at1, true, v1);
      signed_product(ea.at_m1, ea.at_m1, true, vm1);
      signed_product(ea.at_m2, ea.at_m2, true, vm2);
    } else {
      Evaluations eb(b0, b1, b2);
      signed_product(ea.at1, eb.at1, false, v1);
      signed_product(ea.at_m1, eb.at_m1, false, vm1);
      signed_product(ea.at_m2, eb.at_m2, false, vm2);
    }
  }
  signed_product(a0, b0, square, v0);
  signed_product(a2, b2, square, vinf);
  // The coefficients r0 .. r4 of the product polynomial.
  ZOwner r1, r2, r3, t, u;
  zsub(vm2, v1, t.out());
  zdivexact_3(t, r3.out());
  zsub(v1, vm1, t.out());
  zshift(t, -1, r1.out());  // exact
  zsub(vm1, v0, r2.out());
  zsub(r2, r3, t.out());
  zshift(t, -1, u.out());
  zshift(vinf, 1, t.out());
  zadd(u, t, r3.out());
  zadd(r2, r1, t.out());
  zsub(t, vinf, r2.out());
  zsub(r1, r3, t.out());
  r1.swap(t);
  const int end = na + nb + 1;
  zero_digits(out, 0, end);
  add_at(out, end, 0, v0);
  add_at(out, end, k, r1);
  add_at(out, end, 2 * k, r2);
  add_at(out, end, 3 * k, r3);
  add_at(out, end, 4 * k, vinf);
  work_poll(static_cast<std::uint64_t>(na) + nb);
  return strip(out, na + nb);
}

}  // namespace

ScratchArea::~ScratchArea() {
  qx_free(base);
  base = next = nullptr;
  size = 0;
}

void zscratch_swap(ScratchArea* other) noexcept {
  std::swap(scratch_area.base, other->base);
  std::swap(scratch_area.next, other->next);
  std::swap(scratch_area.size, other->size);
}

Digit* zscratch(std::int64_t n) {
  ScratchArea& s = scratch_area;
  if (s.size >= n) {
    s.next = s.base;
    return s.base;
  }
  if (s.size != 0) {
    qx_free(s.base);
    s.base = s.next = nullptr;
    s.size = 0;
  }
  // The slack keeps small growth steps from reallocating every time.
  constexpr std::int64_t kSlack = 100;
  if (n > (std::int64_t{1} << 31) - 1 - kSlack) raise_error(kNoTemp);
  s.base = s.next = ScratchBlock::alloc_temp(n + kSlack);
  s.size = static_cast<std::int32_t>(n + kSlack);
  return s.base;
}

void zscratch_reserve_mul(int na, int nb) { zscratch(2 * std::int64_t{std::max(na, nb)} + 64); }
void zscratch_reserve_square(int n) { zscratch(3 * std::int64_t{n} + 32); }

int digits_mul(const Digit* a, int na, const Digit* b, int nb, Digit* out) {
  na = strip(a, na);
  nb = strip(b, nb);
  if ((na == 1 && a[0] == 0) || (nb == 1 && b[0] == 0)) {
    out[0] = 0;
    return 1;
  }
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  if (nb < mul_split_digits) return schoolbook_mul(a, na, b, nb, out);
  if (nb >= ntt_mul_digits && ntt_fits(na, nb)) return digits_mul_ntt(a, na, b, nb, out);
  // Toom-3 wants three parts of b as well.
  if (nb >= toom3_mul_digits && nb > 2 * ((na + 2) / 3)) return toom3(a, na, b, nb, out, false);

  // a = a1 W + a0, b = b1 W + b0 with W = kDigitBase^s.
  const int total = na + nb;
  const int s = (na + 1) / 2;
  ScratchBlock block(2 * std::int64_t{s} + 1);
  Digit* t = block.get();
  const Digit* a1 = a + s;
  const int la0 = strip(a, s);
  const int la1 = na - s;
  const int lb0 = strip(b, std::min(s, nb));

  if (nb <= s) {
    // Unbalanced: b has no high half, a b = a0 b0 + a1 b0 W.
    const int p = digits_mul(a, la0, b, lb0, out);
    zero_digits(out, p, total);
    const int q = digits_mul(a1, la1, b, lb0, t);
    add_into(out + s, total - s, t, q);
    return strip(out, total);
  }

  // Balanced: a b = a0 b0 + (a0 b0 + a1 b1 -+ |a1 - a0| |b1 - b0|) W + a1 b1 W^2.
  const Digit* b1 = b + s;
  const int lb1 = nb - s;
  bool a1_larger = false;
  bool b1_larger = false;
  const int da = abs_diff(a1, la1, a, la0, out, &a1_larger);
  const int db = abs_diff(b1, lb1, b, lb0, out + s, &b1_larger);
  // (a1 - a0)(b1 - b0) is non-negative when both differences point the same
  // way, and then it is subtracted from the middle term.
  const bool subtract_middle = a1_larger == b1_larger;
  const int tl = digits_mul(out, da, out + s, db, t);
  const int p = digits_mul(a, la0, b, lb0, out);
  zero_digits(out, p, 2 * s);
  const int q = digits_mul(a1, la1, b1, lb1, out + 2 * s);
  // Through out[total]: the spare digit the recombination may carry into.
  zero_digits(out, 2 * s + q, total + 1);

  // Recombine in place. With a0 b0 = L + H W and a1 b1 = l + h W:
  // result = L + (L + H + l) W + (H + l + h) W^2 + h W^3 -+ T W.
  const int end = total + 1;
  // H + l, with its carry c1, at W and at W^2.
  const Digit c1 = kn_add_n(out + s, out + s, out + 2 * s, s);
  kn_copy(out + 2 * s, out + s, s);
  // h moves down onto H + l at W^2 (it lies above, at most s digits long).
  const Digit c2 = kn_add_n(out + 2 * s, out + 2 * s, out + 3 * s, total - 3 * s);
  carry_up(out, total - s, end, c2);
  carry_up(out, 2 * s, end, c1);
  add_into(out + s, end - s, out, s);
  carry_up(out, 3 * s, end, c1);
  if (subtract_middle)
    sub_from(out + s, end - s, t, tl);
  else
    add_into(out + s, end - s, t, tl);
  return strip(out, total);
}

int digits_square(const Digit* a, int n, Digit* out) {
  n = strip(a, n);
  if (n < square_split_digits) return schoolbook_square(a, n, out);
  if (n >= ntt_square_digits && ntt_fits(n, n)) return digits_mul_ntt(a, n, a, n, out);
  if (n >= toom3_square_digits) return toom3(a, n, a, n, out, true);

  // a = a1 W + a0 with W = kDigitBase^ln:
  // a^2 = a0^2 + (a1^2 + a0^2 - (a1 - a0)^2) W + a1^2 W^2.
  const int total = 2 * n;
  const int hn = n / 2;
  const int ln = n - hn;
  ScratchBlock block(3 * std::int64_t{ln} + 1);
  Digit* t = block.get();
  const Digit* a1 = a + ln;
  const int la0 = strip(a, ln);
  const int p = digits_square(a, la0, out);
  zero_digits(out, p, 2 * ln);
  const int q = digits_square(a1, hn, out + 2 * ln);
  zero_digits(out, 2 * ln + q, total + 1);
  const int end = total + 1;

  // t = a1^2 + a0^2
  const Digit* lo = out;
  const Digit* hi = out + 2 * ln;
  int nlo = p;
  int nhi = q;
  if (nlo < nhi) {
    std::swap(lo, hi);
    std::swap(nlo, nhi);
  }
  std::memcpy(t, lo, static_cast<std::size_t>(nlo) * sizeof(Digit));
  t[nlo] = 0;
  add_into(t, nlo + 1, hi, nhi);
  add_into(out + ln, end - ln, t, strip(t, nlo + 1));

  bool unused = false;
  const int m = abs_diff(a1, hn, a, la0, t, &unused);
  const int r = digits_square(t, m, t + ln);
  sub_from(out + ln, end - ln, t + ln, r);
  return strip(out, total);
}

// Exact (Hensel) division from the low end: each quotient digit is the
// running difference times 3^-1 modulo the base, and 3 q carries its high
// part on as a borrow. No division.
void zdivexact_3(BigInt t, BigInt* res) {
  constexpr Digit kInverse3 = [] {
    Digit inv = 3;  // 3^-1 modulo 2^2; Newton's step doubles the bits
    for (int i = 0; i < 5; ++i) inv *= static_cast<Digit>(2 - 3 * inv);
    return inv;
  }();
  static_assert(static_cast<Digit>(3 * kInverse3) == 1);
  if (zis_zero(t)) {
    *res = zconst_zero;
    return;
  }
  Digit* q = zalloc(t.len);
  Digit borrow = 0;
  for (std::int32_t i = 0; i < t.len; ++i) {
    const Digit x = t.digits[i];
    const Digit y = x - borrow;
    const Digit qi = y * kInverse3;
    q[i] = qi;
    borrow = static_cast<Digit>((DoubleDigit(qi) * 3) >> kDigitBits) + (x < borrow ? 1 : 0);
  }
  BigInt r{q, t.len, t.sign};
  ztrim(&r);
  *res = r;
}

namespace {

// x * y for two digits, with the given sign (neither is zero).
void digit_product(Digit x, Digit y, std::int32_t sign, BigInt* res) {
  const DoubleDigit p = DoubleDigit(x) * y;
  Digit* d = zalloc(2);
  d[0] = static_cast<Digit>(p);
  d[1] = static_cast<Digit>(p >> kDigitBits);
  *res = BigInt{d, d[1] != 0 ? 2 : 1, sign};
}

}  // namespace

void zmul(BigInt z1, BigInt z2, BigInt* res) {
  // Views of the low digits of a value (as Montgomery reduction takes them)
  // may carry leading zero digits; only the records are trimmed.
  ztrim(&z1);
  ztrim(&z2);
  if (zis_zero(z1) || zis_zero(z2)) {
    *res = zconst_zero;
    return;
  }
  const std::int32_t sign = (z1.sign != 0) != (z2.sign != 0) ? 1 : 0;
  if (zis_unit(z1) || zis_unit(z2)) {
    BigInt r;
    zcopy(zis_unit(z1) ? z2 : z1, &r);
    r.sign = sign;
    *res = r;
    return;
  }
  if (z1.len == 1 && z2.len == 1) {
    digit_product(z1.digits[0], z2.digits[0], sign, res);
    return;
  }
  // The schoolbook runs on the stack; the split products take scratch.
  if (std::min(z1.len, z2.len) >= mul_split_digits) zscratch_reserve_mul(z1.len, z2.len);
  DigitsOwner out(std::int64_t{z1.len} + z2.len + 1);
  const int len = digits_mul(z1.digits, z1.len, z2.digits, z2.len, out.get());
  *res = BigInt{out.release(), len, sign};
}

void zsquare(BigInt z, BigInt* res) {
  ztrim(&z);
  if (zis_zero(z)) {
    *res = zconst_zero;
    return;
  }
  if (zis_unit(z)) {
    *res = zconst_one;
    return;
  }
  if (z.len == 1) {
    digit_product(z.digits[0], z.digits[0], 0, res);
    return;
  }
  if (z.len >= square_split_digits) zscratch_reserve_square(z.len);
  DigitsOwner out(2 * std::int64_t{z.len} + 2);
  const int len = digits_square(z.digits, z.len, out.get());
  *res = BigInt{out.release(), len, 0};
}

}  // namespace qx
