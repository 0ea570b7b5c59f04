// Expression values and the lexer: the life of an ExprValue, the token
// reader and the classification of operand texts as integers, reals or
// strings.
#include <cstdint>
#include <cstring>

#include "base/tclcompat.h"
#include "expr/expr.h"
#include "rational/ascii.h"

namespace qx {

const char* const tokenNames[kTokenKinds] = {
    "VALUE", "(",  ")",  ",",  "END", "STRAY", "6",  "7",  "*",  "/", "%",
    "+",     "-",  "<<", ">>", "<",   ">",       "<=", ">=", "==", "!=", "&",
    "^",     "|",  "&&", "||", "?",   ":",       "-",  "+",  "!",  "~",
    "**",    "eq", "ne", "in", "ni",
};

// ---------------------------------------------------------- values

void value_setup(ExprValue* value, int skip) noexcept {
  value->integer = zconst_zero;
  value->rational = qlink(qzero);
  value->space[0] = '\0';
  value->strValue = ParseValue{value->space, value->space, value->space + kValueSpace - 1,
                               QxExpandParseValue, nullptr, skip};
  value->type = TYPE_NONE;
}

void value_release(ExprValue* value) noexcept {
  if (value->strValue.dynamic) qx_free(value->strValue.buffer);
  value->strValue.buffer = value->strValue.next = value->space;
  value->strValue.end = value->space + kValueSpace - 1;
  value->strValue.dynamic = nullptr;
  zfree(value->integer);
  value->integer = zconst_zero;
  qfree(value->rational);
  value->rational = nullptr;
}

void value_set_int(ExprValue* value, BigInt z) noexcept {
  if (zis_zero(z)) z.sign = 0;
  zfree(value->integer);
  value->integer = z;
  value->type = TYPE_INT;
}

void value_set_rational(ExprValue* value, Rational* q) noexcept {
  qfree(value->rational);
  value->rational = q;
  value->type = TYPE_RATIONAL;
}

bool value_store_text(ExprValue* value, const char* text) noexcept {
  ParseValue& pv = value->strValue;
  const std::size_t n = std::strlen(text);
  const std::size_t room = static_cast<std::size_t>(pv.end - pv.buffer);
  // A text inside the buffer always fits, so only a foreign text can make
  // it grow; memmove covers the other case.
  pv.next = pv.buffer;
  if (n >= room) {
    if (n < static_cast<std::size_t>(kMaxInt) / 2) pv.expand(&pv, static_cast<int>(n - room) + 1);
    if (n >= static_cast<std::size_t>(pv.end - pv.buffer)) return false;
  }
  std::memmove(pv.buffer, text, n + 1);
  value->type = TYPE_STRING;
  return true;
}

namespace {

const char* skip_blanks(const char* p) {
  while (is_blank(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// True when the quoted text from p up to end holds a variable or command
// substitution (a backslash escapes the character after it; a lone $ is
// none).
bool has_substitution(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (*p == '\\') {
      ++p;
    } else if (*p == '[') {
      return true;
    } else if (*p == '$') {
      const unsigned char c = static_cast<unsigned char>(p[1]);
      if (c == '{' || c == '_' || is_letter(c) || is_digit(c)) return true;
      if (c == ':' && p[2] == ':') return true;
    }
  }
  return false;
}

// Where the number text [p, end) that atoq read ends as an operand: at
// end; before an e whose exponent has no digit, which is no part of the
// number, as in expr (atoq reads 1.5e and 7e+ with the exponent 0, so its
// value is that of the number up to the e); null when no digit comes
// before the exponent. atoq reads ".", "e" and "1e" as numbers, which suits
// a format word but would make a stray dot or letter a silent zero here
// (and the strings "e" and "." equal).
const char* number_end(const char* p, const char* end) {
  bool mantissa = false;
  for (; p < end && *p != 'e' && *p != 'E'; ++p) mantissa = mantissa || is_digit(*p);
  if (!mantissa) return nullptr;
  if (p == end) return end;
  const char* q = p + 1;
  if (*q == '+' || *q == '-') ++q;
  return q < end && is_digit(*q) ? end : p;
}

struct BignumClear {
  mp_int* big;
  ~BignumClear() { mp_clear(big); }
};

static_assert(kDigitBits % 8 == 0, "a digit is filled byte by byte");

}  // namespace

// The magnitude is read through Tcl's big-integer interface, as bytes, most
// significant first.
// Tcl 8.6 does not register its big-integer type, so it is known by name.
bool bignum_of_obj(Tcl_Obj* obj, ExprValue* value) {
  if (obj->bytes != nullptr || obj->typePtr == nullptr || tclTomMathStubsPtr == nullptr ||
      std::strcmp(obj->typePtr->name, "bignum") != 0) {
    return false;
  }
  mp_int big;
  if (Tcl_GetBignumFromObj(nullptr, obj, &big) != TCL_OK) return false;
  BignumClear clear{&big};
  const std::size_t n = mp_ubin_size(&big);
  QxArray<unsigned char> bytes(n == 0 ? 1 : n);
  std::size_t written = 0;
  if (mp_to_ubin(&big, bytes.get(), n, &written) != MP_OKAY || written != n) return false;
  constexpr std::size_t kDigitBytes = kDigitBits / 8;
  const auto count = static_cast<std::int64_t>((n + kDigitBytes - 1) / kDigitBytes);
  if (count > kMaxInt) return false;
  if (count == 0) {
    value_set_int(value, zconst_zero);
    return true;
  }
  DigitsOwner digits(count);
  for (std::int64_t i = 0; i < count; ++i) digits[i] = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = n - 1 - i;  // byte i counted from the least significant
    digits[static_cast<std::int64_t>(k / kDigitBytes)] |=
        static_cast<Digit>(static_cast<Digit>(bytes.get()[i]) << (8 * (k % kDigitBytes)));
  }
  BigInt z{digits.release(), static_cast<std::int32_t>(count), mp_isneg(&big) ? 1 : 0};
  ztrim(&z);
  value_set_int(value, z);
  return true;
}

namespace {

// A Tcl integer with no string of its own (what incr and expr leave in a
// variable) would print as plain decimal, which reads as that integer: it
// is taken from the object without making and reading its text.
bool pure_int(Tcl_Obj* obj, ExprValue* value) {
  std::int64_t w;
  if (!word_of_obj(obj, &w)) return bignum_of_obj(obj, value);
  value_set_word(value, w);
  return true;
}

// Tcl's integer type, taken from an integer Tcl makes: Tcl 9 no longer
// registers it under a name for Tcl_GetObjType (which then gave no type,
// and every integer was read from its text, made for the purpose: a third
// of the time of $i*2+1 under Tcl 9).
const Tcl_ObjType* int_type() noexcept {
  Tcl_Obj* probe = Tcl_NewWideIntObj(0);
  const Tcl_ObjType* type = probe->typePtr;
  Tcl_DecrRefCount(probe);
  return type;
}

}  // namespace

bool word_of_obj(Tcl_Obj* obj, std::int64_t* w) {
  static const Tcl_ObjType* const intType = int_type();
  if (obj->bytes != nullptr || intType == nullptr || obj->typePtr != intType) return false;
  Tcl_WideInt wide;
  if (Tcl_GetWideIntFromObj(nullptr, obj, &wide) != TCL_OK) return false;
  *w = wide;
  return true;
}

void value_set_word(ExprValue* value, std::int64_t w) {
  if (w >= -kMaxInt && w <= kMaxInt) {
    ZOwner z;
    itoz(static_cast<std::int32_t>(w), z.out());
    value_set_int(value, z.release());
    return;
  }
  std::uint64_t mag = w < 0 ? 0 - static_cast<std::uint64_t>(w) : static_cast<std::uint64_t>(w);
  constexpr int kWordDigits = 64 / kDigitBits;
  BigInt z{zalloc(kWordDigits), 0, w < 0 ? 1 : 0};
  for (; mag != 0; mag >>= kDigitBits) z.digits[z.len++] = static_cast<Digit>(mag & kDigitMask);
  value_set_int(value, z);
}

// ---------------------------------------------------------- literals

bool is_int_literal(const char* text) {
  const char* p = skip_blanks(text);
  if (*p == '+' || *p == '-') ++p;
  if (!is_digit(static_cast<unsigned char>(*p))) return false;
  while (is_digit(static_cast<unsigned char>(*p))) ++p;
  return *p != '.' && *p != 'e' && *p != 'E';
}

void strtoz(const char* text, BigInt* res, const char** end) {
  const char* p = text;
  bool negative = false;
  if (*p == '+') {
    ++p;
  } else if (*p == '-') {
    ++p;
    negative = true;
  }
  while (*p == ' ' || *p == '\t') ++p;
  int bits = 0;  // bits per digit; 0 for decimal
  if (*p == '0') {
    ++p;
    if (is_digit(static_cast<unsigned char>(*p))) {
      bits = 3;
    } else if (*p == 'x' || *p == 'X') {
      bits = 4;
      ++p;
    } else if (*p == 'b' || *p == 'B') {
      bits = 1;
      ++p;
    } else if (*p == 'o' || *p == 'O') {
      bits = 3;
      ++p;
    }
  }
  ZOwner value;
  p = zread_digits(p, bits, false, value.out());
  BigInt z = value.release();
  ztrim(&z);
  z.sign = negative && !zis_zero(z) ? 1 : 0;
  *res = z;
  *end = p;
}

int expr_from_text(Tcl_Interp* interp, const char* text, ExprValue* value) {
  if (*text != '\0' && is_int_literal(text)) {
    ZOwner z;
    const char* end;
    strtoz(skip_blanks(text), z.out(), &end);
    if (*end == '\0') {
      value_set_int(value, z.release());
      return TCL_OK;
    }
    // A fraction num/den, the form exact results print in, so that they
    // read back in either mode; it begins as an integer does (one with a
    // leading zero, 08/3, as a bad octal one).
    if ((*end == '/' || is_digit(*end)) && read_fraction(text, value)) return TCL_OK;
  } else if (*text != '\0') {
    const char* end;
    QRef q(atoq(text, &end));
    if (end != text && *end == '\0' && number_end(text, end) == end) {
      value_set_rational(value, q.release());
      return TCL_OK;
    }
  }
  if (text == value->strValue.buffer) {
    value->type = TYPE_STRING;
    return TCL_OK;
  }
  if (value_store_text(value, text)) return TCL_OK;
  return qx::return_error(interp, qx::kNoMemory);
}

// ---------------------------------------------------------- tokens

// Operands read alike in either mode, so the context is not needed here.
int value_from_var(Tcl_Interp* interp, Tcl_Obj* obj, ExprValue* value, const ExprContext*) {
  if (value_from_obj(obj, value) || pure_int(obj, value)) return TCL_OK;
  return expr_from_text(interp, Tcl_GetString(obj), value);
}

int value_from_result(Tcl_Interp* interp, ExprValue* value, const ExprContext* ctx) {
  // The reference keeps the object while a failure resets the result.
  Tcl_Obj* result = Tcl_GetObjResult(interp);
  Tcl_IncrRefCount(result);
  const int code = value_from_var(interp, result, value, ctx);
  Tcl_DecrRefCount(result);
  if (code == TCL_OK) Tcl_ResetResult(interp);
  return code;
}

int expr_token(Tcl_Interp* interp, ExprCursor* cursor, ExprValue* value, ExprContext* ctx) {
  const char* p = skip_blanks(cursor->pos);
  cursor->pos = p;
  unsigned char c = static_cast<unsigned char>(*p);
  if (c == '\0') {
    cursor->token = TOK_END;
    return TCL_OK;
  }
  // A sign is always an operator; the evaluator makes it a unary one.
  if (c != '+' && c != '-') {
    if (is_int_literal(p)) {
      ZOwner z;
      strtoz(p, z.out(), &cursor->pos);
      value_set_int(value, z.release());
      cursor->token = TOK_VALUE;
      return TCL_OK;
    }
    const char* end;
    QRef q(atoq(p, &end));
    const char* stop = end != p ? number_end(p, end) : nullptr;
    if (stop != nullptr) {
      value_set_rational(value, q.release());
      cursor->pos = stop;
      cursor->token = TOK_VALUE;
      return TCL_OK;
    }
  }
  cursor->pos = p + 1;
  const char next = p[1];
  auto two_char = [&](int token) {
    cursor->pos = p + 2;
    cursor->token = token;
    return TCL_OK;
  };
  auto one_char = [&](int token) {
    cursor->token = token;
    return TCL_OK;
  };
  switch (c) {
    case '!': return next == '=' ? two_char(TOK_NE) : one_char(TOK_NOT);
    case '%': return one_char(TOK_MOD);
    case '&': return next == '&' ? two_char(TOK_AND) : one_char(TOK_BITAND);
    case '(': return one_char(TOK_OPEN);
    case ')': return one_char(TOK_CLOSE);
    case ',': return one_char(TOK_COMMA);
    case '*': return next == '*' ? two_char(TOK_POW) : one_char(TOK_MUL);
    case '/': return one_char(TOK_DIV);
    case ':': return one_char(TOK_COLON);
    case '?': return one_char(TOK_QUESTION);
    case '^': return one_char(TOK_BITXOR);
    case '~': return one_char(TOK_BITNOT);
    case '+': return one_char(TOK_ADD);
    case '-': return one_char(TOK_SUB);
    case '<':
      if (next == '<') return two_char(TOK_SHL);
      return next == '=' ? two_char(TOK_LE) : one_char(TOK_LT);
    case '>':
      if (next == '=') return two_char(TOK_GE);
      return next == '>' ? two_char(TOK_SHR) : one_char(TOK_GT);
    case '=': return next == '=' ? two_char(TOK_EQ) : one_char(TOK_STRAY);
    case '|': return next == '|' ? two_char(TOK_OR) : one_char(TOK_BITOR);
    case '"': {
      cursor->token = TOK_VALUE;
      int code = QxParseQuotes(interp, p + 1, '"', 1, &cursor->pos, &value->strValue);
      if (code != TCL_OK) return code;
      Tcl_ResetResult(interp);
      // Only parsed, its substitutions gave nothing; like a $ or [ operand
      // it is the integer 0, not a string made of what was left.
      if (value->strValue.skip && has_substitution(p + 1, cursor->pos - 1)) {
        value_set_int(value, zconst_zero);
        return TCL_OK;
      }
      return expr_from_text(interp, value->strValue.buffer, value);
    }
    case '{': {
      cursor->token = TOK_VALUE;
      int code = QxParseBraces(interp, p + 1, &cursor->pos, &value->strValue);
      if (code != TCL_OK) return code;
      Tcl_ResetResult(interp);
      return expr_from_text(interp, value->strValue.buffer, value);
    }
    case '$': {
      cursor->token = TOK_VALUE;
      const VarRead v = parse_var(interp, p, &cursor->pos, value->strValue.skip);
      if (v.text == nullptr && v.value == nullptr) return TCL_ERROR;
      Tcl_ResetResult(interp);
      if (value->strValue.skip) {
        value_set_int(value, zconst_zero);
        return TCL_OK;
      }
      if (v.value == nullptr) return expr_from_text(interp, v.text, value);
      return value_from_var(interp, v.value, value, ctx);
    }
    case '[': {
      cursor->token = TOK_VALUE;
      int code = run_nested_command(interp, p + 1, 1, &cursor->pos, value->strValue.skip);
      if (code != TCL_OK || value->strValue.skip) {
        value_set_int(value, zconst_zero);
        return code;
      }
      // The result reads as a variable holding it would (from its value
      // where that is what its text reads as).
      return value_from_result(interp, value, ctx);
    }
    default:
      break;
  }
  if (is_letter(c)) {
    int length = 0;
    const int word = text_operator(p, &length);
    if (word >= 0) {
      cursor->pos = p + length;
      cursor->token = word;
      return TCL_OK;
    }
    cursor->pos = p;
    // A call's frame holds six values; it counts for more than one level.
    NestingGuard guard(kCallWeight);
    if (guard.too_deep()) return return_error(interp, kTooDeep);
    return expr_call(interp, cursor, value, ctx);
  }
  return one_char(TOK_STRAY);
}

}  // namespace qx
