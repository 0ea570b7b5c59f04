// The expression engine: values and lexer, operator evaluation, the
// math-function table and dispatch, the substitution scanners and the format
// command.
//
// An expression is evaluated straight from its text by operator precedence;
// no tree is built. Operands become ExprValues as the lexer reads them.
#pragma once

#include <tcl.h>

#include "binding/binding.h"
#include "integer/integer.h"
#include "quorix.h"
#include "rational/rational.h"

namespace qx {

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
};
extern const char* const tokenNames[32];

// ---------------------------------------------------------- function table
inline constexpr int kMaxMathArgs = 5;

// The operation of a table row; each wrapper casts it back to the signature
// it calls.
using MathOp = void (*)();
using MathWrapper = int (*)(MathOp operation, Tcl_Interp* interp, ExprValue* args,
                            InterpState* state, ExprValue* result);

struct FuncRow {
  const char* name;  // null ends the table
  int argCount;
  int argTypes[kMaxMathArgs];
  MathWrapper wrapper;
  MathOp operation;
};

struct FuncEntry {
  int argCount;
  int argTypes[kMaxMathArgs];
  MathWrapper wrapper;
  MathOp operation;
};

extern const FuncRow builtinFunctions[];  // 42 rows and the null row

// ---------------------------------------------------------- evaluation
// The top of one evaluation: builds the function table on first use, runs
// expr_value and checks that all text was used.
int expr_top(Tcl_Interp* interp, const char* text, ExprValue* value, InterpState* state);
// Rounds a real result to precision decimals (in place) and returns how many
// decimals to print.
int result_places(ExprValue* value, int precision);
void add_math_func(Tcl_HashTable* table, const FuncRow& row);

int expr_value(Tcl_Interp* interp, ExprCursor* cursor, int prec, ExprValue* value,
               InterpState* state);
void value_to_rational(ExprValue* value);
void value_to_int(ExprValue* value);
void expr_to_text(int precision, ExprValue* value);

// ---------------------------------------------------------- lexer
int expr_token(Tcl_Interp* interp, ExprCursor* cursor, ExprValue* value, InterpState* state);
bool is_int_literal(const char* text);
void strtoz(const char* text, BigInt* res, const char** end);
int expr_from_text(Tcl_Interp* interp, const char* text, ExprValue* value);

// ---------------------------------------------------------- function calls
int expr_call(Tcl_Interp* interp, ExprCursor* cursor, ExprValue* value, InterpState* state);
void free_math_args(ExprValue* args);

// ---------------------------------------------------------- substitution
extern const unsigned char charTypes[256];
const char* find_quote_end(const char* text, int terminator);
const char* find_var_end(const char* text);
const char* find_word_end(const char* text, int nested, int* semicolon);
const char* find_script_end(const char* text, int nested);

// ---------------------------------------------------------- format
// Appends the formatted words to the calling thread's current output buffer.
void qprintf(int count, const char* const* words);

}  // namespace qx
