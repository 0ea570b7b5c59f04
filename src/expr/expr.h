// The expression engine: the evaluator's entry points and operator
// evaluation, the lexer, the math-function table and dispatch, compiled
// expressions, the substitution scanners and the format command. The data
// they share (context, values, cursor, token kinds) is in value.h.
//
// An expression is evaluated straight from its text by operator precedence;
// no tree is built. Operands become ExprValues as the lexer reads them.
#pragma once


#include <array>

#include "base/escape.h"
#include "base/tclcompat.h"
#include "expr/value.h"
#include "integer/integer.h"
#include "quorix.h"
#include "rational/rational.h"

namespace qx {

// ---------------------------------------------------------- kept results
// A result handed out again instead of computed skips the work's polls for
// a stop (a limit or cancellation is noticed only there, every
// kWorkPollInterval units). So only results of cheap work are kept: work
// that made no poll and did less than kCheapWork units, of which a fresh
// computation seldom reaches a poll either. WorkMeter measures it.
inline constexpr std::uint64_t kCheapWork = kWorkPollInterval / 64;
class WorkMeter {
 public:
  WorkMeter() noexcept : left_(detail::work_left), checks_(detail::work_checks) {}
  bool cheap() const noexcept {
    return detail::work_checks == checks_ && left_ - detail::work_left < kCheapWork;
  }

 private:
  std::uint64_t left_;
  std::uint64_t checks_;
};

// ---------------------------------------------------------- nesting bound
// The evaluator and the substitution routines recurse once per nesting
// level of the text (parentheses, unary operators, conditional branches,
// function calls, array indices). The calling thread's depth is counted so
// that a pathological text fails with kTooDeep instead of exhausting the C
// stack. Each evaluation (Qx_ExprString) starts from depth 0 and restores
// the enclosing count when it ends; evaluations nested through bracketed
// commands are bounded as well, because every level also checks that a
// reserve of the thread's stack is left.
//
// kMaxNesting is in units of one evaluator level (about 0.4 KB of stack,
// a few times that under AddressSanitizer); a function call, whose frame
// holds six values, weighs kCallWeight units. The bound keeps the deepest
// accepted expression well inside the smallest thread stack Tcl gives
// (glibc's 2 MB default when the stack limit is unlimited), sanitizer
// build included.
inline constexpr int kMaxNesting = 1000;
inline constexpr int kCallWeight = 4;
inline constexpr ErrorText kTooDeep{ErrorClass::kParse, "expression nested too deeply"};
// The evaluator's message for / and % by zero, and for a fraction text
// with a zero denominator.
inline constexpr ErrorText kDivideByZero{ErrorClass::kDivZero, "divide by zero"};

class NestingGuard {
 public:
  explicit NestingGuard(int weight = 1) noexcept;
  ~NestingGuard();
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  // True when this level goes beyond kMaxNesting.
  bool too_deep() const noexcept { return too_deep_; }

 private:
  int weight_;
  bool too_deep_;
};

// Starts a fresh count for one evaluation and restores the enclosing one.
class NestingScope {
 public:
  NestingScope() noexcept;
  ~NestingScope();
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;

