// Greatest common divisor (Euclidean steps while the lengths are far apart,
// then Stein's binary gcd) and what is built on it.
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "binding/escape.h"
#include "integer/integer.h"

namespace qx {

namespace {

// Euclidean remainder steps pay while one operand is this many digits longer
// than the other: one division then removes the whole length difference,
// which the binary method would take a shift-and-subtract pass per bit for.
constexpr std::int32_t kEuclidLengthGap = 5;

// A copy of a non-negative value in an array of its own, never shared with
// the static constants, so it may be shifted in place.
BigInt private_copy(BigInt z) {
  BigInt r{zalloc(z.len), z.len, 0};
  std::memcpy(r.digits, z.digits, static_cast<std::size_t>(z.len) * sizeof(Digit));
  return r;
}

// Index of the lowest set bit of a | b (neither zero), from the lowest digit
// where either is nonzero.
std::int64_t common_low_bit(BigInt a, BigInt b) {
  std::int32_t i = 0;
  auto at = [](BigInt z, std::int32_t j) -> Digit { return j < z.len ? z.digits[j] : 0; };
  while ((at(a, i) | at(b, i)) == 0) ++i;
  return std::int64_t{kDigitBits} * i + std::countr_zero(static_cast<Digit>(at(a, i) | at(b, i)));
}

// A private magnitude that the binary phase changes in place.
struct Magnitude {
  BigInt z;
  explicit Magnitude(BigInt v) : z(private_copy(v)) {}
  Magnitude(const Magnitude&) = delete;
  Magnitude& operator=(const Magnitude&) = delete;
  ~Magnitude() { zfree(z); }
};

void remove_twos(BigInt* z) {
  const int n = zlowbit(*z);
  if (n == 0) return;
  zshiftr(z, n);
  ztrim(z);
}

// The binary phase runs on 64-bit words, four digits at a time: it does
// nothing but compare, subtract and shift, and a word does each for four
// digits at once.
using Word = std::uint64_t;
constexpr int kWordBits = 64;
constexpr int kDigitsPerWord = kWordBits / kDigitBits;
static_assert(kWordBits % kDigitBits == 0);

class WordBuffer {
 public:
  explicit WordBuffer(std::int64_t n)
      : w_(static_cast<Word*>(qx_alloc(qx_array_bytes(static_cast<std::size_t>(n), sizeof(Word))))) {}
  WordBuffer(const WordBuffer&) = delete;
  WordBuffer& operator=(const WordBuffer&) = delete;
  ~WordBuffer() { qx_free(w_); }
  Word* get() const noexcept { return w_; }

