// Exact rationals, number parsing, output buffers and printing.
//
// A Rational is a reference-counted fraction of two BigInts.
// Invariants (every operation keeps and relies on them):
//   - den >= 1 with sign 0, and |num| and den share no factor but 1;
//   - an integer has den == 1; zero is 0/1 with the sign clear.
// So two Rationals are equal exactly when num and den agree digit for digit.
//
// Reference rules:
//   - every Rational* an operation returns is a new reference owned by the
//     caller (release it with qfree, or hold it in a QRef);
//   - arguments are borrowed, never released;
//   - a result may be an argument or a shared constant with one more
//     reference, so a received Rational is never changed in place;
//   - the six shared constants are never released, whatever any thread does.
// Errors leave through raise_error (binding/escape.h).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "base/builtins.h"
#include "integer/integer.h"

struct Rational {
  qx::BigInt num;  // carries the sign of the value
  qx::BigInt den;  // always positive
  long refs;
  // Room for parts of at most 128 bits, which the word paths write here
  // instead of allocating: num in the first half, den in the second.
  // Parts that point here are never freed on their own.
  qx::Digit place[2 * qx::kU128Digits] = {};
};

namespace qx {

// ---------------------------------------------------------- shared constants
inline constexpr int kQConstCount = 6;
extern Rational qconst[kQConstCount];  // storage of the six constants below
extern Rational* const qzero;
extern Rational* const qone;
extern Rational* const qnegone;
extern Rational* const qtwo;
extern Rational* const qten;
extern Rational* const qonehalf;

// ---------------------------------------------------------- field tests
inline bool qis_zero(const Rational* q) { return zis_zero(q->num); }
inline bool qis_int(const Rational* q) { return zis_one(q->den); }
inline bool qis_neg(const Rational* q) { return q->num.sign != 0; }
inline bool qis_unit_mag(const Rational* q) { return zis_unit(q->num); }
inline bool qis_one(const Rational* q) { return zis_one(q->num) && qis_int(q); }
// |z| as a view sharing z's digits (never freed through the view).
inline BigInt zmag(BigInt z) { return BigInt{z.digits, z.len, 0}; }

// ---------------------------------------------------------- lifetime
// Records come from a per-thread free list refilled in blocks of 1000; the
// blocks are never returned. The constants' counts are never changed, so
// any number of threads may link and free them.
Rational* qalloc();                 // new record 1/1, refs 1; "Not enough memory"
// qis_const: q is one of the six shared constants.
inline bool qis_const(const Rational* q) noexcept {
  const auto p = reinterpret_cast<std::uintptr_t>(q);
  const auto first = reinterpret_cast<std::uintptr_t>(&qconst[0]);
  return p - first < sizeof qconst;
}
// qrelease: frees q, whose last reference has gone (the slow half of qfree).
void qrelease(Rational* q) noexcept;
// qfree: drops one reference; null and the constants are ignored. Inline,
//   since nearly every release is of a constant or of a shared record.
inline void qfree(Rational* q) noexcept {
  if (q == nullptr || qis_const(q)) return;
  if (--q->refs <= 0) qrelease(q);
}
// qlink: one more reference to q (a constant's count is never changed).
inline Rational* qlink(const Rational* q) noexcept {
  auto* r = const_cast<Rational*>(q);
  if (!qis_const(r)) ++r->refs;
  return r;
}
// qmake: the value num/den (den 1 when not given), taking over both parts,
//   which must already be in lowest terms with den > 0; the owners are left
//   holding zero. 0, 1 and -1 are the shared constants, anything else a new
//   record. The only constructor: no other code writes a record's fields.
//   With negative given, it is the sign of the value (num's own is
//   ignored; a zero is never negative).
Rational* qmake(ZOwner& num, ZOwner& den);
Rational* qmake(ZOwner& num);
Rational* qmake(bool negative, ZOwner& num, ZOwner& den);
Rational* qmake(bool negative, ZOwner& num);
int qblocks_made() noexcept;        // record blocks the calling thread has allocated
// qmake_words: the value (-1)^negative num/den, which must be in lowest
//   terms with den >= 1, with both parts kept in the record itself: no
//   allocation but the record's own. 0 and +-1 are the shared constants.
Rational* qmake_words(bool negative, UWide num, UWide den);
// ztoq: the integer z as a new reference (z is copied; at most 128 bits
//   are kept in the record); 0 and +-1 are the shared constants.
Rational* ztoq(BigInt z);
Rational* qcopy(const Rational* q);              // new record, same value
Rational* itoq(std::int32_t n);                  // -1, 0, 1, 2, 10: the constants
Rational* iitoq(std::int32_t a, std::int32_t b);  // a/b in lowest terms; "Division by zero"
Rational* qsquare(const Rational* q);
Rational* qneg(const Rational* q);  // never a negative zero
Rational* qabs(const Rational* q);  // q itself when not negative
Rational* qinv(const Rational* q);  // "Division by zero" for 0
Rational* qint(const Rational* q);  // integer part, toward zero
Rational* qinc(const Rational* q);  // q + 1
Rational* qdec(const Rational* q);  // q - 1

// ---------------------------------------------------------- arithmetic
// Zero and one operands return an existing record; integer operands skip
// every gcd.
Rational* qadd(const Rational* a, const Rational* b);
Rational* qsub(const Rational* a, const Rational* b);  // qsub(x, x) is qzero
Rational* qmul(const Rational* a, const Rational* b);  // cross-reduced, no gcd of products
Rational* qdiv(const Rational* a, const Rational* b);  // "Division by zero"
Rational* qquo(const Rational* a, const Rational* b);  // integer a/b, toward zero; "Division by zero"
Rational* qdivi(const Rational* a, std::int32_t n);    // a / n; "Division by zero"
Rational* qscale(const Rational* a, std::int32_t n);   // a * 2^n; "Very large scale value" if |n| > 10^6
Rational* qmin(const Rational* a, const Rational* b);  // one of its arguments, linked; a on a tie
Rational* qmax(const Rational* a, const Rational* b);  // likewise
int qcmp(const Rational* a, const Rational* b);  // 0 equal, 1 different (no order)
int qrel(const Rational* a, const Rational* b);  // -1, 0, 1 as a <, ==, > b
int qreli(const Rational* a, std::int32_t n);    // -1, 0, 1 as a <, ==, > n
// qprecision: the binary places an error bound e stands for
//   (1/1000 -> 9, 1/1024 -> 10; 0 for an integer).
int qprecision(const Rational* e);

// ---------------------------------------------------------- rounding and integer-valued
// qpowi: q^e for an integer-valued e of either sign; "Raising number to
//   fractional power", "Zero raised to negative power".
Rational* qpowi(const Rational* q, const Rational* e);
// qround: the nearest multiple of 10^-places, ties to even; q need not be
//   in lowest terms (the result is). "Negative places for qround".
Rational* qround(const Rational* q, std::int32_t places);
// qscaled_round: the integer nearest q * 10^places, ties to even, so that
//   qround(q, places) == *res / 10^places. "Negative places for qround".
void qscaled_round(const Rational* q, std::int32_t places, BigInt* res);
// qdecimal: n / t in lowest terms for t = 10^places (borrowed); n is
//   taken over.
Rational* qdecimal(ZOwner& n, BigInt t, std::int32_t places);
// qbround: the nearest multiple of 2^-places, ties away from zero.
//   "Negative places for qbround". A power-of-two denominator takes shifts
//   only.
Rational* qbround(const Rational* q, std::int32_t places);
// qbinary_fraction: n / 2^places in lowest terms (trailing zero bits of n
//   cancel, no gcd); n is taken over.
Rational* qbinary_fraction(ZOwner& n, std::int32_t places);
// qdecimal_words: (-1)^negative n / 10^k for 0 <= k <= kWordTenMax, in
//   lowest terms with the parts in the record (qmake_words).
Rational* qdecimal_words(bool negative, UWide n, int k);
Rational* qgcd(const Rational* a, const Rational* b);  // gcd(nums)/lcm(dens), never negative
Rational* qlcm(const Rational* a, const Rational* b);  // lcm(nums)/gcd(dens)
// qminv: a^-1 mod m for integers, 0 when there is none; "Non-integers for minv".
Rational* qminv(const Rational* a, const Rational* m);
// qfacrem: a without its factors f (on magnitudes; a itself, sign kept, when
//   f does not divide it); "Non-integers for factor removal".
Rational* qfacrem(const Rational* a, const Rational* f);
int qdecplaces(const Rational* q);  // places that write q exactly; -1 when none do
int qdigits(const Rational* q);     // decimal digits of the integer part (1 for 0)

// ---------------------------------------------------------- number parsing
// atoq: the number at the start of text, exactly and in lowest terms (a new
//   reference; qzero when there is none, with *end == text). A whole
//   radix number reads in its radix, signed or not (0x1f is 31, -0x1f is
//   -31, 017 is 15); leading zeros before a decimal are passed over (007.25
//   is 7.25); a text that begins with a letter other than e or E (x5) is
//   no number, nor is one followed at once by ".", a digit or a letter.
//   "Exponent too large" above 10^6. The exported Atoq wraps it for
//   foreign callers.
Rational* atoq(const char* text, const char** end);
// qparsecheck: the length of the well-formed number at the start of text,
//   sign included; 0 for none; -1 when what follows it is ".", a digit or a
//   letter.
int qparsecheck(const char* text);
// atoz: all the digits of text as one signed integer ("." is skipped, a
//   0x, 0b or 0 prefix selects the radix); digits are not checked against it.
void atoz(const char* text, BigInt* res);
// zread_digits: the digits from p on, in radix 10 (bits 0) or 2^bits (1, 3
//   or 4), as a non-negative BigInt; returns the end of the digits. Lenient
//   (atoz): a "." is passed over, and every decimal digit and, in the
//   power-of-two radices, every hexadecimal letter counts, whatever its
//   value. Otherwise only the digits of the radix count.
const char* zread_digits(const char* p, int bits, bool lenient, BigInt* res);
// The reader's chunks: 8 decimal digits (so that 2^k chunks make the shared
// 10^(2^(k+3))) or 24 bits; up to zread_leaf_chunks of them are folded into
// machine words, longer runs are split in two.
inline constexpr int zread_decimal_chunk = 8;
inline constexpr int zread_radix_chunk_bits = 24;
inline constexpr int zread_leaf_chunks = 64;

// ---------------------------------------------------------- output buffers
// Each thread has its own stack of growable text buffers ("diversions"). A
// client opens one with out_divert, lets printers append to it, takes the
// text with out_getdiverted and finally drops any leftovers (buffers left
// open by a print that raised) with out_cleardiversions. Writing with no
// open buffer opens one. The stack is released when the thread exits.
// Failures raise "No memory for diverting output", "Cannot allocate divert
// string", "Cannot realloc output string" or "No diverted state to
// restore"; a buffer that cannot grow keeps its text and length.
struct Diversion {
  Diversion* prev;  // the buffer that was current before; null at the bottom
  char* text;       // room for capacity + 1 chars; NUL written only when taken
  int capacity;     // chars that fit before the buffer must grow
  int length;       // chars written so far (<= capacity)
};
// A new buffer holds this many characters, and every growth adds at least
// as many again beyond the need of the moment.
inline constexpr int kDiversionStep = 200;

Diversion* out_divert();   // push a new empty buffer and return it
char* out_getdiverted();   // pop the top buffer; its NUL-terminated text, freed with qx_free
// out_take: mine's text as out_getdiverted gives it, after dropping the
//   buffers above it (leftovers of a print that raised); "No diverted
//   state to restore" when mine is no longer on the stack.
char* out_take(const Diversion* mine);
void out_cleardiversions() noexcept;  // pop and free every buffer of this thread
// Makes top the thread's top buffer and returns the one it replaces (the
// stack is set aside while work nested inside a poll runs).
Diversion* out_swap_stack(Diversion* top) noexcept;
Diversion* out_top() noexcept;  // the top buffer, or null when none is open
Diversion* out_current();  // the top buffer, opening one if there is none
void out_chr(int c);       // append the low 8 bits of c
void out_str(const char* s);
// s padded with spaces to |width| characters: right-justified for width > 0,
// left-justified otherwise; a longer s is never cut.
void out_fill(const char* s, int width);
// One short printf-style item (a number), appended with out_str.
void out_fmt(const char* format, ...) QX_PRINTF_FORMAT(1, 2);

// Frees text taken with out_getdiverted.
struct OutTextFree {
  void operator()(char* p) const noexcept;
};
using OutText = std::unique_ptr<char, OutTextFree>;

// A diversion owned by a scope: take() hands over its text; if the scope is
// left without take() (a print raised), the buffer and anything opened
// above it are dropped, so the enclosing buffers stay as they were.
class ScopedDiversion {
 public:
  ScopedDiversion();
  ScopedDiversion(const ScopedDiversion&) = delete;
  ScopedDiversion& operator=(const ScopedDiversion&) = delete;
  ~ScopedDiversion();
  OutText take();

