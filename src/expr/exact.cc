// Exact results and the fraction form: results print exactly, and operand
// texts of the form num/den read back as the fraction (in either mode), so
// that a value passes through a Tcl variable unchanged.
#include "expr/expr.h"
#include "rational/ascii.h"

namespace qx {
namespace {

// The end of the run of decimal digits at p; null when there is none.
const char* digits_end(const char* p) {
  const char* q = p;
  while (is_digit(*q)) ++q;
  return q == p ? nullptr : q;
}

// The decimal digits [p, end) as a rational; leading zeros are passed over
// so that they do not select octal.
Rational* decimal(const char* p, const char* end) {
  while (*p == '0' && p + 1 < end) ++p;
  ZOwner z;
  const char* stop;
  strtoz(p, z.out(), &stop);
  return qmake(z);
}

// The fraction a text of the form [sign] digits / digits stands for (a new
// reference); null for a text of any other form, and for one with a zero
// denominator, which *zero then tells.
Rational* parse_fraction(const char* text, bool* zero) {
  *zero = false;
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const char* slash = digits_end(p);
  if (slash == nullptr || *slash != '/') return nullptr;
  const char* end = digits_end(slash + 1);
  if (end == nullptr || *end != '\0') return nullptr;
  QRef den(decimal(slash + 1, end));
  if (qis_zero(den)) {
    *zero = true;
    return nullptr;
  }
  QRef num(decimal(p, slash));
  QRef q(qdiv(num, den));
  return negative ? qneg(q) : q.release();
}

}  // namespace

// The text is a fraction, not a string: like the division it stands for,
// a zero denominator is an error, with the evaluator's own message.
Rational* fraction_of_text(const char* text) {
  bool zero;
  Rational* q = parse_fraction(text, &zero);
  if (zero) raise_error(kDivideByZero);
  return q;
}

bool read_fraction(const char* text, ExprValue* value) {
  bool zero;
  Rational* q = parse_fraction(text, &zero);
  if (zero) {
    // A parsed-only operand is the integer 0, whatever it holds.
    if (value->strValue.skip == 0) raise_error(kDivideByZero);
    value_set_int(value, zconst_zero);
    return true;
  }
  if (q == nullptr) return false;
  value_set_rational(value, q);
  return true;
}

OutText exact_text(const ExprValue* value) {
  ScopedDiversion out;
  if (value->type == TYPE_INT) {
    zprintval0(value->integer, 0, 0);
  } else {
    qprintfr(value->rational, 0, 0);
    // A whole real keeps its kind: 3.0 reads back as a real, so that a
    // later / divides it instead of flooring.
    if (qis_int(value->rational)) out_str(".0");
  }
  return out.take();
}

void operand_to_text(const ExprContext* ctx, ExprValue* value) {
  if (!ctx->exact) {
    expr_to_text(ctx->precision, value);
    return;
  }
  if (value->type != TYPE_INT && value->type != TYPE_RATIONAL) return;
  OutText text = exact_text(value);
  if (!value_store_text(value, text.get())) raise_error(kNoMemory);
}

}  // namespace qx
