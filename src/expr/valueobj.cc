// Results as Tcl objects: a number that leaves an evaluation keeps its exact
// value in the object, as Tcl's own integers do, and its text is made only
// when Tcl asks for it. An operand read from such an object is taken from
// the value, with no printing and no parsing.
//
// The internal representation is a cache of what the text means, never a
// second meaning: the value held is the one reading the text gives. So a
// real result holds the value rounded to the places it was printed with
// (not the unrounded one). Anything else reads the text, as it always did.
//
// The type has no set-from-any procedure: it is never forced on a string.
// Objects belong to one thread, as Tcl requires, so the Rational held (a
// reference counted record of that thread; the shared constants are never
// counted) is linked and released only by the thread that made the object.
#include <cstdint>
#include <cstring>

#include "base/fault.h"
#include "base/tclcompat.h"
#include "expr/expr.h"

namespace qx {
namespace {

// What the object's text is, and so how it reads.
enum Form : std::uintptr_t {
  kIntForm = 0,       // an integer in decimal: reads as that integer
  kRealForm = 1,      // a real at `places` decimals: reads as the rounded value held
  kExactForm = 2,     // an exact real, num/den or num.0: reads as that real
};
constexpr int kFormBits = 2;
constexpr std::uintptr_t kFormMask = (std::uintptr_t{1} << kFormBits) - 1;

Rational* held(const Tcl_Obj* obj) {
  return static_cast<Rational*>(obj->internalRep.twoPtrValue.ptr1);
}
Form form_of(const Tcl_Obj* obj) {
  return static_cast<Form>(reinterpret_cast<std::uintptr_t>(obj->internalRep.twoPtrValue.ptr2) &
                           kFormMask);
}
int places_of(const Tcl_Obj* obj) {
  return static_cast<int>(reinterpret_cast<std::uintptr_t>(obj->internalRep.twoPtrValue.ptr2) >>
                          kFormBits);
}

void free_value(Tcl_Obj* obj) noexcept { qfree(held(obj)); }

void dup_value(Tcl_Obj* src, Tcl_Obj* dup) noexcept {
  qlink(held(src));
  dup->internalRep.twoPtrValue = src->internalRep.twoPtrValue;
  dup->typePtr = src->typePtr;
}

// The text of q in form, made by the printers that made it when results
// were text.
OutText text_of(Rational* q, Form form, int places) {
  if (form == kIntForm) {
    ScopedDiversion out;
    zprintval0(q->num, 0, 0);
    return out.take();
  }
  ValueScope v;
  value_set_rational(v.get(), qlink(q));
  return form == kRealForm ? value_text(places, v.get()) : exact_text(v.get());
}

// A copy of text in Tcl's memory, for an object's string; null when there
// is no room.
char* tcl_copy(const char* text, std::size_t n) noexcept {
  if (n >= static_cast<std::size_t>(kMaxInt)) return nullptr;
  auto* bytes = static_cast<char*>(Tcl_AttemptAlloc(static_cast<unsigned>(n + 1)));
  if (bytes != nullptr) std::memcpy(bytes, text, n + 1);
  return bytes;
}

void set_bytes(Tcl_Obj* obj, char* bytes, std::size_t n) noexcept {
  obj->bytes = bytes;
  obj->length = static_cast<decltype(obj->length)>(n);
}

// Tcl gives this procedure no way to fail, and itself panics when it runs
// out of memory for a string; so do we. No stop is taken here (a time limit
// or a cancellation is noticed by the evaluation that asked, if any): the
// escape context installed has no interpreter.
void update_string(Tcl_Obj* obj) noexcept {
  EscapeScope quiet(nullptr);
  NoFaultScope noFaults;
  try {
    Rational* q = held(obj);
    char small[kRealTextSize];
    char word[kWordTextSize];
    OutText long_text;
    const char* text;
    if (form_of(obj) == kRealForm && qreal_text(q, places_of(obj), small)) {
      text = small;
    } else if (form_of(obj) == kIntForm && word_text(q->num, word)) {
      text = word;
    } else {
      long_text = text_of(q, form_of(obj), places_of(obj));
      text = long_text.get();
    }
    const std::size_t n = std::strlen(text);
    char* bytes = tcl_copy(text, n);
    if (bytes == nullptr) Tcl_Panic("%s", kNoMemory.text);
    set_bytes(obj, bytes, n);
  } catch (...) {
    Tcl_Panic("%s", kNoMemory.text);
  }
}


// A text longer than this (in bits of the digits it is printed from) is
// made at once, within the evaluation, where a time limit, a cancellation
// or a failed allocation stops it as any other long work; a shorter one is
// left for Tcl to ask for. Measured: printing an integer of 10^5 bits takes
// 0.7 ms, of 3 * 10^5 bits 4 ms; between two polls for a stop
// (kWorkPollInterval) lie 3 to 6 ms of work, so a text below the bound
// would seldom have been stopped while it was printed anyway.
constexpr std::int64_t kLazyTextBits = std::int64_t{1} << 17;

// Bits of the digits the text is printed from: the integer, both parts of
// a fraction, or for a real its whole part and its places (3.33 bits each).
std::int64_t text_bits(const Rational* q, Form form, int places) {
  const std::int64_t num = q->num.len, den = q->den.len;
  switch (form) {
    case kIntForm: return num * kDigitBits;
    case kRealForm: return (num > den ? num - den + 1 : 1) * kDigitBits + std::int64_t{places} * 10 / 3;
    default: return (num + den) * kDigitBits;
  }
}

// Takes over q.
Tcl_Obj* new_value_obj(QRef& q, Form form, int places) {
  char* bytes = nullptr;
  std::size_t n = 0;
  if (text_bits(q, form, places) > kLazyTextBits) {
    OutText text = text_of(q, form, places);
    n = std::strlen(text.get());
    bytes = tcl_copy(text.get(), n);
    if (bytes == nullptr) raise_error(kNoMemory);
  }
  Tcl_Obj* obj = Tcl_NewObj();
  Tcl_InvalidateStringRep(obj);
  if (bytes != nullptr) set_bytes(obj, bytes, n);
  obj->internalRep.twoPtrValue.ptr1 = q.release();
  obj->internalRep.twoPtrValue.ptr2 = reinterpret_cast<void*>(
      (static_cast<std::uintptr_t>(places) << kFormBits) | form);
  obj->typePtr = &kValueObjType;
  return obj;
}

}  // namespace

const Tcl_ObjType kValueObjType = {
    "quorixValue", free_value, dup_value, update_string, nullptr QX_OBJTYPE_V0,
};

Tcl_Obj* value_obj(ExprValue* value, const ExprContext* ctx) {
  if (value->type == TYPE_INT) {
    ZOwner z(value->integer);
    value->integer = zconst_zero;
    QRef q(qmake(z));
    return new_value_obj(q, kIntForm, 0);
  }
  if (ctx->exact) {
    QRef q(qlink(value->rational));
    return new_value_obj(q, kExactForm, 0);
  }
  QRef q(qround(value->rational, ctx->precision));
  return new_value_obj(q, kRealForm, ctx->precision);
}

void read_value_obj(Tcl_Obj* obj, ExprValue* value) {
  Rational* q = held(obj);
  if (form_of(obj) == kIntForm) {
    ZOwner z;
    zcopy(q->num, z.out());
    value_set_int(value, z.release());
  } else {
    value_set_rational(value, qlink(q));
  }
}

Tcl_Obj* exact_value_obj(const ExprValue* value) {
  if (value->type != TYPE_RATIONAL) return nullptr;
  const int places = qdecplaces(value->rational);
  QRef q(qlink(value->rational));
  // A whole real keeps its one place (6.0), so that it reads as a real.
  if (places >= 0) return new_value_obj(q, kRealForm, places == 0 ? 1 : places);
  return new_value_obj(q, kExactForm, 0);
}

}  // namespace qx