 private:
  int saved_;
};

// ---------------------------------------------------------- function table
inline constexpr int kMaxMathArgs = 5;
// The argument count of a function of one or more arguments (min, max):
// its operation takes two, and is applied to the first argument and each
// further one in turn.
inline constexpr int kVariadicArgs = -1;

// The operation of a table row; each wrapper casts it back to the signature
// it calls.
using MathOp = void (*)();
using MathWrapper = int (*)(MathOp operation, Tcl_Interp* interp, ExprValue* args,
                            ExprContext* ctx, ExprValue* result);

// A wrapper with its operation. The built-in rows make both from one
// helper per wrapper family (functions.cc), which takes the operation with
// the signature that wrapper casts it back to: a row cannot pair an
// operation with another family's wrapper.
struct MathCall {
  MathWrapper wrapper;
  MathOp operation;  // null for the wrappers that compute on their own
};

struct FuncRow {
  const char* name;  // null ends the table
  int argCount;
  int argTypes[kMaxMathArgs];
  MathCall call;
};

struct FuncEntry {
  int argCount;
  int argTypes[kMaxMathArgs];
  MathCall call;
};

extern const FuncRow builtinFunctions[];  // 44 rows and the null row

// An argument that is no number, as the one-pass and compiled calls report it.
inline constexpr ErrorText kNotNumericArgument{
    ErrorClass::kDomain, "argument to math function didn't have numeric value"};

// ---------------------------------------------------------- evaluation
// expr_top: the top of one evaluation; builds the function table on first
//   use, runs expr_value and checks that all text was used (else the
//   syntax-error message is appended).
int expr_top(Tcl_Interp* interp, const char* text, ExprValue* value, ExprContext* ctx);
// result_places: rounds a real result to precision decimals (in place) and
//   returns how many decimals to print: as many as the rounded value needs,
//   at least one, at most precision.
int result_places(ExprValue* value, int precision);
// syntax_error: appends "syntax error in expression \"<whole text>\"";
//   returns TCL_ERROR.
int syntax_error(Tcl_Interp* interp, const ExprCursor* cursor);

int expr_value(Tcl_Interp* interp, ExprCursor* cursor, int prec, ExprValue* value,
               ExprContext* ctx);
// apply_unary: the unary operator op (TOK_NEG, TOK_POS, TOK_NOT,
//   TOK_BITNOT) applied to value in place; the type-error message otherwise.
// apply_binary: checks and converts the operand types for the two-operand
//   operator op, then computes value op two into value; type errors,
//   "divide by zero" and the colon error as the evaluator reports them.
int apply_unary(Tcl_Interp* interp, int op, ExprValue* value);
int apply_binary(Tcl_Interp* interp, int op, ExprValue* value, ExprValue* two, ExprContext* ctx);
void value_to_rational(ExprValue* value);
void value_to_int(ExprValue* value);
// expr_to_text: a TYPE_INT or TYPE_RATIONAL value becomes TYPE_STRING
//   holding its printed text (a real rounded to precision decimals, as the
//   result of an expression would print); other values are left alone.
void expr_to_text(int precision, ExprValue* value);

// word_value: an integer of magnitude below 2^63 as a machine word; false
//   for a larger one.
bool word_value(BigInt z, std::int64_t* value);
// word_text: the decimal text of an integer of fewer than 64 bits, written
//   straight from its digits into buf (NUL-terminated); false (buf
//   untouched) for a longer one, which goes through the printers.
inline constexpr int kWordTextSize = 24;
bool word_text(BigInt z, char (&buf)[kWordTextSize]);

// value_text: the printed text of a TYPE_INT or TYPE_RATIONAL value, as the
//   result of an expression shows it: for a real, the text qprintff0 gives
//   the value rounded by result_places with the places it chooses (made
//   from one rounded integer; the value itself is left as it is).
OutText value_text(int precision, ExprValue* value);

// ---------------------------------------------------------- values as Tcl objects
// Results keep their value in the Tcl object (valueobj.cc); the text is
// made when Tcl asks for it, byte for byte what the result prints as.
// value_obj: a new object (no references yet) for a TYPE_INT or
//   TYPE_RATIONAL result in ctx's mode: an integer (taken out of value), a
//   real rounded to ctx's precision as it prints, or in exact mode the
//   exact value. value_from_obj: when obj is such an object, the value it
//   holds (what its text reads as, in either mode) is stored in value, with
//   no text made or read, and true returned; else false and value is
//   untouched. is_value_obj: obj is of that type.
Tcl_Obj* value_obj(ExprValue* value, const ExprContext* ctx);
extern const Tcl_ObjType kValueObjType;
void read_value_obj(Tcl_Obj* obj, ExprValue* value);
inline bool is_value_obj(const Tcl_Obj* obj) noexcept { return obj->typePtr == &kValueObjType; }
// Inline, since every operand taken from an object asks it first.
inline bool value_from_obj(Tcl_Obj* obj, ExprValue* value) {
  if (!is_value_obj(obj)) return false;
  read_value_obj(obj, value);
  return true;
}
// exact_value_obj: for a TYPE_RATIONAL value, a new object holding it as it
//   is (not rounded), whose text reads as it: the decimal that writes it
//   exactly, or else num/den; null for any other value.
Tcl_Obj* exact_value_obj(const ExprValue* value);

// ---------------------------------------------------------- compiled expressions
// The parsed form of a short expression (program.cc), for a word that is
// evaluated many times. expr_compile: the program of text, or null when the
//   text lies outside the subset whose compiled run does exactly what the
//   one-pass run does (no &&, || or ?:, no quoted or braced words or
//   backslashes, only simple $name variables and [commands] whose words
//   are literal or simple $name variables, no error in its syntax,
//   function names or literals);
//   it reads no variable, runs no command and leaves the interpreter
//   result alone. The function table is built if needed. *noMemory tells
//   that it gave up for want of memory (the text may lie in the subset).
// expr_run: evaluates prog into value, as expr_top would evaluate its text
//   (the caller provides the escape context and enough stack); an integer
//   result that fits a machine word is instead made the interpreter result
//   at once, as a Tcl integer, and value is left TYPE_NONE.
// program_link / program_release: one reference more or less; the last
//   release frees it (null is ignored).
struct ExprProgram;
ExprProgram* expr_compile(Tcl_Interp* interp, const char* text, ExprContext* ctx,
                          bool* noMemory) noexcept;
int expr_run(Tcl_Interp* interp, const ExprProgram* prog, ExprValue* value, ExprContext* ctx);
void program_link(ExprProgram* prog) noexcept;
void program_release(ExprProgram* prog) noexcept;

// Bracketed commands of compiled words (bracket.cc). bracket_compile: the
//   script text[0 .. length) parsed once, or null when a word of it is
//   neither literal nor a simple $name (an array element, [ ], backslashes,
//   {*}), it does not parse, it might show frames (info frame), it is too
//   long, or the running Tcl does not allow the exact replay below; raises
//   "Not enough memory".
// bracket_run: runs the script as Tcl_EvalEx(text, length) would: the same
//   result, code, messages, error information, command counts and frames.
// bracket_free: frees a script (null is ignored).
// brackets_compiled: whether any script is compiled here: the library was
//   built with Tcl's private header of a release the replay was checked
//   against, and that release is running.
struct BracketScript;
bool brackets_compiled();
BracketScript* bracket_compile(const char* text, int length);
int bracket_run(Tcl_Interp* interp, const BracketScript* script);
void bracket_free(BracketScript* script) noexcept;

// ---------------------------------------------------------- operators
// apply_power: value = value ** two, as expr computes it. Two integers give
//   an integer (a negative exponent gives 0 unless the base is 1 or -1;
//   0**0 is 1); a real base with an integer exponent the exact power; any
//   other real operand pow. Zero to a negative power fails with
//   "exponentiation of zero by negative power". Operands are numbers; an
//   integer two may be made real.
void apply_power(ExprValue* value, ExprValue* two, const ExprContext* ctx);
// apply_text_op: eq, ne (string equality) and in, ni (membership of the left
//   text among the elements of the right one, a Tcl list) on the texts of
//   the operands, a number as it prints; the result is 1 or 0. A right side
//   that is no list fails with Tcl's message.
int apply_text_op(Tcl_Interp* interp, int op, ExprValue* value, ExprValue* two,
                  const ExprContext* ctx);
// text_operator: the kind of the word operator (eq ne in ni) at p, or -1;
//   *length receives its length.
int text_operator(const char* p, int* length);

// ---------------------------------------------------------- exact values
// fraction_of_text: the value of a text that is wholly an optional sign,
//   decimal digits, "/" and decimal digits (the form exact results print
//   in), in lowest terms, as a new reference; null for any other text.
//   Raises kDivideByZero for a zero denominator.
// read_fraction: when text has that form, value becomes the fraction
//   (TYPE_RATIONAL) and the result is true. Raises as fraction_of_text,
//   except in a parsed-only value (skip nonzero), which becomes 0.
Rational* fraction_of_text(const char* text);
bool read_fraction(const char* text, ExprValue* value);
// exact_text: the exact text of a TYPE_INT or TYPE_RATIONAL value: the
//   integer; or num/den in lowest terms, a whole real as num.0 (so that it
//   reads back as a real).
OutText exact_text(const ExprValue* value);
// operand_to_text: expr_to_text in the evaluation's mode: a number becomes
//   the text it prints as, exact in exact mode.
void operand_to_text(const ExprContext* ctx, ExprValue* value);

// ---------------------------------------------------------- lexer
int expr_token(Tcl_Interp* interp, ExprCursor* cursor, ExprValue* value, ExprContext* ctx);
bool is_int_literal(const char* text);
void strtoz(const char* text, BigInt* res, const char** end);
// expr_from_text: classifies the whole text as an integer, a real (a
//   real literal, or a fraction num/den as read_fraction reads it) or a
//   string, and stores it in value.
int expr_from_text(Tcl_Interp* interp, const char* text, ExprValue* value);
// value_from_var: a variable's value object as an operand, as the text of
//   the object reads (a Quorix value, and an integer Tcl holds without a
//   string, are taken from the object; a fraction num/den is read as one,
//   as read_fraction reads it).
int value_from_var(Tcl_Interp* interp, Tcl_Obj* obj, ExprValue* value, const ExprContext* ctx);
// value_from_result: the interpreter's result, left by a command the
//   expression ran, as an operand, read as value_from_var reads a variable;
//   the result is reset once it is read (a failure's message replaces it).
int value_from_result(Tcl_Interp* interp, ExprValue* value, const ExprContext* ctx);

// ---------------------------------------------------------- function calls
// expr_call: cursor at the first letter of a name; parses name(arguments),
//   converts each argument to the row's type, calls the function (not while
//   value's skip counter is nonzero: the value is then the integer 0) and
//   leaves the result in value with token TOK_VALUE. Messages: "unknown math
//   function", "argument to math function didn't have numeric value", "too
//   many/few arguments for math function", the syntax-error message.
int expr_call(Tcl_Interp* interp, ExprCursor* cursor, ExprValue* value, ExprContext* ctx);
// call_tcl_function: the call of a name not in the table, cursor just after
//   its "(": the command tcl::mathfunc::name, looked up as expr looks it up
//   (in the current namespace, then the global one), is given the
//   arguments as the texts they print as (strings unchanged) and its result
//   is read as an operand text into value, token TOK_VALUE; not called
//   while value's skip counter is nonzero (the value is then 0). A
//   command's failure is returned with its code, message and error
//   information. "unknown math function" when no such command exists.
int call_tcl_function(Tcl_Interp* interp, ExprCursor* cursor, ExprValue* value, ExprContext* ctx,
                      const char* name);
// The records of one call: five arguments and the result, each holding a
// valid BigInt and Rational reference from set-up to release. Their string
// buffers are never used.
struct CallRecords {
  ExprValue args[kMaxMathArgs];
  ExprValue result;