 private:
  Word* w_;
};

std::int32_t pack_words(BigInt z, Word* w) {
  const std::int32_t n = (z.len + kDigitsPerWord - 1) / kDigitsPerWord;
  for (std::int32_t i = 0; i < n; ++i) w[i] = 0;
  for (std::int32_t i = 0; i < z.len; ++i)
    w[i / kDigitsPerWord] |= Word{z.digits[i]} << (kDigitBits * (i % kDigitsPerWord));
  return n;
}

int compare_words(const Word* x, std::int32_t nx, const Word* y, std::int32_t ny) {
  if (nx != ny) return nx > ny ? 1 : -1;
  for (std::int32_t i = nx - 1; i >= 0; --i)
    if (x[i] != y[i]) return x[i] > y[i] ? 1 : -1;
  return 0;
}

// x -= y for x > y; returns x's new length.
std::int32_t subtract_words(Word* x, std::int32_t nx, const Word* y, std::int32_t ny) {
  Word borrow = 0;
  std::int32_t i = 0;
  for (; i < ny; ++i) {
    const Word d = x[i] - y[i];
    const Word out = d - borrow;
    borrow = Word{x[i] < y[i]} | Word{d < borrow};
    x[i] = out;
  }
  for (; borrow != 0; ++i) {
    borrow = Word{x[i] == 0};
    --x[i];
  }
  while (nx > 1 && x[nx - 1] == 0) --nx;
  return nx;
}

// Removes the factors of two of a nonzero x; returns its new length.
std::int32_t remove_word_twos(Word* x, std::int32_t n) {
  std::int32_t w = 0;
  while (x[w] == 0) ++w;
  const int s = std::countr_zero(x[w]);
  if (s == 0) {
    for (std::int32_t i = w; i < n; ++i) x[i - w] = x[i];
  } else {
    for (std::int32_t i = w; i < n; ++i)
      x[i - w] = (x[i] >> s) | (i + 1 < n ? x[i + 1] << (kWordBits - s) : 0);
  }
  n -= w;
  while (n > 1 && x[n - 1] == 0) --n;
  return n;
}

// Stein's binary gcd of two odd values (Knuth 4.5.2 Algorithm B): the
// larger is replaced by the difference, which is even, with its factors of
// two removed, until the two are equal. The gcd is left in *a, which is
// never shorter than it.
void binary_gcd(BigInt* a, BigInt b) {
  WordBuffer wa((a->len + kDigitsPerWord - 1) / kDigitsPerWord);
  WordBuffer wb((b.len + kDigitsPerWord - 1) / kDigitsPerWord);
  Word* x = wa.get();
  Word* y = wb.get();
  std::int32_t nx = pack_words(*a, x);
  std::int32_t ny = pack_words(b, y);
  for (;;) {
    if (nx == 1 && ny == 1) {
      Word u = x[0];
      Word v = y[0];
      while (u != v) {
        if (u < v) std::swap(u, v);
        u -= v;
        u >>= std::countr_zero(u);
      }
      x[0] = u;
      break;
    }
    const int c = compare_words(x, nx, y, ny);
    if (c == 0) break;
    if (c < 0) {
      std::swap(x, y);
      std::swap(nx, ny);
    }
    nx = subtract_words(x, nx, y, ny);
    nx = remove_word_twos(x, nx);
  }
  for (std::int32_t i = 0; i < a->len; ++i) {
    const std::int32_t wi = i / kDigitsPerWord;
    a->digits[i] = wi < nx ? static_cast<Digit>(x[wi] >> (kDigitBits * (i % kDigitsPerWord))) : 0;
  }
  ztrim(a);
}

}  // namespace

void zgcd(BigInt z1, BigInt z2, BigInt* res) {
  z1.sign = 0;
  z2.sign = 0;
  if (zis_zero(z1)) {
    zcopy(z2, res);
    return;
  }
  if (zis_zero(z2)) {
    zcopy(z1, res);
    return;
  }
  if (zis_unit(z1) || zis_unit(z2)) {
    *res = zconst_one;
    return;
  }
  if (z1.len < z2.len) std::swap(z1, z2);

  // x and y are the operands or values made here, which ox and oy own.
  BigInt x = z1;
  BigInt y = z2;
  ZOwner ox, oy;
  while (x.len > y.len + kEuclidLengthGap && !zis_zero(y)) {
    ZOwner m;
    zmod(x, y, m.out());
    ox.swap(oy);  // the old y's owner now owns the new x
    oy.swap(m);   // m takes the old x's owner and frees it
    x = y;
    y = oy;
  }
  if (ztest(x) == 0) {
    zcopy(y, res);
    return;
  }
  if (ztest(y) == 0) {
    zcopy(x, res);
    return;
  }

  Magnitude a(x);
  Magnitude b(y);
  ox.out();  // the Euclidean values are no longer needed
  oy.out();
  // The common power of two is taken out once; the other factors of two of
  // either value are not common and go too, leaving both odd.
  const std::int64_t k = common_low_bit(a.z, b.z);
  remove_twos(&a.z);
  remove_twos(&b.z);
  binary_gcd(&a.z, b.z);

  if (k > 0) {
    const std::int64_t grown = std::int64_t{a.z.len} + k / kDigitBits + 1;
    // On failure a still owns its digits.
    Digit* d = static_cast<Digit*>(
        qx_realloc_or(a.z.digits, qx_array_bytes(static_cast<std::size_t>(grown + 1), sizeof(Digit)),
                      "Not enough memory to expand number"));
    std::memset(d + a.z.len, 0, static_cast<std::size_t>(grown - a.z.len) * sizeof(Digit));
    a.z = BigInt{d, static_cast<std::int32_t>(grown), 0};
    zshiftl(&a.z, k);
    ztrim(&a.z);
  }
  *res = a.z;
  a.z = zconst_zero;
}

void zlcm(BigInt z1, BigInt z2, BigInt* res) {
  ZOwner g, q;
  zgcd(z1, z2, g.out());
  zquo(z1, g, q.out());
  zmul(q, z2, res);
}

void zreduce(BigInt z1, BigInt z2, BigInt* r1, BigInt* r2) {
  ZOwner g;
  if (!zis_abs_le1(z1) && !zis_abs_le1(z2)) zgcd(z1, z2, g.out());
  if (zis_abs_le1(z1) || zis_abs_le1(z2) || zis_one(g)) {
    ZOwner c1;
    zcopy(z1, c1.out());
    zcopy(z2, r2);
    *r1 = c1.release();
    return;
  }
  ZOwner q1;
  zquo(z1, g, q1.out());
  zquo(z2, g, r2);
  *r1 = q1.release();
}

}  // namespace qx
