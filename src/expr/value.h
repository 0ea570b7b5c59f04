// The expression engine's data, as the evaluator's routines (expr.h)
// share it: the context an evaluation takes from its interpreter, the
// values operands and results are held in, with their lifetime, and the
// lexer's cursor with the kinds of token it reads.
#pragma once

#include <tcl.h>

#include <cstdint>

#include "integer/integer.h"
#include "quorix.h"
#include "rational/rational.h"

namespace qx {

// ---------------------------------------------------------- context
// What an evaluation takes from its interpreter: the precision, the error
// bound and the function table. The record lives in the interpreter's
// binding and is read afresh at every use, since a script run from inside
// an expression may change the precision (and so replace the bound).
struct FuncCache;
struct ExprContext {
  int precision;                 // 0 .. 10000
  Rational* epsilon;             // 1/10^precision, one reference owned here; null until set
  Tcl_HashTable* mathFuncTable;  // built at the first evaluation
  FuncCache* funcCache;          // results of real functions; made at the first call
  // Exact mode (quorix -exact), for the evaluation running: results print
  // exactly, as an integer, num/den or a whole real num.0. Each evaluation
  // sets it and restores it.
  bool exact = false;
  // How real functions round their results (qx_rounding): QX_ROUND_BOUND,
  // within epsilon, or QX_ROUND_NEAREST, the nearest multiple of epsilon.
  int rounding = QX_ROUND_BOUND;
  // Calls of Tcl commands as math functions so far (call_tcl_function): an
  // evaluation that made one may not have its result kept for its text.
  std::uint64_t commandCalls = 0;
};

// ---------------------------------------------------------- value types
// One numbering, shared with the argument types of the function table.
enum : int {
  TYPE_INT = 0,       // the value is `integer`
  TYPE_RATIONAL = 1,  // the value is `rational`
  TYPE_EITHER = 2,    // function argument only: taken unchanged
  TYPE_STRING = 3,    // the value is the text in strValue
  TYPE_NONE = 4,      // no value yet
};

inline constexpr int kValueSpace = 150;  // inline string storage of a value

// One operand or result. `integer` and `rational` are always valid and owned
// (zconst_zero and a reference to qzero when set up); only the field named by
// `type` is meaningful. strValue.skip is the parse-only counter.
struct ExprValue {
  BigInt integer;
  Rational* rational;
  ParseValue strValue;
  char space[kValueSpace];
  int type;
};

// Value lifetime. value_setup makes a fresh record: integer 0, a reference
// to qzero, type TYPE_NONE, the string buffer in the inline space with the
// given parse-only count. value_release frees what the record holds (grown
// buffer, digits, reference); the record must be set up again before reuse.
void value_setup(ExprValue* value, int skip) noexcept;
void value_release(ExprValue* value) noexcept;
// Stores z (taken over) or q (taken over) as the value and sets the type; the
// previous integer or rational is released. A zero integer is made
// non-negative.
void value_set_int(ExprValue* value, BigInt z) noexcept;
void value_set_rational(ExprValue* value, Rational* q) noexcept;
// Stores the integer w as the value (value_set_int of its digits).
void value_set_word(ExprValue* value, std::int64_t w);
// The integer a Tcl object holds when the evaluator takes it without reading
// its text (an int object with no string form), or false.
bool word_of_obj(Tcl_Obj* obj, std::int64_t* w);
// bignum_of_obj: a big integer Tcl holds with no string (what expr leaves in
//   a variable) stored in value, as its text would read; false (value
//   untouched) for any other object, or when the package could not reach
//   Tcl's big-integer interface.
bool bignum_of_obj(Tcl_Obj* obj, ExprValue* value);

// Copies text (with its NUL) into the value's buffer from its start and
// makes the value TYPE_STRING; false when the buffer cannot grow. text may
// lie inside the buffer.
bool value_store_text(ExprValue* value, const char* text) noexcept;

// A value set up on construction and released on every exit of its scope,
// an escape through raise_error included.
class ValueScope {
 public:
  explicit ValueScope(int skip = 0) noexcept { value_setup(&v_, skip); }
  ~ValueScope() { value_release(&v_); }
  ValueScope(const ValueScope&) = delete;
  ValueScope& operator=(const ValueScope&) = delete;
  ExprValue* get() noexcept { return &v_; }
  ExprValue* operator->() noexcept { return &v_; }

 private:
  ExprValue v_;  // strValue points into v_.space: never copied or moved
};

// ---------------------------------------------------------- cursor
// The lexer's position in one expression.
struct ExprCursor {
  const char* start;  // the whole expression (quoted in messages)
  const char* pos;    // next character to read
  int token;          // kind of the token just read
};

// ---------------------------------------------------------- token kinds
enum : int {
  TOK_VALUE = 0, TOK_OPEN = 1, TOK_CLOSE = 2, TOK_COMMA = 3, TOK_END = 4, TOK_STRAY = 5,
  TOK_MUL = 8, TOK_DIV = 9, TOK_MOD = 10, TOK_ADD = 11, TOK_SUB = 12,
  TOK_SHL = 13, TOK_SHR = 14,
  TOK_LT = 15, TOK_GT = 16, TOK_LE = 17, TOK_GE = 18, TOK_EQ = 19, TOK_NE = 20,
  TOK_BITAND = 21, TOK_BITXOR = 22, TOK_BITOR = 23,
  TOK_AND = 24, TOK_OR = 25, TOK_QUESTION = 26, TOK_COLON = 27,
  TOK_NEG = 28, TOK_POS = 29, TOK_NOT = 30, TOK_BITNOT = 31,
  // Two-operand operators after the one-operand ones: power, string
  // equality and list membership.
  TOK_POW = 32, TOK_STREQ = 33, TOK_STRNE = 34, TOK_IN = 35, TOK_NI = 36,
};
inline constexpr int kTokenKinds = 37;
extern const char* const tokenNames[kTokenKinds];

// Larger binds more tightly; kinds 0 to 7 are not operators.
inline constexpr int kOpPrecedence[kTokenKinds] = {
    0,  0,  0,  0,  0,  0,  0,  0,   // VALUE ( ) , END STRAY 6 7
    14, 14, 14,                      // * / %
    13, 13,                          // + -
    12, 12,                          // << >>
    11, 11, 11, 11,                  // < > <= >=
    10, 10,                          // == !=
    7,  6,  5,                       // & ^ |
    4,  3,                           // && ||
    2,  1,                           // ? :
    16, 16, 16, 16,                  // unary - + ! ~
    15,                              // **
    9,  9,                           // eq ne
    8,  8,                           // in ni
};
inline constexpr int kUnaryPrecedence = 16;

}  // namespace qx
