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
#include <utility>

#include "integer/integer.h"

struct Rational {
  qx::BigInt num;  // carries the sign of the value
  qx::BigInt den;  // always positive
  long refs;
};

namespace qx {

// ---------------------------------------------------------- shared constants
extern Rational qconst[6];  // storage of the six constants below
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
inline bool qis_negone(const Rational* q) { return zis_unit(q->num) && q->num.sign && qis_int(q); }

// ---------------------------------------------------------- lifetime
Rational* qalloc();                 // new record 1/1, refs 1
void qfree(Rational* q) noexcept;   // drop one reference; null ignored
Rational* qlink(const Rational* q) noexcept;  // one more reference to q (constants: unchanged)
Rational* qcopy(const Rational* q);
Rational* itoq(std::int32_t n);
Rational* iitoq(std::int32_t a, std::int32_t b);  // a/b in lowest terms
Rational* qsquare(const Rational* q);
Rational* qneg(const Rational* q);
Rational* qabs(const Rational* q);
Rational* qinv(const Rational* q);  // "Division by zero" for 0
Rational* qint(const Rational* q);  // integer part, toward zero
Rational* qinc(const Rational* q);
Rational* qdec(const Rational* q);

// ---------------------------------------------------------- arithmetic
Rational* qadd(const Rational* a, const Rational* b);
Rational* qsub(const Rational* a, const Rational* b);
Rational* qmul(const Rational* a, const Rational* b);
Rational* qdiv(const Rational* a, const Rational* b);  // "Division by zero"
Rational* qquo(const Rational* a, const Rational* b);  // integer a/b, toward zero
Rational* qdivi(const Rational* a, std::int32_t n);     // "Division by zero"
Rational* qscale(const Rational* a, std::int32_t n);   // a * 2^n
Rational* qmin(const Rational* a, const Rational* b);  // one of its arguments, linked
Rational* qmax(const Rational* a, const Rational* b);
int qcmp(const Rational* a, const Rational* b);  // 0 equal, 1 different
int qrel(const Rational* a, const Rational* b);  // -1, 0, 1
int qreli(const Rational* a, std::int32_t n);
int qprecision(const Rational* e);  // binary places an error bound stands for

// ---------------------------------------------------------- rounding and integer-valued
Rational* qpowi(const Rational* q, const Rational* e);
Rational* qround(const Rational* q, std::int32_t places);   // ties to even
Rational* qbround(const Rational* q, std::int32_t places);  // ties away from zero
Rational* qgcd(const Rational* a, const Rational* b);
Rational* qlcm(const Rational* a, const Rational* b);
Rational* qminv(const Rational* a, const Rational* m);
Rational* qfacrem(const Rational* a, const Rational* f);
int qdecplaces(const Rational* q);
int qdigits(const Rational* q);

// ---------------------------------------------------------- number parsing
// atoq: the number at the start of text (a new reference; qzero when there is
//   none, with *end == text). The exported Atoq wraps it for foreign callers.
Rational* atoq(const char* text, const char** end);
int qparsecheck(const char* text);
void atoz(const char* text, BigInt* res);

// ---------------------------------------------------------- output buffers
// A stack of growable text buffers per thread; see the printers below.
struct Diversion;
void out_divert();
char* out_getdiverted();  // caller frees with Tcl_Free (qx_free)
void out_cleardiversions() noexcept;
Diversion* out_current();
void out_chr(int c);
void out_str(const char* s);
void out_fill(const char* s, int width);
void out_fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// 10^(2^i), shared by all threads, extended on demand; the returned record is
// never freed or changed.
const BigInt& tenpower(int i);

// ---------------------------------------------------------- integer printing
void zprintval(BigInt z, int places, int width);
void zprintval0(BigInt z, int places, int width);
void zprintx(BigInt z, int width);
void zprintb(BigInt z, int width);
void zprinto(BigInt z, int width);

// ---------------------------------------------------------- rational printing
void qprintff(const Rational* q, int width, int places);
void qprintff0(const Rational* q, int width, int places);
void qprintfe(const Rational* q, int width, int places);
void qprintfr(const Rational* q, int width, int always);
void qprintfd(const Rational* q, int width);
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
