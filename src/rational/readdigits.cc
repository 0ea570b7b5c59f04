// The one reader of digit texts, under atoz and the lexer's strtoz: the
// digits are gathered into machine-word chunks, and the chunks are combined
// by divide and conquer, the upper part times a power of the radix plus the
// lower part, so that reading n digits costs a few products of n / 2
// digits and below instead of n / 8 passes over the growing value.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "base/escape.h"
#include "integer/kernel.h"
#include "integer/limbs.h"
#include "rational/rational.h"

namespace qx {
namespace {

// Decimal chunks of 2^3 digits, so that a power 10^(8 h) for h = 2^k chunks
// is the shared tenpower(k + 3). Chunks of the power-of-two radices hold 24
// bits, with room for a digit value of 15 in every place (atoz does not
// check digits against the radix).
constexpr int kDecimalChunkLog = 3;
constexpr int kDecimalChunk = zread_decimal_chunk;
static_assert(kDecimalChunk == 1 << kDecimalChunkLog);
constexpr std::uint32_t kDecimalChunkBase = 100000000;  // 10^8 < 2^31
constexpr int kRadixChunkBits = zread_radix_chunk_bits;
// Up to this many chunks are folded into 64-bit words, two at a time. A
// sweep of 4, 8, 16 and 64, one chunk at a time into 32-bit digits, over
// texts of 10^3 to 10^6 digits found no difference beyond the noise of the
// machine. Two at a time into words (read benchmark, ratios to GMP, three
// rounds, one at a time into digits from 16 against 16, 32, 64, 128):
// 1000 digits 0.96-1.08 against 0.58-0.73, 0.46-0.79, 0.40-0.44,
// 0.41-0.43; 10^4 digits 1.53-1.60 against 1.52-1.63, 1.40-1.51,
// 1.28-1.46, 1.16-1.36; 10^5 and 10^6 digits level (1.85-2.00).
constexpr std::int64_t kLeafChunks = zread_leaf_chunks;

bool is_dec(char c) { return c >= '0' && c <= '9'; }
bool is_hex_letter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The value of c as a digit, or -1 when it ends the number; -2 for a '.'
// that the lenient reading skips.
int digit_of(char c, int bits, bool lenient) {
  if (lenient && c == '.') return -2;
  int d;
  if (is_dec(c))
    d = c - '0';
  else if (bits != 0 && (lenient || bits == 4) && is_hex_letter(c))
    d = (c | 0x20) - 'a' + 10;
  else
    return -1;
  if (!lenient && d >= (bits == 0 ? 10 : 1 << bits)) return -1;
  return d;
}

// A split has h >= 4 chunks below the leaves (a power of two), so its
// 8h-bit shift is a whole number of digits.
static_assert(kLeafChunks >= 4 && kDigitBits % kDecimalChunk == 0 && 4 * kDecimalChunk % kDigitBits == 0,
              "decimal splits shift by whole digits");

// low + high * B^offset, for non-negative values.
void add_above(const BigInt& low, const BigInt& high, std::int64_t offset, BigInt* res) {
  const std::int64_t n = std::max<std::int64_t>(low.len, offset + high.len) + 1;
  if (n > kMaxInt) raise_error(kNoMemory);
  DigitsOwner d(n);
  kn_copy(d.get(), low.digits, low.len);
  kn_zero(d.get() + low.len, n - low.len);
  kn_add(d.get() + offset, d.get() + offset, n - offset, high.digits, high.len);  // no carry out of n digits
  BigInt r{d.release(), static_cast<std::int32_t>(n), 0};
  ztrim(&r);
  *res = r;
}

// The value of the eight decimal digits at q, the first the most
// significant: pairs, then quadruples, then the whole, in the lanes of one
// little-endian word.
inline std::uint32_t eight_digits(const char* q) {
  static_assert(kDecimalChunk == 8, "a chunk is one word of characters");
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t v;
    std::memcpy(&v, q, sizeof v);
    v -= 0x3030303030303030ull;
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
    v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
    return static_cast<std::uint32_t>(v);
  } else {
    std::uint32_t v = 0;
    for (int i = 0; i < kDecimalChunk; ++i) v = v * 10 + static_cast<std::uint32_t>(q[i] - '0');
    return v;
  }
}

class ChunkValue {
 public:
  ChunkValue(const std::uint32_t* chunks, int bits, int chunk_digits)
      : chunks_(chunks), bits_(bits), chunk_digits_(chunk_digits) {}

