// Exact mode: results as exact fractions, and operand texts of that form
// read back as the fraction, so that a value passes through a Tcl variable
// unchanged.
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

}  // namespace

bool read_fraction(ExprValue* value) {
  const char* text = value->strValue.buffer;
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const char* slash = digits_end(p);
  if (slash == nullptr || *slash != '/') return false;
  const char* end = digits_end(slash + 1);
  if (end == nullptr || *end != '\0') return false;
  QRef num(decimal(p, slash));
  QRef den(decimal(slash + 1, end));
  if (qis_zero(den)) return false;
  QRef q(qdiv(num, den));
  value_set_rational(value, negative ? qneg(q) : q.release());
  return true;
}

OutText exact_text(const ExprValue* value) {
  ScopedDiversion out;
  if (value->type == TYPE_INT) {
    zprintval0(value->integer, 0, 0);
  } else {
    qprintfr(value->rational, 0, 0);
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
