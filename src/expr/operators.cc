// The operators taken over from Tcl's expr: ** and the word operators eq,
// ne, in and ni.
#include <cstring>

#include "expr/expr.h"
#include "numtheory/numtheory.h"
#include "rational/ascii.h"
#include "transcendental/transcendental.h"

namespace qx {
namespace {

constexpr ErrorText kZeroToNegativePower{ErrorClass::kDomain,
                                         "exponentiation of zero by negative power"};

// Integer ** integer: the exact power, or for a negative exponent the
// integer part of 1 / base^-e.
void integer_power(ExprValue* value, BigInt base, BigInt e) {
  if (zis_zero(e)) {
    value_set_int(value, zconst_one);
    return;
  }
  if (zis_neg(e)) {
    if (zis_zero(base)) raise_error(kZeroToNegativePower);
    if (!zis_unit(base)) {
      value_set_int(value, zconst_zero);
      return;
    }
  }
  ZOwner r;
  zpowi(base, e, r.out());  // takes |e|; +-1 to any power
  value_set_int(value, r.release());
}

// Tcl's list reading of text, freed on every exit.
class ListWords {
 public:
  int split(Tcl_Interp* interp, const char* text) {
    return Tcl_SplitList(interp, text, &count_, &words_);
  }
  ~ListWords() {
    if (words_ != nullptr) Tcl_Free(reinterpret_cast<char*>(words_));
  }
  Tcl_Size count() const { return count_; }
  const char* operator[](Tcl_Size i) const { return words_[i]; }

 private:
  Tcl_Size count_ = 0;
  const char** words_ = nullptr;
};

}  // namespace

void apply_power(ExprValue* value, ExprValue* two, const ExprContext* ctx) {
  if (value->type == TYPE_INT && two->type == TYPE_INT) {
    integer_power(value, value->integer, two->integer);
    return;
  }
  if (value->type == TYPE_INT) value_to_rational(value);
  if (two->type == TYPE_INT) value_to_rational(two);
  const Rational* x = value->rational;
  const Rational* y = two->rational;
  if (qis_zero(x)) {
    if (qis_neg(y)) raise_error(kZeroToNegativePower);
    value_set_rational(value, qlink(qis_zero(y) ? qone : qzero));
    return;
  }
  // qpower is exact for an integer exponent: arithmetic, which no rounding
  // mode changes. Any other exponent is pow, rounded as the function is.
  value_set_rational(value, qis_int(y) ? qpower(x, y, ctx->epsilon) : real_power(ctx, x, y));
}

int apply_text_op(Tcl_Interp* interp, int op, ExprValue* value, ExprValue* two,
                  const ExprContext* ctx) {
  operand_to_text(ctx, value);
  operand_to_text(ctx, two);
  const char* left = value->strValue.buffer;
  bool truth;
  if (op == TOK_STREQ || op == TOK_STRNE) {
    truth = (std::strcmp(left, two->strValue.buffer) == 0) == (op == TOK_STREQ);
  } else {
    ListWords list;
    if (list.split(interp, two->strValue.buffer) != TCL_OK) return TCL_ERROR;
    bool found = false;
    for (Tcl_Size i = 0; i < list.count() && !found; ++i) found = std::strcmp(left, list[i]) == 0;
    truth = found == (op == TOK_IN);
  }
  value_set_int(value, truth ? zconst_one : zconst_zero);
  return TCL_OK;
}

int text_operator(const char* p, int* length) {
  static constexpr struct {
    char text[3];
    int token;
  } kWords[] = {{"eq", TOK_STREQ}, {"ne", TOK_STRNE}, {"in", TOK_IN}, {"ni", TOK_NI}};
  for (const auto& w : kWords) {
    // A longer name (int, nearly) is a function name.
    if (p[0] == w.text[0] && p[1] == w.text[1] && !is_name_char(p[2])) {
      *length = 2;
      return w.token;
    }
  }
  return -1;
}

}  // namespace qx