  // The value of chunks [from, from + count), the most significant first,
  // every one of them but the first a full chunk.
  void value(std::int64_t from, std::int64_t count, BigInt* res) const {
    if (count <= kLeafChunks) return leaf(from, count, res);
    std::int64_t h = 1;
    int log = 0;
    while (2 * h < count) {
      h *= 2;
      ++log;
    }
    ZOwner high, low, scaled;
    value(from, count - h, high.out());
    value(from + count - h, h, low.out());
    if (bits_ == 0) {
      // high * 10^(8h) = (high * 5^(8h)) 2^(8h): a product with a factor 30%
      // shorter, placed 8h bits up.
      zmul(high, fivepower(log + kDecimalChunkLog), scaled.out());
      add_above(low, scaled, kDecimalChunk * h / kDigitBits, res);
    } else {
      const std::int64_t shift = std::int64_t{bits_} * chunk_digits_ * h;
      if (shift > kMaxInt) raise_error(kNoMemory);
      zshift(high, static_cast<std::int32_t>(shift), scaled.out());
      zadd(scaled, low, res);
    }
    work_poll(static_cast<std::uint64_t>(scaled->len));
  }

 private:
  // The chunks folded into 64-bit words two at a time (base^2 < 2^64).
  void leaf(std::int64_t from, std::int64_t count, BigInt* res) const {
    const Limb base = bits_ == 0 ? kDecimalChunkBase : Limb{1} << (bits_ * chunk_digits_);
    Limb w[kLeafChunks / 2 + 2];  // a pair adds less than a word
    int len = 1;
    w[0] = chunks_[from];
    auto fold = [&](Limb times, Limb plus) {
      Limb carry = plus;
      for (int k = 0; k < len; ++k) {
        const LimbProduct t = LimbProduct{w[k]} * times + carry;
        w[k] = static_cast<Limb>(t);
        carry = static_cast<Limb>(t >> kLimbBits);
      }
      if (carry != 0) w[len++] = carry;
    };
    std::int64_t i = 1;
    if (count % 2 == 0) fold(base, chunks_[from + i++]);
    for (; i < count; i += 2) fold(base * base, Limb{chunks_[from + i]} * base + chunks_[from + i + 1]);
    DigitsOwner d(kLimbDigits * len);
    unpack_limbs(w, kLimbDigits * len, d.get());
    BigInt r{d.release(), kLimbDigits * len, 0};
    ztrim(&r);
    *res = r;
  }


  const std::uint32_t* chunks_;
  int bits_;
  int chunk_digits_;
};

}  // namespace

const char* zread_digits(const char* p, int bits, bool lenient, BigInt* res) {
  // Decimal texts, the common and long ones, are scanned by loops of their
  // own; the other radices go through digit_of.
  std::int64_t count = 0;
  const char* end = p;
  if (bits == 0) {
    for (;; ++end) {
      if (is_dec(*end))
        ++count;
      else if (!lenient || *end != '.')
        break;
    }
  } else {
    for (int d; (d = digit_of(*end, bits, lenient)) != -1; ++end)
      if (d >= 0) ++count;
  }
  if (count == 0) {
    *res = zconst_zero;
    return end;
  }
  // A value that fits a machine word (every place may hold 15 when lenient)
  // is read into the word.
  if (bits == 0 ? count <= 19 : count * bits + (lenient ? 4 : 0) <= 64) {
    std::uint64_t v = 0;
    for (const char* q = p; q < end; ++q) {
      const int d = digit_of(*q, bits, lenient);
      if (d >= 0) v = (bits == 0 ? v * 10 : v << bits) + static_cast<std::uint64_t>(d);
    }
    wtoz(v, res);
    return end;
  }
  const int chunk_digits = bits == 0 ? kDecimalChunk : kRadixChunkBits / bits;
  const std::int64_t nchunks = (count + chunk_digits - 1) / chunk_digits;
  std::vector<std::uint32_t> chunks;
  try {
    chunks.resize(static_cast<std::size_t>(nchunks));
  } catch (const std::bad_alloc&) {
    raise_error(kNoMemory);
  }
  // The first chunk takes the digits that the full chunks below leave over.
  int in_chunk = static_cast<int>(count - (nchunks - 1) * chunk_digits);
  std::uint32_t* out = chunks.data();
  std::uint32_t chunk = 0;
  const char* q = p;
  if (bits == 0 && end - p == count) {  // decimal digits without a point
    for (; in_chunk > 0; --in_chunk) chunk = chunk * 10 + static_cast<std::uint32_t>(*q++ - '0');
    *out++ = chunk;
    for (; q < end; q += kDecimalChunk) *out++ = eight_digits(q);
  }
  for (; q < end; ++q) {
    if (bits == 0) {
      if (*q == '.') continue;
      chunk = chunk * 10 + static_cast<std::uint32_t>(*q - '0');
    } else {
      const int v = digit_of(*q, bits, lenient);
      if (v < 0) continue;
      chunk = (chunk << bits) + static_cast<std::uint32_t>(v);
    }
    if (--in_chunk == 0) {
      *out++ = chunk;
      chunk = 0;
      in_chunk = chunk_digits;
    }
  }
  work_poll(static_cast<std::uint64_t>(count));
  ChunkValue(chunks.data(), bits, chunk_digits).value(0, nchunks, res);
  return end;
}

}  // namespace qx
