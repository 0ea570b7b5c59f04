// BigInt storage: allocation, constants, conversions, bit queries and the
// in-place primitives the arithmetic builds on.
#include <atomic>
#include <bit>
#include <cassert>
#include <cstring>
#include <mutex>

// AddressSanitizer, as GCC and as clang announce it.
#if defined(__SANITIZE_ADDRESS__)
#define QX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef QX_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

#include "base/escape.h"
#include "integer/integer.h"

namespace qx {

Digit digits_zero[1] = {0};
Digit digits_one[1] = {1};
Digit digits_two[1] = {2};
Digit digits_ten[1] = {10};
const BigInt zconst_zero = {digits_zero, 1, 0};
const BigInt zconst_one = {digits_one, 1, 0};
const BigInt zconst_ten = {digits_ten, 1, 0};

namespace {
// 129 entries, entry i holding 2^(i mod kDigitBits); bit_of points at entry 64.
constexpr int kBitTableSize = 129;
constexpr int kBitTableMiddle = 64;
Digit* bit_table = nullptr;
std::once_flag bit_table_once;

// The largest digit count a BigInt may have. Bit counts (zhighbit, shift
// counts, binary places) are signed 32-bit ints, so a value must stay below
// 2^31 bits; every caller may ask for a few digits more than a result's
// length, which the margin of 1024 bits leaves room for at any digit width.
constexpr std::int64_t kMaxBits = (std::int64_t{1} << 31) - 1024;
constexpr std::int64_t kMaxDigits = kMaxBits / kDigitBits;
}  // namespace

const Digit* bit_of = nullptr;

// ------------------------------------------------------------ digit cells
// Nearly every value an evaluation makes is a few digits long, and asking
// the allocator for each costs more than the arithmetic. So short arrays
// are cells of a thread's own list, cut from slabs that are never returned
// (as the records of rationals are): taking one is a pop, freeing one a
// push. Every array carries one digit in front of it that says which kind
// it is, so that zfree_digits needs nothing but the pointer.
namespace {

constexpr Digit kBlockTag = 0;  // from the allocator
constexpr Digit kCellTag = 1;   // a cell
constexpr int kCellDigits = kCellArrayDigits + 1;  // the tag and the array
constexpr std::size_t kCellBytes = kCellDigits * sizeof(Digit);
constexpr int kCellsPerSlab = 2048;  // 64 KiB

// A free cell holds the link to the next free one, and the first cell of
// an orphaned chain also the link to the next chain.
union Cell {
  struct {
    Cell* next;
    Cell* chain;
  } link;
  Digit digits[kCellDigits];
};
static_assert(sizeof(Cell) == kCellBytes);

struct Slab {
  Slab* next;  // the registry of every slab ever made
  Cell cells[kCellsPerSlab];
};
std::atomic<Slab*> all_slabs{nullptr};
std::atomic<int> slabs_made{0};

// Cells left by threads that have ended, as chains of at most one slab's
// worth (the same hand-over as for the records of rationals).
std::mutex orphan_lock;
Cell* orphan_chains = nullptr;

// The thread's free cells. Trivially destructible: a release made by a
// thread-exit destructor after the guard below has run finds the list
// closed and hands its cell to the orphans instead.
struct CellList {
  Cell* head;
  bool closed;
};
thread_local CellList cell_list{nullptr, false};

void give_orphans(Cell* head) noexcept {
  std::lock_guard<std::mutex> hold(orphan_lock);
  head->link.chain = orphan_chains;
  orphan_chains = head;
}

struct CellGuard {
  CellGuard() = default;
  CellGuard(const CellGuard&) = delete;
  CellGuard& operator=(const CellGuard&) = delete;
  ~CellGuard() {
    CellList& list = cell_list;
    Cell* head = list.head;
    list.head = nullptr;
    list.closed = true;
    while (head != nullptr) {
      Cell* tail = head;
      for (int n = 1; n < kCellsPerSlab && tail->link.next != nullptr; ++n) tail = tail->link.next;
      Cell* rest = tail->link.next;
      tail->link.next = nullptr;
      give_orphans(head);
      head = rest;
    }
  }
};
thread_local CellGuard cell_guard;

// The sanitizer build sees a cell as addressable only as far as its array
// reaches while it is handed out, and not at all (beyond its links) while
// it is free.
#ifdef QX_ADDRESS_SANITIZER
void cell_in_use(Cell* c, std::int64_t digits) noexcept {
  __asan_poison_memory_region(c, kCellBytes);
  __asan_unpoison_memory_region(c, static_cast<std::size_t>(digits) * sizeof(Digit));
}
void cell_free(Cell* c) noexcept {
  __asan_unpoison_memory_region(c, sizeof c->link);
  __asan_poison_memory_region(reinterpret_cast<char*>(c) + sizeof c->link, kCellBytes - sizeof c->link);
}
#else
void cell_in_use(Cell*, std::int64_t) noexcept {}
void cell_free(Cell*) noexcept {}
#endif

// Fills the empty list: an orphaned chain if there is one, else a new slab.
void refill(CellList& list) {
  (void)&cell_guard;  // odr-use: constructs the guard on this thread
  {
    std::lock_guard<std::mutex> hold(orphan_lock);
    if (orphan_chains != nullptr) {
      list.head = orphan_chains;
      orphan_chains = orphan_chains->link.chain;
      return;
    }
  }
  auto* slab = static_cast<Slab*>(qx_alloc(sizeof(Slab)));
  for (int i = 0; i < kCellsPerSlab; ++i) {
    slab->cells[i].link.next = i + 1 < kCellsPerSlab ? &slab->cells[i + 1] : nullptr;
    cell_free(&slab->cells[i]);
  }
  slab->next = all_slabs.load(std::memory_order_relaxed);
  while (!all_slabs.compare_exchange_weak(slab->next, slab, std::memory_order_release,
                                          std::memory_order_relaxed)) {
  }
  slabs_made.fetch_add(1, std::memory_order_relaxed);
  list.head = &slab->cells[0];
}

}  // namespace

int zcell_slabs() noexcept { return slabs_made.load(std::memory_order_relaxed); }

Digit* zalloc(std::int64_t n) {
  if (n < 0 || n > kMaxDigits) raise_error(kNoMemory);
  // n + 1 digits after the tag.
  if (n + 1 <= kCellArrayDigits) {
    CellList& list = cell_list;
    if (list.head == nullptr) refill(list);
    Cell* c = list.head;
    list.head = c->link.next;
    cell_in_use(c, n + 2);
    c->digits[0] = kCellTag;
    return c->digits + 1;
  }
  auto* block = static_cast<Digit*>(qx_alloc(static_cast<std::size_t>(n + 2) * sizeof(Digit)));
  block[0] = kBlockTag;
  return block + 1;
}

void zfree_digits(Digit* digits) noexcept {
  Digit* tagged = digits - 1;
  if (*tagged == kBlockTag) {
    qx_free(tagged);
    return;
  }
  auto* c = reinterpret_cast<Cell*>(tagged);
  CellList& list = cell_list;
  cell_free(c);
  if (list.closed) {
    c->link.next = nullptr;
    give_orphans(c);
    return;
  }
  c->link.next = list.head;
  list.head = c;
}

DigitsOwner::~DigitsOwner() {
  if (d_ != nullptr) zfree_digits(d_);
}

void zcopy(BigInt z, BigInt* res) {
  BigInt r{nullptr, z.len, z.sign};
  if (z.len == 1 && z.digits[0] <= 1) {
    r.digits = z.digits[0] ? digits_one : digits_zero;
  } else {
    r.digits = zalloc(z.len);
    std::memcpy(r.digits, z.digits, static_cast<std::size_t>(z.len) * sizeof(Digit));
  }
  *res = r;
}

void itoz(std::int32_t i, BigInt* res) {
  BigInt r{digits_zero, 1, 0};
  if (i != 0) {
    std::uint32_t mag = static_cast<std::uint32_t>(i);
    if (i < 0) {
      r.sign = 1;
      mag = 0u - mag;  // -2147483648 keeps its magnitude 2147483648
    }
    if (mag == 1) {
      r.digits = digits_one;
    } else {
      Digit d[kInt32Digits];
      const BigInt v = zview_u32(mag, d);
      r.len = v.len;
      r.digits = zalloc(r.len);
      for (std::int32_t k = 0; k < v.len; ++k) r.digits[k] = d[k];
    }
  }
  *res = r;
}

void wtoz(std::uint64_t v, BigInt* res) {
  if (v <= 1) {
    *res = BigInt{v != 0 ? digits_one : digits_zero, 1, 0};
    return;
  }
  Digit d[kU128Digits];
  const std::int32_t len = zput_u128(v, d);
  BigInt r{zalloc(len), len, 0};
  for (std::int32_t k = 0; k < len; ++k) r.digits[k] = d[k];
  *res = r;
}

bool zfits_int31(BigInt z) {
  if (z.len > kInt32Digits) return false;
  std::uint64_t mag = 0;
  for (std::int32_t i = z.len - 1; i >= 0; --i) mag = (mag << kDigitBits) | z.digits[i];
  return mag <= static_cast<std::uint64_t>(kMaxInt);
}

BigInt zview_u32(std::uint32_t mag, Digit (&d)[kInt32Digits]) {
  std::uint64_t m = mag;
  std::int32_t len = 0;
  do {
    d[len++] = static_cast<Digit>(m & kDigitMask);
    m >>= kDigitBits;
  } while (m != 0);
  return BigInt{d, len, 0};
}

std::int32_t ztoi(BigInt z) {
  if (!zfits_int31(z)) return z.sign ? -kMaxInt : kMaxInt;
  std::uint64_t mag = 0;
  for (std::int32_t i = z.len - 1; i >= 0; --i) mag = (mag << kDigitBits) | z.digits[i];
  const auto m = static_cast<std::int32_t>(mag);
  return z.sign ? -m : m;
}

int ztest(BigInt z) {
  for (std::int32_t i = 0; i < z.len; ++i)
    if (z.digits[i] != 0) return z.sign ? -1 : 1;
  return 0;
}

int zlowbit(BigInt z) {
  std::int32_t i = 0;
  while (i < z.len && z.digits[i] == 0) ++i;
  if (i == z.len) return 0;
  return kDigitBits * i + std::countr_zero(z.digits[i]);
}

int zhighbit(BigInt z) {
  const Digit d = z.digits[z.len - 1];
  if (d == 0) return kDigitBits * z.len;
  return kDigitBits * (z.len - 1) + static_cast<int>(std::bit_width(d)) - 1;
}

void zbitvalue(std::int32_t n, BigInt* res) {
  if (n < 0) n = 0;
  BigInt r{nullptr, n / kDigitBits + 1, 0};
  r.digits = zalloc(r.len);
  std::memset(r.digits, 0, static_cast<std::size_t>(r.len) * sizeof(Digit));
  r.digits[r.len - 1] = static_cast<Digit>(1u << (n % kDigitBits));
  *res = r;
}

namespace {
// True when digits[0 .. count-1] all equal want; four at a time while more
// than four remain.
bool all_digits_are(const Digit* d, std::int32_t count, Digit want) {
  std::int32_t i = 0;
  for (; count - i > 4; i += 4)
    if (d[i] != want || d[i + 1] != want || d[i + 2] != want || d[i + 3] != want) return false;
  for (; i < count; ++i)
    if (d[i] != want) return false;
  return true;
}

bool is_power_of_two_or_zero(DoubleDigit u) { return (u & (0u - u)) == u; }
}  // namespace

int zisonebit(BigInt z) {
  if (zis_zero(z) || z.sign) return 0;
  if (!all_digits_are(z.digits, z.len - 1, 0)) return 0;
  return is_power_of_two_or_zero(z.digits[z.len - 1]) ? 1 : 0;
}

int zisallbits(BigInt z) {
  if (zis_zero(z) || z.sign) return 0;
  if (!all_digits_are(z.digits, z.len - 1, Digit(kDigitMask))) return 0;
  return is_power_of_two_or_zero((DoubleDigit(z.digits[z.len - 1]) + 1) & kDigitMask) ? 1 : 0;
}

void ztrim(BigInt* z) {
  while (z->len > 1 && z->digits[z->len - 1] == 0) --z->len;
}

void zshiftr(BigInt* z, std::int64_t n) {
  Digit* d = z->digits;
  const std::int64_t len = z->len;
  if (n >= kDigitBits) {
    const std::int64_t w = n / kDigitBits;
    std::int64_t i = 0;
    for (; i + w < len; ++i) d[i] = d[i + w];
    for (; i < len; ++i) d[i] = 0;
    n %= kDigitBits;
  }
  if (n != 0) {
    DoubleDigit fell = 0;  // bits that fell out of the digit above
    for (std::int64_t i = len - 1; i >= 0; --i) {
      const DoubleDigit x = d[i];
      d[i] = static_cast<Digit>((x >> n) | fell);
      fell = (x << (kDigitBits - n)) & kDigitMask;
    }
  }
}

void zshiftl(BigInt* z, std::int64_t n) {
  Digit* d = z->digits;
  const std::int64_t len = z->len;
  if (n >= kDigitBits) {
    const std::int64_t w = n / kDigitBits;
    std::int64_t top = len - 1;
    while (top > 0 && d[top] == 0) --top;
    for (std::int64_t i = top; i >= 0; --i)
      if (i + w < len) d[i + w] = d[i];
    for (std::int64_t i = 0; i < w && i < len; ++i) d[i] = 0;
    n %= kDigitBits;
  }
  if (n > 0) {
    DoubleDigit carry = 0;
    for (std::int64_t i = 0; i < len; ++i) {
      const DoubleDigit x = (DoubleDigit(d[i]) << n) | carry;
      d[i] = static_cast<Digit>(x & kDigitMask);
      carry = x >> kDigitBits;
    }
  }
}

std::int32_t iigcd(std::int32_t a, std::int32_t b) {
  std::uint32_t x = static_cast<std::uint32_t>(a);
  std::uint32_t y = static_cast<std::uint32_t>(b);
  if (a < 0) x = 0u - x;
  if (b < 0) y = 0u - y;
  while (x != 0) {
    const std::uint32_t t = y % x;
    y = x;
    x = t;
  }
  return static_cast<std::int32_t>(y);
}

void zbitinit() {
  std::call_once(bit_table_once, [] {
    bit_table = zalloc(kBitTableSize);
    for (int i = 0; i < kBitTableSize; ++i) bit_table[i] = static_cast<Digit>(1u << (i % kDigitBits));
    bit_of = bit_table + kBitTableMiddle;
  });
}

#ifndef NDEBUG
void zcheck(const BigInt& z) {
  assert(z.len >= 1);
  assert(z.len == 1 || z.digits[z.len - 1] != 0);
  assert(!(zis_zero(z) && z.sign));
  (void)z;
}
#endif

}  // namespace qx
