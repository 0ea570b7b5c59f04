// Operator evaluation: expr_value computes a sub-expression straight from
// its text by operator precedence, one recursion per operand, with the type
// rules of the expression language; and the conversions between integers,
// reals and text that the evaluator and the math functions use.
#include <charconv>
#include <cstdint>
#include <cstring>

#include "base/platform.h"
#include "expr/expr.h"

namespace qx {

namespace {

thread_local int nesting_depth = 0;

constexpr int kBranchPrecedence = 1;  // ?: branches: one below ?, so ?: groups from the right
// ** groups from the right: its right operand takes in further **.
constexpr int kPowerOperandPrecedence = 14;

bool is_binary(int token) {
  return (token >= TOK_MUL && token <= TOK_COLON) || (token >= TOK_POW && token <= TOK_NI);
}
bool is_numeric(int type) { return type == TYPE_INT || type == TYPE_RATIONAL; }

int unmatched_parentheses(Tcl_Interp* interp, const ExprCursor* cursor) {
  Tcl_AppendResult(interp, "unmatched parentheses in expression \"", cursor->start, "\"", nullptr);
  return return_error_of_result(interp, ErrorClass::kParse);
}

// type is that of the offending operand.
int type_error(Tcl_Interp* interp, int type, int op) {
  Tcl_AppendResult(interp, "can't use ",
                   type == TYPE_RATIONAL ? "floating-point value" : "non-numeric string",
                   " as operand of \"", tokenNames[op], "\"", nullptr);
  return return_error_of_result(interp, ErrorClass::kDomain);
}

int divide_by_zero(Tcl_Interp* interp) {
  return return_error(interp, kDivideByZero);
}

int too_deep(Tcl_Interp* interp) { return return_error(interp, kTooDeep); }

void set_truth(ExprValue* value, bool truth) {
  value_set_int(value, truth ? zconst_one : zconst_zero);
}

bool is_true(const ExprValue* value) {
  return value->type == TYPE_RATIONAL ? !qis_zero(value->rational) : !zis_zero(value->integer);
}

void reset_text(ExprValue* value) { value->strValue.next = value->strValue.buffer; }

// Integer / and % rounding the quotient down, so that the remainder takes
// the sign of the divisor: l == r * (l / r) + l % r.
int floor_divide(Tcl_Interp* interp, int op, ExprValue* value, const ExprValue* two) {
  const BigInt l = value->integer;
  const BigInt r = two->integer;
  if (zis_zero(r)) return divide_by_zero(interp);
  if (zis_zero(l)) {
    value_set_int(value, zconst_zero);
    return TCL_OK;
  }
  const bool nl = zis_neg(l), nr = zis_neg(r);
  BigInt ml = l, mr = r;  // magnitudes: the same digits, sign cleared
  ml.sign = 0;
  mr.sign = 0;
  ZOwner q, m;
  zdiv(ml, mr, q.out(), m.out());
  if (op == TOK_DIV) {
    if (nl != nr) {
      if (!zis_zero(m)) {
        ZOwner up;
        zadd(q, zconst_one, up.out());
        q.swap(up);
      }
      BigInt z = q.release();
      if (!zis_zero(z)) z.sign = 1;
      value_set_int(value, z);
    } else {
      value_set_int(value, q.release());
    }
    return TCL_OK;
  }
  if (nl != nr && !zis_zero(m)) {
    ZOwner flipped;
    zsub(mr, m, flipped.out());
    m.swap(flipped);
  }
  BigInt z = m.release();
  if (nr && !zis_zero(z)) z.sign = 1;
  value_set_int(value, z);
  return TCL_OK;
}

bool compare(int op, int rel, bool equal) {
  switch (op) {
    case TOK_LT: return rel < 0;
    case TOK_GT: return rel > 0;
    case TOK_LE: return rel < 0 || equal;
    case TOK_GE: return rel > 0 || equal;
    case TOK_EQ: return equal;
    default: return !equal;  // TOK_NE
  }
}

// && || ? want a truth value on the left: a real becomes 0 or 1; a string
// is an error unless the operand is only being parsed.
int reduce_to_truth(Tcl_Interp* interp, int op, ExprValue* value) {
  if (value->type == TYPE_RATIONAL) {
    set_truth(value, is_true(value));
  } else if (value->type != TYPE_INT) {
    if (!value->strValue.skip) return type_error(interp, TYPE_STRING, op);
    set_truth(value, false);
  }
  return TCL_OK;
}

// Parses (and unless skipping, evaluates) one sub-expression into target
// with one more parse-only level.
int parse_only(Tcl_Interp* interp, ExprCursor* cursor, int prec, ExprValue* target,
               ExprContext* ctx) {
  ++target->strValue.skip;
  int code = expr_value(interp, cursor, prec, target, ctx);
  --target->strValue.skip;
  return code;
}

// The body of expr_value; two is the second-operand record of the frame.
int evaluate(Tcl_Interp* interp, ExprCursor* cursor, int prec, ExprValue* value, ExprValue* two,
             ExprContext* ctx) {
  reset_text(value);
  int code = expr_token(interp, cursor, value, ctx);
  if (code != TCL_OK) return code;

  // First operand.
  bool gotOp = false;
  int token = cursor->token;
  if (token == TOK_OPEN) {
    code = expr_value(interp, cursor, -1, value, ctx);
    if (code != TCL_OK) return code;
    if (cursor->token != TOK_CLOSE) return unmatched_parentheses(interp, cursor);
  } else {
    if (token == TOK_SUB) token = TOK_NEG;
    if (token == TOK_ADD) token = TOK_POS;
    if (token >= TOK_NEG && token <= TOK_BITNOT) {
      code = expr_value(interp, cursor, kUnaryPrecedence, value, ctx);
      if (code != TCL_OK) return code;
      if (!value->strValue.skip) {
        code = apply_unary(interp, token, value);
        if (code != TCL_OK) return code;
      } else {
        value_set_int(value, zconst_zero);  // not computed, like a binary operator
      }
      gotOp = true;
    } else if (token != TOK_VALUE) {
      return syntax_error(interp, cursor);
    }
  }

  // Operators and their second operands.
  if (!gotOp) {
    code = expr_token(interp, cursor, two, ctx);
    if (code != TCL_OK) return code;
  }
  for (;;) {
    const int op = cursor->token;
    reset_text(two);
    if (!is_binary(op)) {
      if (op == TOK_END || op == TOK_CLOSE || op == TOK_COMMA) return TCL_OK;
      return syntax_error(interp, cursor);
    }
    if (kOpPrecedence[op] <= prec) return TCL_OK;

    if (op == TOK_AND || op == TOK_OR || op == TOK_QUESTION) {
      code = reduce_to_truth(interp, op, value);
      if (code != TCL_OK) return code;
      const bool truth = is_true(value);
      if ((op == TOK_AND && !truth) || (op == TOK_OR && truth)) {
        // The result is known: the right side is only parsed.
        code = parse_only(interp, cursor, kOpPrecedence[op], two, ctx);
        if (code != TCL_OK) return code;
        if (op == TOK_OR) set_truth(value, true);
        continue;
      }
      if (op == TOK_QUESTION) {
        if (truth) {
          code = expr_value(interp, cursor, kBranchPrecedence, value, ctx);
          if (code != TCL_OK) return code;
          if (cursor->token != TOK_COLON) return syntax_error(interp, cursor);
          reset_text(two);
          code = parse_only(interp, cursor, kBranchPrecedence, two, ctx);
        } else {
          code = parse_only(interp, cursor, kBranchPrecedence, two, ctx);
          if (code != TCL_OK) return code;
          if (cursor->token != TOK_COLON) return syntax_error(interp, cursor);
          code = expr_value(interp, cursor, kBranchPrecedence, value, ctx);
        }
        if (code != TCL_OK) return code;
        // Only parsed, the condition chose a branch from placeholder values:
        // the result is the integer 0, not whatever that branch held.
        if (value->strValue.skip) value_set_int(value, zconst_zero);
        continue;
      }
    }

    code = expr_value(interp, cursor, op == TOK_POW ? kPowerOperandPrecedence : kOpPrecedence[op],
                      two, ctx);
    if (code != TCL_OK) return code;
    const int after = cursor->token;
    if (after < TOK_MUL && after != TOK_VALUE && after != TOK_END && after != TOK_COMMA &&
        after != TOK_CLOSE) {
      return syntax_error(interp, cursor);
    }
    if (value->strValue.skip) {
      // A stray : is malformed text, not a computation: it fails here too.
      if (op == TOK_COLON) return apply_binary(interp, op, value, two, ctx);
      // Not computed; the operand is the integer 0, so that a skipped
      // "a" < "b" is no string argument of a function.
      value_set_int(value, zconst_zero);
      continue;
    }
    code = apply_binary(interp, op, value, two, ctx);
    if (code != TCL_OK) return code;
  }
}

}  // namespace

// Unary - + ! ~ applied to value.
int apply_unary(Tcl_Interp* interp, int op, ExprValue* value) {
  int type = value->type;
  if (!is_numeric(type)) return type_error(interp, TYPE_STRING, op);
  switch (op) {
    case TOK_NEG:
      if (type == TYPE_RATIONAL) {
        value_set_rational(value, qneg(value->rational));
      } else if (!zis_zero(value->integer)) {
        value->integer.sign = value->integer.sign ? 0 : 1;  // the record is the value's own
      }
      return TCL_OK;
    case TOK_POS:
      return TCL_OK;
    case TOK_NOT:
      set_truth(value, !is_true(value));
      return TCL_OK;
    default: {  // TOK_BITNOT: ~x == -x - 1
      if (type == TYPE_RATIONAL) return type_error(interp, TYPE_RATIONAL, op);
      BigInt negated = value->integer;
      if (!zis_zero(negated)) negated.sign = negated.sign ? 0 : 1;
      ZOwner r;
      zsub(negated, zconst_one, r.out());
      value_set_int(value, r.release());
      return TCL_OK;
    }
  }
}

// Checks and converts the operand types for op, then computes value op two
// into value.
int apply_binary(Tcl_Interp* interp, int op, ExprValue* value, ExprValue* two,
                 ExprContext* ctx) {
  const int lt = value->type, rt = two->type;
  switch (op) {
    case TOK_MUL:
    case TOK_DIV:
    case TOK_ADD:
    case TOK_SUB:
      if (!is_numeric(lt) || !is_numeric(rt)) return type_error(interp, TYPE_STRING, op);
      break;
    case TOK_POW:
      if (!is_numeric(lt) || !is_numeric(rt)) return type_error(interp, TYPE_STRING, op);
      apply_power(value, two, ctx);
      return TCL_OK;
    case TOK_STREQ:
    case TOK_STRNE:
    case TOK_IN:
    case TOK_NI:
      return apply_text_op(interp, op, value, two, ctx);
    case TOK_MOD:
    case TOK_SHL:
    case TOK_SHR:
    case TOK_BITAND:
    case TOK_BITXOR:
    case TOK_BITOR:
      if (lt != TYPE_INT) return type_error(interp, lt, op);
      if (rt != TYPE_INT) return type_error(interp, rt, op);
      break;
    case TOK_AND:
    case TOK_OR:
      if (!is_numeric(rt)) return type_error(interp, TYPE_STRING, op);
      set_truth(value, op == TOK_AND ? is_true(value) && is_true(two)
                                     : is_true(value) || is_true(two));
      return TCL_OK;
    case TOK_COLON:
      return return_error(interp, {ErrorClass::kParse, "can't have : operator without ? first"});
    case TOK_QUESTION:
      return TCL_OK;  // handled before the second operand is read
    default:  // comparisons
      if (!is_numeric(lt) && is_numeric(rt)) {
        operand_to_text(ctx, two);
      } else if (is_numeric(lt) && !is_numeric(rt)) {
        operand_to_text(ctx, value);
      }
      if (value->type == TYPE_STRING) {
        int rel = std::strcmp(value->strValue.buffer, two->strValue.buffer);
        set_truth(value, compare(op, rel, rel == 0));
        return TCL_OK;
      }
      break;
  }
  // Numbers: a real on either side makes the other side real.
  if (value->type != two->type) {
    value_to_rational(value->type == TYPE_INT ? value : two);
  }
  if (value->type == TYPE_RATIONAL) {
    const Rational* l = value->rational;
    const Rational* r = two->rational;
    switch (op) {
      case TOK_MUL: value_set_rational(value, qmul(l, r)); return TCL_OK;
      case TOK_ADD: value_set_rational(value, qadd(l, r)); return TCL_OK;
      case TOK_SUB: value_set_rational(value, qsub(l, r)); return TCL_OK;
      case TOK_DIV:
        if (qis_zero(r)) return divide_by_zero(interp);
        value_set_rational(value, qdiv(l, r));
        return TCL_OK;
      default:
        set_truth(value, compare(op, qrel(l, r), qcmp(l, r) == 0));
        return TCL_OK;
    }
  }
  const BigInt l = value->integer;
  const BigInt r = two->integer;
  ZOwner res;
  switch (op) {
    case TOK_MUL: zmul(l, r, res.out()); break;
    case TOK_ADD: zadd(l, r, res.out()); break;
    case TOK_SUB: zsub(l, r, res.out()); break;
    case TOK_DIV:
    case TOK_MOD: return floor_divide(interp, op, value, two);
    // ztoi saturates, so a huge count acts as +-kMaxInt.
    case TOK_SHL: zshift(l, ztoi(r), res.out()); break;
    case TOK_SHR: zshift(l, -ztoi(r), res.out()); break;
    case TOK_BITAND: zand(l, r, res.out()); break;
    case TOK_BITXOR: zxor(l, r, res.out()); break;
    case TOK_BITOR: zor(l, r, res.out()); break;
    default:
      set_truth(value, compare(op, zrel(l, r), zcmp(l, r) == 0));
      return TCL_OK;
  }
  value_set_int(value, res.release());
  return TCL_OK;
}

int syntax_error(Tcl_Interp* interp, const ExprCursor* cursor) {
  Tcl_AppendResult(interp, "syntax error in expression \"", cursor->start, "\"", nullptr);
  return return_error_of_result(interp, ErrorClass::kParse);
}

// The count restarts for every evaluation, so evaluations nested through
// bracketed commands (a deep Tcl recursion that runs quorix at every level)
// are bounded only by the stack itself: every level therefore also checks
// that a reserve of the thread's stack is still free.
NestingGuard::NestingGuard(int weight) noexcept : weight_(weight) {
  nesting_depth += weight;
  too_deep_ = nesting_depth > kMaxNesting || stack_nearly_exhausted();
}

NestingGuard::~NestingGuard() { nesting_depth -= weight_; }

NestingScope::NestingScope() noexcept : saved_(nesting_depth) { nesting_depth = 0; }

NestingScope::~NestingScope() { nesting_depth = saved_; }

int expr_value(Tcl_Interp* interp, ExprCursor* cursor, int prec, ExprValue* value,
               ExprContext* ctx) {
  NestingGuard guard;
  if (guard.too_deep()) return too_deep(interp);
  ValueScope two(value->strValue.skip);
  int code = evaluate(interp, cursor, prec, value, two.get(), ctx);
  if (value->type == TYPE_INT && zis_zero(value->integer)) value->integer.sign = 0;
  return code;
}

int expr_top(Tcl_Interp* interp, const char* text, ExprValue* value, ExprContext* ctx) {
  build_math_table(ctx);
  ExprCursor cursor{text, text, TOK_END};
  int code = expr_value(interp, &cursor, -1, value, ctx);
  if (code != TCL_OK) return code;
  if (cursor.token != TOK_END) return syntax_error(interp, &cursor);
  return TCL_OK;
}

int result_places(ExprValue* value, int precision) {
  value_set_rational(value, qround(value->rational, precision));
  int d = qdecplaces(value->rational);
  if (d < 0 || d > precision) return precision;
  return d == 0 ? 1 : d;
}

void value_to_rational(ExprValue* value) { value_set_rational(value, ztoq(value->integer)); }

void value_to_int(ExprValue* value) {
  QRef whole(qint(value->rational));
  ZOwner z;
  zcopy(whole->num, z.out());
  value_set_int(value, z.release());
}

bool word_value(BigInt z, std::int64_t* value) {
  std::uint64_t mag;
  if (!zmag_u64(z, &mag) || mag >> 63 != 0) return false;
  const auto v = static_cast<std::int64_t>(mag);
  *value = z.sign ? -v : v;
  return true;
}

bool word_text(BigInt z, char (&buf)[kWordTextSize]) {
  std::int64_t v;
  if (!word_value(z, &v)) return false;
  const auto r = std::to_chars(buf, buf + kWordTextSize - 1, v);
  *r.ptr = '\0';
  return true;
}

OutText value_text(int precision, ExprValue* value) {
  if (value->type == TYPE_INT) {
    ScopedDiversion out;
    zprintval0(value->integer, 0, 0);
    return out.take();
  }
  // What result_places and qprintff0 print, from the one integer
  // round(x * 10^precision): the rounded value needs as many decimals as
  // that integer's text has places left once its trailing zeros go (at
  // least one), since its denominator divides 10^precision.
  ZOwner scaled;
  qscaled_round(value->rational, precision, scaled.out());
  ScopedDiversion out;
  zprintval0(scaled, precision, 0);
  if (precision == 0) out_str(".0");
  OutText text = out.take();
  char* last = text.get() + std::strlen(text.get()) - 1;
  while (*last == '0' && last[-1] != '.') *last-- = '\0';
  return text;
}

void expr_to_text(int precision, ExprValue* value) {
  if (!is_numeric(value->type)) return;
  char word[kWordTextSize];
  if (value->type == TYPE_INT && word_text(value->integer, word)) {
    if (!value_store_text(value, word)) raise_error(kNoMemory);
    return;
  }
  char small[kRealTextSize];
  if (value->type == TYPE_RATIONAL && qreal_text(value->rational, precision, small)) {
    if (!value_store_text(value, small)) raise_error(kNoMemory);
    return;
  }
  OutText text = value_text(precision, value);
  if (!value_store_text(value, text.get())) raise_error(kNoMemory);
}

}  // namespace qx