 private:
  Diversion* mine_;
};

// Decimals from machine words, for the printers' word paths.
// zword_digits: the count digits of v (below 10^count, zeros in front) at
//   out. zwide_digits: the digits of v (no leading zeros, at least one) at
//   p, at most kWideDigits of them; returns their end.
inline constexpr int kWideDigits = 39;  // 2^128 - 1 has 39 digits
void zword_digits(std::uint64_t v, int count, char* out);
char* zwide_digits(UWide v, char* p);
// out_fixed: the layout of the decimal printers: "-" when negative, the
//   whole part's whole_len digits (none for 0: then "0" when places is 0 or
//   lead_zero), "." and the places decimals when places > 0, right-justified
//   in width (width <= 0: unpadded). places <= kRealTextPlaces.
void out_fixed(bool negative, const char* whole, int whole_len, const char* decimals, int places,
               int width, bool lead_zero);
// out_decimal_word: zprintval (lead_zero false) or zprintval0 of z from
//   machine words; false (nothing printed) unless |z| fits 128 bits and
//   places is at most kRealTextPlaces.
bool out_decimal_word(BigInt z, int places, int width, bool lead_zero);

// ---------------------------------------------------------- powers of ten
// tenpower(i) == 10^(2^i) for 0 <= i < kTenPowers, computed on first need by
// squaring and shared by every thread for the life of the process: the
// returned record is complete, never freed and never changed. i outside the
// table raises "Not enough memory" (10^(2^32) has more than 2^32 digits).
inline constexpr int kTenPowers = 32;
const BigInt& tenpower(int i);
// fivepower(i) == 5^(2^i), the odd part of tenpower(i), made (squared from
//   5^(2^(i-1))) and kept the same way: a product or a division by 10^(2^i)
//   is one by this power and a shift.
const BigInt& fivepower(int i);
// fivepower_reciprocal(i): B^s / fivepower(i) from below, short of it by at
//   most a few units, with B = kDigitBase and s = fivepower_reciprocal_scale(i)
//   = fivepower(i).len + tenpower(i).len + fivepower_reciprocal_guard digits:
//   enough for quotients of up to tenpower(i).len digits by the power with
//   two products (Barrett). Made on first need from that of i - 1 and kept
//   like the powers; "Not enough memory" where B^s would reach 2^31 bits.
inline constexpr int fivepower_reciprocal_guard = 3;
std::int64_t fivepower_reciprocal_scale(int i);
const BigInt& fivepower_reciprocal(int i);
bool fivepower_reciprocal_cached(int i);  // made already
// zmul_fivepower: res = a b for non-negative a and b of the lengths that
//   the printers and the digit reader meet with the powers of five.
void zmul_fivepower(const BigInt& a, const BigInt& b, ZOwner& res);
// zhigh_digits: a view of non-negative z without its low drop digits (z
//   itself for drop <= 0, the shared zero when nothing is left): it shares
//   z's digits and is never freed.
BigInt zhigh_digits(const BigInt& z, std::int64_t drop);

// ---------------------------------------------------------- integer printing
// Decimal: z / 10^places with exactly places digits after the point,
// right-justified in width (places < 0 and width < 0 count as 0). A value
// below one starts with "." (zprintval) or "0." (zprintval0). A zero with
// the sign set prints as "-0", "-.00" or "-0.00": the rational printers use
// this for negative values that truncate to zero. Up to 2^31 - 1 digits.
void zprintval(BigInt z, int places, int width);
// Parts of at most this many decimal digits (a power of two) are converted
// by divisions of 64-bit words on a local copy; longer ones are split in two.
inline constexpr int zprint_small_digits = 512;
// Parts are divided by a power of five of at least this many digits with
// its kept reciprocal, once the print splits by it again or the process
// has split by it before.
inline constexpr int zprint_reciprocal_digits = 1000;
// Values of at least 10^(2^(zprint_scaled_levels - 1)) print, from the
// second print of their length on, through one reciprocal product and a
// tree of products by powers of five.
inline constexpr int zprint_scaled_levels = 20;
// zprint_scaled_digits: the 2^top decimal digits of 0 <= mag < 10^(2^top),
//   leading zeros included, into text, through that tree (any top above
//   log2(zprint_small_digits) whose kept reciprocal fits).
void zprint_scaled_digits(BigInt mag, int top, char* text);
void zprintval0(BigInt z, int places, int width);
// Hexadecimal "0x..", binary "0b.." and octal "0..", sign first; 0-9 (0-1,
// 0-7) print as the bare digit. The whole text is placed with out_fill when
// width != 0 (negative width: left-justified).
void zprintx(BigInt z, int width);
void zprintb(BigInt z, int width);
void zprinto(BigInt z, int width);

// ---------------------------------------------------------- rational printing
// All borrow q and print into out_current().
// qprintff / qprintff0: q truncated toward zero to places decimals, through
//   zprintval / zprintval0 (a negative q that truncates to 0 keeps its "-").
//   10^places is cached per thread for the next call with the same places.
void qprintff(const Rational* q, int width, int places);
// The fixed-point printers' cached power of ten (power null: none), which
// is exchanged with *other while work nested inside a poll runs.
struct FixedPointPower {
  int places = 0;
  BigInt power = {nullptr, 0, 0};
};
void qprint_swap_power(FixedPointPower* other) noexcept;
void qprintff0(const Rational* q, int width, int places);
// qprintfe: mantissa in [1, 10) rounded to places (ties to even), then
//   "e<exponent>" unless the exponent is 0; zero prints "0.0"; width unused;
//   places < 0 counts as 0.
void qprintfe(const Rational* q, int width, int places);
// qreal_text: the text of a real result, straight from machine words: q
//   rounded to places decimals (ties to even) and written with as many
//   decimals as the rounded value needs, at least one, a "-" only before a
//   nonzero value; the text qround, qdecplaces and qprintff0 give together.
//   False (buf untouched) unless |num| fits 128 bits, den fits 64 bits or
//   is a power of two below 2^125, and places is at most kRealTextPlaces.
inline constexpr int kRealTextPlaces = 256;  // bounds buf, on the caller's stack
inline constexpr int kRealTextSize = 1 + kWideDigits + 1 + kRealTextPlaces + 1;  // - whole . places NUL
bool qreal_text(const Rational* q, int places, char (&buf)[kRealTextSize]);
// qprintfr: num, then "/den" when den != 1 or always; width for each.
void qprintfr(const Rational* q, int width, int always);
// qprintfd: the integer part, truncated toward zero.
void qprintfd(const Rational* q, int width);
// qprintfx / qprintfb / qprintfo: num (width applied) and "/den" (no width)
//   in hexadecimal, binary, octal.
void qprintfx(const Rational* q, int width);
void qprintfb(const Rational* q, int width);
void qprintfo(const Rational* q, int width);

// ---------------------------------------------------------- ownership
// Owns one reference and drops it on scope exit.
class QRef {
 public:
  QRef() noexcept : q_(nullptr) {}
  explicit QRef(Rational* q) noexcept : q_(q) {}
  QRef(const QRef&) = delete;
  QRef& operator=(const QRef&) = delete;
  QRef(QRef&& o) noexcept : q_(o.release()) {}
  QRef& operator=(QRef&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  ~QRef() { qfree(q_); }
  Rational* get() const noexcept { return q_; }
  operator Rational*() const noexcept { return q_; }  // NOLINT: a borrowed view
  Rational* operator->() const noexcept { return q_; }
  Rational* release() noexcept {
    Rational* q = q_;
    q_ = nullptr;
    return q;
  }
  void reset(Rational* q = nullptr) noexcept {
    Rational* old = q_;
    q_ = q;
    qfree(old);
  }

 private:
  Rational* q_;
};

#ifndef NDEBUG
void qcheck(const Rational* q);  // asserts the normal form
#else
inline void qcheck(const Rational*) {}
#endif

}  // namespace qx