  CallRecords() noexcept {
    for (ExprValue& v : args) value_setup(&v, 0);
    value_setup(&result, 0);
  }
  ~CallRecords() {
    for (ExprValue& v : args) value_release(&v);
    value_release(&result);
  }
  CallRecords(const CallRecords&) = delete;
  CallRecords& operator=(const CallRecords&) = delete;
};
// store_argument: one evaluated argument stored in its record, converted to
//   the wanted type (an integer becomes a real for TYPE_RATIONAL, a real is
//   truncated for TYPE_INT).
void store_argument(ExprValue* arg, const ExprValue& value, int wanted);
// finish_call: calls f on the stored arguments and moves the result into
//   value.
int finish_call(Tcl_Interp* interp, const FuncEntry* f, CallRecords& records, ExprContext* ctx,
                ExprValue* value);

// The interpreter's function table, keyed by name, each value a FuncEntry.
// build_math_table: makes ctx->mathFuncTable from the built-in rows unless
//   it exists. add_math_func: enters (or replaces) row in table.
//   free_math_table: frees the table and its entries, if it was built, and
//   leaves the pointer null.
void build_math_table(ExprContext* ctx);
void add_math_func(Tcl_HashTable* table, const FuncRow& row);
void free_math_table(ExprContext* ctx) noexcept;

// The interpreter's cache of real-function results (sqrt(2), pi(),
// log(10)): the last kFuncCacheSize calls whose arguments are small, keyed
// by the operation and the argument values. A hit gives the very record the
// uncached call gave, so the value is the same to the last digit. The
// results depend on the bound, so the cache must be emptied whenever the
// precision changes (clear_func_cache); free_func_cache also frees it
// (when the interpreter goes).
inline constexpr int kFuncCacheSize = 16;
// Arguments of more digits (numerator and denominator together) are not
// cached: comparing them would cost more than a small computation.
inline constexpr int kFuncCacheMaxDigits = 16;
void clear_func_cache(ExprContext* ctx) noexcept;
void free_func_cache(ExprContext* ctx) noexcept;

// Wrappers: call the row's operation on the converted argument records and
// store the result (releasing what the result record held). x, y, z are
// args[0..2]; epsilon is the interpreter's bound. All return TCL_OK;
// failures leave through raise_error.
int call_real1(MathOp operation, Tcl_Interp* interp, ExprValue* args, ExprContext* ctx,
               ExprValue* result);  // op(x, epsilon), real
int call_real2(MathOp operation, Tcl_Interp* interp, ExprValue* args, ExprContext* ctx,
               ExprValue* result);  // op(x, y, epsilon), real
int call_exact2(MathOp operation, Tcl_Interp* interp, ExprValue* args, ExprContext* ctx,
                ExprValue* result);  // op(x, y), real, exact (no bound)
int call_int1(MathOp operation, Tcl_Interp* interp, ExprValue* args, ExprContext* ctx,
              ExprValue* result);  // op(x, &r), integer
int call_int2(MathOp operation, Tcl_Interp* interp, ExprValue* args, ExprContext* ctx,
              ExprValue* result);  // op(x, y, &r), integer
int call_int3(MathOp operation, Tcl_Interp* interp, ExprValue* args, ExprContext* ctx,
              ExprValue* result);  // op(x, y, z, &r), integer
int call_abs(MathOp, Tcl_Interp* interp, ExprValue* args, ExprContext* ctx,
             ExprValue* result);  // |x|, of x's type
int call_double(MathOp, Tcl_Interp* interp, ExprValue* args, ExprContext* ctx,
                ExprValue* result);  // x as a real
int call_int(MathOp, Tcl_Interp* interp, ExprValue* args, ExprContext* ctx,
             ExprValue* result);  // x truncated toward zero, integer
int call_round(MathOp, Tcl_Interp* interp, ExprValue* args, ExprContext* ctx,
               ExprValue* result);  // x to the nearest integer, ties to even
int call_pi(MathOp, Tcl_Interp* interp, ExprValue* args, ExprContext* ctx,
            ExprValue* result);  // pi within epsilon

// real_value: the real row operation of x (and y, null for one argument)
//   as the context rounds it: within epsilon, or under QX_ROUND_NEAREST the
//   nearest multiple of epsilon (qnearest; exact rows are left exact).
// real_power: real_value of pow.
Rational* real_value(const ExprContext* ctx, MathOp operation, const Rational* x, const Rational* y);
Rational* real_power(const ExprContext* ctx, const Rational* x, const Rational* y);

// Operations that exist only for the table. The real ones take a borrowed
// x and the bound and return a new reference; the integer ones write *res.
Rational* qceil(const Rational* x, const Rational* epsilon);   // ceiling, bound unused
Rational* qfloor(const Rational* x, const Rational* epsilon);  // floor, bound unused
// qlog10: log10 x rounded to as many decimals as epsilon = 1/10^p has
//   (x > 0, else qln's error).
Rational* qlog10(const Rational* x, const Rational* epsilon);
// zintsqrt: floor(sqrt n); "square root of negative argument" for n < 0.
void zintsqrt(BigInt n, BigInt* res);
void zlfactor(BigInt n, BigInt count, BigInt* res);   // zlowfactor(n, count) as a BigInt
void zisprime(BigInt n, BigInt count, BigInt* res);   // 1 when n passes count rounds, else 0
void zisrelprime(BigInt a, BigInt b, BigInt* res);    // 1 when gcd(a, b) == 1, else 0

// ---------------------------------------------------------- substitution
// The exported routines QxExpandParseValue, QxParseBraces, QxParseQuotes,
// QxParseNestedCmd and Qx_ParseVar are declared in quorix.h.
//
// run_nested_command: QxParseNestedCmd leaving the command's result in the
//   interpreter instead of appending it to a buffer (nothing is run while
//   skip is nonzero).
int run_nested_command(Tcl_Interp* interp, const char* src, int flags, const char** termPtr,
                       int skip);
// parse_var: Qx_ParseVar giving the variable's value object (Tcl's own:
//   use it at once) rather than its text: text is "$" for a lone $ and ""
//   while skip is nonzero, value the variable's object; both are null on
//   failure, with the message in the result.
struct VarRead {
  const char* text = nullptr;
  Tcl_Obj* value = nullptr;
};
VarRead parse_var(Tcl_Interp* interp, const char* src, const char** termPtr, int skip);

// charTypes: the meaning of each byte for the copy loops (0 for a normal
//   character, which is copied without further tests).
enum : unsigned char {
  CHAR_NORMAL = 0, CHAR_SPACE = 1, CHAR_COMMAND_END = 2, CHAR_QUOTE = 3,
  CHAR_OPEN_BRACKET = 4, CHAR_OPEN_BRACE = 5, CHAR_CLOSE_BRACE = 6,
  CHAR_BACKSLASH = 7, CHAR_DOLLAR = 8,
};
extern const std::array<unsigned char, 256> charTypes;

// The pure scanners: they never allocate, evaluate or read variables. Each
// returns a pointer into text; a text nested beyond kMaxNesting levels is
// treated as unterminated (the NUL is returned).
// find_quote_end: the last character before terminator (text itself minus
//   one when text starts with it), or the NUL when there is none.
const char* find_quote_end(const char* text, int terminator);
// find_var_end: text at a $; the last character of the variable reference
//   (the $ itself for a lone $), or the NUL when it is unterminated.
const char* find_var_end(const char* text);
// find_word_end: the last character of the word starting at text (after
//   blanks), or the NUL when a nested word runs off the end; *semicolon
//   (when given) is set to 1 when the word ended with a ;.
const char* find_word_end(const char* text, int nested, int* semicolon);
// find_script_end: nested, the ] that closes the script at text, or the NUL
//   when none does; not nested, the last character of the text.
const char* find_script_end(const char* text, int nested);
// scan_script_end: find_script_end that also reports (through *tooDeep)
//   whether the text was nested too deeply to be scanned.
const char* scan_script_end(const char* text, int nested, bool* tooDeep);

// ---------------------------------------------------------- format
// qprintf: words[0] is the format, words[1 .. count-1] the values; appends
//   the formatted text to the calling thread's current output buffer.
//   Conversions d f e r R N D x b o s c, widths (- pads on the right for x b
//   o), places (8 by default), * for either, backslash escapes and %%.
//   Raises what atoq, qround and the printers raise, "Format width too
//   large" beyond a million characters and "Too many decimal places" beyond
//   100000.
void qprintf(int count, const char* const* words);

}  // namespace qx
