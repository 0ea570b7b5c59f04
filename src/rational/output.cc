// Output buffers: the per-thread stack of diversions and the primitive
// appenders every printer writes through.
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/escape.h"
#include "rational/rational.h"

namespace qx {

namespace {

constexpr ErrorText kNoRecord{ErrorClass::kMemory, "No memory for diverting output"};
constexpr ErrorText kNoText{ErrorClass::kMemory, "Cannot allocate divert string"};
constexpr ErrorText kNoGrow{ErrorClass::kMemory, "Cannot realloc output string"};
constexpr ErrorText kEmptyStack{ErrorClass::kDomain, "No diverted state to restore"};

// The calling thread's stack. The pointer is trivially destructible, so
// reading it costs no check for a first use (every evaluation clears the
// stack); whatever a thread leaves on the stack is released when the thread
// ends by a guard that every push makes sure of.
// One released record is kept for the next push, since a print opens and
// closes a buffer every time.
struct DiversionStack {
  Diversion* top;
  Diversion* spare;
};
thread_local DiversionStack stack{nullptr, nullptr};

struct StackGuard {
  StackGuard() = default;
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;
  ~StackGuard() {
    out_cleardiversions();
    qx_free(std::exchange(stack.spare, nullptr));
  }
};
thread_local StackGuard stack_guard;

// A record whose buffer is gone: kept as the spare, or freed.
void release_record(Diversion* d) noexcept {
  DiversionStack& s = stack;
  if (s.spare == nullptr) {
    s.spare = d;
  } else {
    qx_free(d);
  }
}

// The buffers report their failures in their own words.
// Makes room for need more characters, growing by need + extra beyond the
// current capacity. On failure the buffer is unchanged.
void reserve(Diversion* d, std::size_t need, std::size_t extra) {
  if (static_cast<std::size_t>(d->length) + need <= static_cast<std::size_t>(d->capacity)) return;
  const std::size_t capacity = static_cast<std::size_t>(d->capacity) + need + extra;
  if (capacity > static_cast<std::size_t>(kMaxInt) - 1) raise_error(kNoGrow);
  d->text = static_cast<char*>(qx_realloc_or(d->text, capacity + 1, kNoGrow));
  d->capacity = static_cast<int>(capacity);
}

void append(const char* s, std::size_t n) {
  Diversion* d = out_current();
  reserve(d, n, kDiversionStep);
  std::memcpy(d->text + d->length, s, n);
  d->length += static_cast<int>(n);
}

void append_spaces(std::size_t n) {
  Diversion* d = out_current();
  reserve(d, n, kDiversionStep);
  std::memset(d->text + d->length, ' ', n);
  d->length += static_cast<int>(n);
}

}  // namespace

Diversion* out_divert() {
  (void)&stack_guard;  // odr-use: constructs the guard on this thread
  Diversion* d = std::exchange(stack.spare, nullptr);
  if (d == nullptr) d = static_cast<Diversion*>(qx_alloc_or(sizeof(Diversion), kNoRecord));
  try {
    d->text = static_cast<char*>(qx_alloc_or(kDiversionStep + 1, kNoText));
  } catch (...) {
    release_record(d);
    throw;
  }
  d->capacity = kDiversionStep;
  d->length = 0;
  d->prev = stack.top;
  stack.top = d;
  return d;
}

char* out_getdiverted() {
  Diversion* d = stack.top;
  if (d == nullptr) raise_error(kEmptyStack);
  stack.top = d->prev;
  char* text = d->text;
  text[d->length] = '\0';
  release_record(d);
  return text;
}

void out_cleardiversions() noexcept {
  while (Diversion* d = stack.top) {
    stack.top = d->prev;
    qx_free(d->text);
    release_record(d);
  }
}

Diversion* out_top() noexcept { return stack.top; }

Diversion* out_swap_stack(Diversion* top) noexcept {
  Diversion* old = stack.top;
  stack.top = top;
  return old;
}

Diversion* out_current() {
  if (stack.top == nullptr) out_divert();
  return stack.top;
}

void out_chr(int c) {
  Diversion* d = out_current();
  reserve(d, 1, kDiversionStep - 1);  // a full buffer grows by one step
  d->text[d->length++] = static_cast<char>(c & 0xFF);
}

void out_str(const char* s) { append(s, std::strlen(s)); }

void out_fill(const char* s, int width) {
  const std::size_t n = std::strlen(s);
  // The field is |width| wide; computed in 64 bits so INT_MIN is harmless.
  const long long field = width < 0 ? -static_cast<long long>(width) : width;
  const std::size_t pad = field > static_cast<long long>(n) ? static_cast<std::size_t>(field) - n : 0;
  reserve(out_current(), n + pad, kDiversionStep);  // all or nothing
  if (width > 0) {
    append_spaces(pad);
    append(s, n);
  } else {
    append(s, n);
    append_spaces(pad);
  }
}

void out_fmt(const char* format, ...) {
  // Every item formatted here is one number of a dozen characters or so; a
  // longer one is formatted again into a block of its exact size.
  char local[64];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(local, sizeof local, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof local) {
    append(local, static_cast<std::size_t>(n));
    return;
  }
  OutText big(static_cast<char*>(qx_alloc(static_cast<std::size_t>(n) + 1)));
  va_start(args, format);
  std::vsnprintf(big.get(), static_cast<std::size_t>(n) + 1, format, args);
  va_end(args);
  append(big.get(), static_cast<std::size_t>(n));
}

void OutTextFree::operator()(char* p) const noexcept { qx_free(p); }

// ---------------------------------------------------------- decimals from words

namespace {
// "00" to "99": two digits per division.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();
}  // namespace

void zword_digits(std::uint64_t v, int count, char* out) {
  int k = count;
  for (; k >= 2; k -= 2, v /= 100) std::memcpy(out + k - 2, &kDigitPairs[2 * (v % 100)], 2);
  if (k == 1) out[0] = static_cast<char>('0' + v);
}

char* zwide_digits(UWide v, char* p) {
  std::uint64_t chunks[2];  // 2^128 has 39 digits: a top part and two chunks of 19
  int n = 0;
  while (v > kWordTens[kWordTenMax] - 1) {
    chunks[n++] = static_cast<std::uint64_t>(v % kWordTens[kWordTenMax]);
    v /= kWordTens[kWordTenMax];
  }
  const auto top = static_cast<std::uint64_t>(v);
  int lead = 1;
  while (lead < kWordTenMax && top >= kWordTens[lead]) ++lead;
  zword_digits(top, lead, p);
  p += lead;
  while (n > 0) {
    zword_digits(chunks[--n], kWordTenMax, p);
    p += kWordTenMax;
  }
  return p;
}

void out_fixed(bool negative, const char* whole, int whole_len, const char* decimals, int places,
               int width, bool lead_zero) {
  char text[kRealTextSize];
  char* p = text;
  if (negative) *p++ = '-';
  if (whole_len > 0) {
    std::memcpy(p, whole, static_cast<std::size_t>(whole_len));
    p += whole_len;
  } else if (places == 0 || lead_zero) {
    *p++ = '0';
  }
  if (places > 0) {
    *p++ = '.';
    std::memcpy(p, decimals, static_cast<std::size_t>(places));
    p += places;
  }
  *p = '\0';
  out_fill(text, width > 0 ? width : 0);
}

bool out_decimal_word(BigInt z, int places, int width, bool lead_zero) {
  UWide mag;
  if (places < 0) places = 0;
  if (places > kRealTextPlaces || !zmag_u128(z, &mag)) return false;
  char digits[kWideDigits];
  const int n = static_cast<int>(zwide_digits(mag, digits) - digits);
  char decimals[kRealTextPlaces];
  int whole = n - places;
  if (whole > 0) {
    std::memcpy(decimals, digits + whole, static_cast<std::size_t>(places));
  } else {
    // Below one: zeros, then all the digits.
    std::memset(decimals, '0', static_cast<std::size_t>(places - n));
    std::memcpy(decimals + places - n, digits, static_cast<std::size_t>(n));
    whole = 0;
  }
  out_fixed(z.sign != 0, digits, whole, decimals, places, width, lead_zero);
  return true;
}

ScopedDiversion::ScopedDiversion() : mine_(out_divert()) {}

namespace {
bool on_stack(const Diversion* mine) {
  for (const Diversion* d = stack.top; d != nullptr; d = d->prev)
    if (d == mine) return true;
  return false;
}

// Frees the buffers above mine, and mine itself when with_mine.
void drop_above(const Diversion* mine, bool with_mine) {
  while (stack.top != nullptr) {
    Diversion* d = stack.top;
    const bool last = d == mine;
    if (last && !with_mine) return;
    stack.top = d->prev;
    qx_free(d->text);
    release_record(d);
    if (last) return;
  }
}
}  // namespace

// Only a buffer still on the stack is dropped: out_cleardiversions may have
// taken it already.
ScopedDiversion::~ScopedDiversion() {
  if (mine_ != nullptr && on_stack(mine_)) drop_above(mine_, true);
}

char* out_take(const Diversion* mine) {
  if (mine == nullptr || !on_stack(mine)) raise_error(kEmptyStack);
  drop_above(mine, false);  // leftovers of a failed print (none in normal use)
  return out_getdiverted();
}

OutText ScopedDiversion::take() { return OutText(out_take(std::exchange(mine_, nullptr))); }

}  // namespace qx
