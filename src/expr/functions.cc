// The math functions of the expression language: the built-in table, the
// per-interpreter hash table built from it, the parsing of a call and its
// arguments, the wrappers that adapt argument records to the operations, and
// the few operations that exist only for this table.
#include <algorithm>
#include <memory>
#include <utility>

#include "expr/expr.h"
#include "numtheory/numtheory.h"
#include "rational/ascii.h"
#include "transcendental/transcendental.h"

namespace qx {
namespace {

// The signatures behind MathOp, one per wrapper family. Real1 and Exact2
// are one C++ type (x and the bound; x and y), so a row never names the
// wrapper and the signature apart: each row is made by its family's helper
// below.
using Real1 = Rational* (*)(const Rational*, const Rational*);
using Real2 = Rational* (*)(const Rational*, const Rational*, const Rational*);
using Exact2 = Rational* (*)(const Rational*, const Rational*);
using Int1 = void (*)(BigInt, BigInt*);
using Int2 = void (*)(BigInt, BigInt, BigInt*);
using Int3 = void (*)(BigInt, BigInt, BigInt, BigInt*);

// An operation as a MathOp and back (a function pointer converted to
// another function pointer type and back is the original).
template <class F>
MathOp op(F f) {
  return reinterpret_cast<MathOp>(f);
}
template <class F>
F as(MathOp operation) {
  return reinterpret_cast<F>(operation);
}

// The rows' calls: the wrapper of each family with an operation of the
// signature it casts back to.
MathCall real1(Real1 f) { return {call_real1, op(f)}; }
MathCall real2(Real2 f) { return {call_real2, op(f)}; }
MathCall exact2(Exact2 f) { return {call_exact2, op(f)}; }
MathCall int1(Int1 f) { return {call_int1, op(f)}; }
MathCall int2(Int2 f) { return {call_int2, op(f)}; }
MathCall int3(Int3 f) { return {call_int3, op(f)}; }
// For the wrappers that compute on their own (abs, double, int, round, pi).
MathCall own(MathWrapper wrapper) { return {wrapper, nullptr}; }

// fmod and frem share call_real2 with the functions that take a bound; the
// remainder and factor removal are exact and have none.
Rational* fmod_op(const Rational* a, const Rational* b, const Rational*) { return qmod(a, b); }
Rational* frem_op(const Rational* a, const Rational* f, const Rational*) { return qfacrem(a, f); }
// pi's key in the result cache (pi takes no argument of its own).
Rational* qpi_op(const Rational*, const Rational* epsilon) { return qpi(epsilon); }

constexpr int I = TYPE_INT;
constexpr int R = TYPE_RATIONAL;
constexpr int E = TYPE_EITHER;

void set_copy(ExprValue* v, BigInt z) {
  ZOwner copy;
  zcopy(z, copy.out());
  value_set_int(v, copy.release());
}

// Rationals are never changed once shared, so a copy is one more reference.
void set_copy(ExprValue* v, const Rational* q) noexcept { value_set_rational(v, qlink(q)); }

// Moves a wrapper's result into value.
void take_result(ExprValue* value, ExprValue* result) noexcept {
  if (result->type == TYPE_INT) {
    std::swap(value->integer, result->integer);
    value->type = TYPE_INT;
  } else {
    std::swap(value->rational, result->rational);
    value->type = TYPE_RATIONAL;
  }
}

// Consumes the character c after optional blanks; false (nothing consumed)
// when something else comes first. Only a parenthesis is looked for, so a
// malformed call runs no command and reads no variable on its way to the
// syntax error.
bool expect(ExprCursor* cursor, char c, int token) {
  const char* p = cursor->pos;
  while (is_blank(*p)) ++p;
  if (*p != c) return false;
  cursor->pos = p + 1;
  cursor->token = token;
  return true;
}

constexpr ErrorText kTooFewArguments{ErrorClass::kParse, "too few arguments for math function"};

// Owns the NUL-terminated copy of a function name.
class NameText {
 public:
  NameText(const char* start, const char* end) {
    Tcl_DStringInit(&text_);
    Tcl_DStringAppend(&text_, start, static_cast<int>(end - start));
  }
  ~NameText() { Tcl_DStringFree(&text_); }
  NameText(const NameText&) = delete;
  NameText& operator=(const NameText&) = delete;
  const char* get() { return Tcl_DStringValue(&text_); }

 private:
  Tcl_DString text_;
};

}  // namespace

void store_argument(ExprValue* arg, const ExprValue& value, int wanted) {
  if (value.type == TYPE_RATIONAL) {
    set_copy(arg, value.rational);
    if (wanted == TYPE_INT) value_to_int(arg);
  } else {
    set_copy(arg, value.integer);
    if (wanted == TYPE_RATIONAL) value_to_rational(arg);
  }
}

int finish_call(Tcl_Interp* interp, const FuncEntry* f, CallRecords& records, ExprContext* ctx,
                ExprValue* value) {
  int code = f->call.wrapper(f->call.operation, interp, records.args, ctx, &records.result);
  if (code != TCL_OK) return code;
  take_result(value, &records.result);
  return TCL_OK;
}

// ---------------------------------------------------------- built-in table
const FuncRow builtinFunctions[] = {
    {"acos", 1, {R}, real1(qacos)},
    {"asin", 1, {R}, real1(qasin)},
    {"atan", 1, {R}, real1(qatan)},
    {"atan2", 2, {R, R}, real2(qatan2)},
    {"ceil", 1, {R}, real1(qceil)},
    {"cos", 1, {R}, real1(qcos)},
    {"cosh", 1, {R}, real1(qcosh)},
    {"exp", 1, {R}, real1(qexp)},
    {"floor", 1, {R}, real1(qfloor)},
    {"fmod", 2, {R, R}, real2(fmod_op)},
    {"hypot", 2, {R, R}, real2(qhypot)},
    {"log", 1, {R}, real1(qln)},
    {"log10", 1, {R}, real1(qlog10)},
    {"pow", 2, {R, R}, real2(qpower)},
    {"sin", 1, {R}, real1(qsin)},
    {"sinh", 1, {R}, real1(qsinh)},
    {"sqrt", 1, {R}, real1(qsqrt)},
    {"tan", 1, {R}, real1(qtan)},
    {"tanh", 1, {R}, real1(qtanh)},
    {"abs", 1, {E}, own(call_abs)},
    {"double", 1, {E}, own(call_double)},
    {"int", 1, {E}, own(call_int)},
    {"round", 1, {E}, own(call_round)},
    {"root", 2, {R, R}, real2(qroot)},
    {"frem", 2, {R, R}, real2(frem_op)},
    {"minv", 2, {R, R}, exact2(qminv)},
    {"gcd", 2, {R, R}, exact2(qgcd)},
    {"lcm", 2, {R, R}, exact2(qlcm)},
    {"max", kVariadicArgs, {R, R}, exact2(qmax)},
    {"min", kVariadicArgs, {R, R}, exact2(qmin)},
    {"pi", 0, {E}, own(call_pi)},
    {"fib", 1, {I}, int1(zfib)},
    {"fact", 1, {I}, int1(zfact)},
    {"pfact", 1, {I}, int1(zpfact)},
    {"lfactor", 2, {I, I}, int2(zlfactor)},
    {"iroot", 2, {I, I}, int2(zroot)},
    {"gcdrem", 2, {I, I}, int2(zgcdrem)},
    {"perm", 2, {I, I}, int2(zperm)},
    {"comb", 2, {I, I}, int2(zcomb)},
    {"prime", 2, {I, I}, int2(zisprime)},
    {"relprime", 2, {I, I}, int2(zisrelprime)},
    {"pmod", 3, {I, I, I}, int3(zpowermod)},
    {"isqrt", 1, {I}, int1(zintsqrt)},
    {"entier", 1, {E}, own(call_int)},
    {nullptr, 0, {}, {nullptr, nullptr}},
};

// ---------------------------------------------------------- the table
void build_math_table(ExprContext* ctx) {
  if (ctx->mathFuncTable != nullptr) return;
  auto* table = static_cast<Tcl_HashTable*>(qx_alloc(sizeof(Tcl_HashTable)));
  Tcl_InitHashTable(table, TCL_STRING_KEYS);
  ctx->mathFuncTable = table;  // from here on free_math_table owns it
  for (const FuncRow* row = builtinFunctions; row->name != nullptr; ++row) {
    add_math_func(table, *row);
  }
}

void add_math_func(Tcl_HashTable* table, const FuncRow& row) {
  // Allocated before the entry is made, so a failure leaves no entry
  // without its record.
  std::unique_ptr<void, QxFree> fresh(qx_alloc(sizeof(FuncEntry)));
  int isNew = 0;
  Tcl_HashEntry* entry = Tcl_CreateHashEntry(table, row.name, &isNew);
  auto* f = static_cast<FuncEntry*>(isNew ? fresh.release() : Tcl_GetHashValue(entry));
  if (isNew) Tcl_SetHashValue(entry, f);
  const bool variadic = row.argCount == kVariadicArgs;
  f->argCount = variadic ? kVariadicArgs : std::clamp(row.argCount, 0, kMaxMathArgs);
  std::fill(std::begin(f->argTypes), std::end(f->argTypes), 0);
  std::copy_n(row.argTypes, variadic ? 2 : f->argCount, f->argTypes);
  f->call = row.call;
}

void free_math_table(ExprContext* ctx) noexcept {
  Tcl_HashTable* table = ctx->mathFuncTable;
  if (table == nullptr) return;
  ctx->mathFuncTable = nullptr;
  Tcl_HashSearch search;
  for (Tcl_HashEntry* e = Tcl_FirstHashEntry(table, &search); e != nullptr;
       e = Tcl_NextHashEntry(&search)) {
    qx_free(Tcl_GetHashValue(e));
  }
  Tcl_DeleteHashTable(table);
  qx_free(table);
}

// ---------------------------------------------------------- a call
namespace {

// Evaluates the next argument of a call into value and stores it in arg as
// the type wanted.
int read_argument(Tcl_Interp* interp, ExprCursor* cursor, ExprValue* value, ExprContext* ctx,
                  ExprValue* arg, int wanted) {
  value->strValue.next = value->strValue.buffer;
  int code = expr_value(interp, cursor, -1, value, ctx);
  if (code != TCL_OK) return code;
  // Checked even in a skipped operand: the text is wrong either way.
  if (value->type == TYPE_STRING) {
    return return_error(interp, kNotNumericArgument);
  }
  store_argument(arg, *value, wanted);
  return TCL_OK;
}

// A call of a function of one or more arguments: the two-argument
// operation folds them from the left, op(op(a, b), c) ...; one argument is
// the argument itself, of the type the function takes.
int call_variadic(Tcl_Interp* interp, ExprCursor* cursor, ExprValue* value, ExprContext* ctx,
                  const FuncEntry& f, CallRecords& records) {
  if (expect(cursor, ')', TOK_CLOSE)) return return_error(interp, kTooFewArguments);
  int code = read_argument(interp, cursor, value, ctx, &records.args[0], f.argTypes[0]);
  while (code == TCL_OK && cursor->token == TOK_COMMA) {
    code = read_argument(interp, cursor, value, ctx, &records.args[1], f.argTypes[1]);
    if (code != TCL_OK || value->strValue.skip != 0) continue;
    code = f.call.wrapper(f.call.operation, interp, records.args, ctx, &records.result);
    if (code == TCL_OK) take_result(&records.args[0], &records.result);
  }
  if (code != TCL_OK) return code;
  if (cursor->token != TOK_CLOSE) return syntax_error(interp, cursor);
  if (value->strValue.skip != 0) {
    value_set_int(value, zconst_zero);  // parsed only: not called
  } else {
    take_result(value, &records.args[0]);
  }
  cursor->token = TOK_VALUE;
  return TCL_OK;
}

}  // namespace

int expr_call(Tcl_Interp* interp, ExprCursor* cursor, ExprValue* value, ExprContext* ctx) {
  CallRecords records;
  const char* name = cursor->pos;
  const char* p = name;
  while (is_name_char(*p)) ++p;
  cursor->pos = p;
  if (!expect(cursor, '(', TOK_OPEN)) return syntax_error(interp, cursor);

  NameText text(name, p);
  Tcl_HashEntry* entry =
      ctx->mathFuncTable != nullptr ? Tcl_FindHashEntry(ctx->mathFuncTable, text.get()) : nullptr;
  const auto* f = entry != nullptr ? static_cast<const FuncEntry*>(Tcl_GetHashValue(entry)) : nullptr;
  if (f == nullptr) return call_tcl_function(interp, cursor, value, ctx, text.get());

  if (f->argCount == kVariadicArgs) return call_variadic(interp, cursor, value, ctx, *f, records);
  if (f->argCount == 0) {
    if (!expect(cursor, ')', TOK_CLOSE)) return syntax_error(interp, cursor);
  }
  for (int i = 0; i < f->argCount; ++i) {
    int code = read_argument(interp, cursor, value, ctx, &records.args[i], f->argTypes[i]);
    if (code != TCL_OK) return code;
    const bool last = i == f->argCount - 1;
    if (cursor->token == (last ? TOK_CLOSE : TOK_COMMA)) continue;
    if (last && cursor->token == TOK_COMMA) {
      return return_error(interp, {ErrorClass::kParse, "too many arguments for math function"});
    }
    if (!last && cursor->token == TOK_CLOSE) {
      return return_error(interp, kTooFewArguments);
    }
    return syntax_error(interp, cursor);
  }

  if (value->strValue.skip != 0) {
    value_set_int(value, zconst_zero);  // parsed only: not called
  } else {
    int code = finish_call(interp, f, records, ctx, value);
    if (code != TCL_OK) return code;
  }
  cursor->token = TOK_VALUE;
  return TCL_OK;
}

// ---------------------------------------------------------- result cache
struct FuncCache {
  struct Entry {
    MathOp operation;  // null: unused
    Rational* args[2];  // one reference each; null when the function takes fewer
    Rational* result;   // one reference
  };
  Entry entries[kFuncCacheSize];
  int next;  // the entry to replace next (round robin)
};

namespace {

bool cacheable(const Rational* q) {
  return q == nullptr || q->num.len + q->den.len <= kFuncCacheMaxDigits;
}

bool same_arg(const Rational* a, const Rational* b) {
  return a == b || (a != nullptr && b != nullptr && qcmp(a, b) == 0);
}

void clear_entry(FuncCache::Entry& e) noexcept {
  qfree(e.args[0]);
  qfree(e.args[1]);
  qfree(e.result);
  e = FuncCache::Entry{nullptr, {nullptr, nullptr}, nullptr};
}

// operation(x, y) at the interpreter's bound, from the cache when it holds
// the call; compute makes the result otherwise. y is null for one argument,
// x and y for none.
template <class Compute>
Rational* cached_call(ExprContext* ctx, MathOp operation, const Rational* x, const Rational* y,
                      Compute compute) {
  if (!cacheable(x) || !cacheable(y)) return compute();
  FuncCache* cache = ctx->funcCache;
  if (cache != nullptr) {
    for (FuncCache::Entry& e : cache->entries) {
      if (e.operation == operation && same_arg(e.args[0], x) && same_arg(e.args[1], y)) {
        return qlink(e.result);
      }
    }
  }
  WorkMeter meter;
  QRef r(compute());
  if (!meter.cheap()) return r.release();  // a long computation stays stoppable
  if (cache == nullptr) {
    cache = static_cast<FuncCache*>(qx_alloc(sizeof(FuncCache)));
    *cache = FuncCache{};
    ctx->funcCache = cache;
  }
  FuncCache::Entry& e = cache->entries[cache->next];
  cache->next = (cache->next + 1) % kFuncCacheSize;
  clear_entry(e);
  e = FuncCache::Entry{operation, {x ? qlink(x) : nullptr, y ? qlink(y) : nullptr}, qlink(r)};
  return r.release();
}

}  // namespace

void clear_func_cache(ExprContext* ctx) noexcept {
  if (ctx->funcCache == nullptr) return;
  for (FuncCache::Entry& e : ctx->funcCache->entries) clear_entry(e);
  ctx->funcCache->next = 0;
}

void free_func_cache(ExprContext* ctx) noexcept {
  clear_func_cache(ctx);
  qx_free(ctx->funcCache);
  ctx->funcCache = nullptr;
}

// ---------------------------------------------------------- rounding
namespace {

// One call of a real row: y is null for a function of one argument.
struct RealCall {
  MathOp operation;
  const Rational* x;
  const Rational* y;
};

const RealCall& call_of(const void* args) { return *static_cast<const RealCall*>(args); }

Rational* approximate(const void* args, const Rational* eps) {
  const RealCall& c = call_of(args);
  return c.y == nullptr ? as<Real1>(c.operation)(c.x, eps) : as<Real2>(c.operation)(c.x, c.y, eps);
}

// The rows whose values can be decimal midpoints, and the test of each.
bool pow_is(const void* args, const Rational* m) { return qpower_is(call_of(args).x, call_of(args).y, m); }
bool root_is(const void* args, const Rational* m) {
  QRef inverse(qinv(call_of(args).y));
  return qpower_is(call_of(args).x, inverse, m);
}

}  // namespace

Rational* real_value(const ExprContext* ctx, MathOp operation, const Rational* x, const Rational* y) {
  const RealCall call{operation, x, y};
  if (ctx->rounding != QX_ROUND_NEAREST) return approximate(&call, ctx->epsilon);
  // ceil, floor, fmod and frem are exact arithmetic, which no rounding
  // mode changes.
  if (operation == op(qceil) || operation == op(qfloor) || operation == op(fmod_op) || operation == op(frem_op))
    return approximate(&call, ctx->epsilon);
  if (operation == op(qsqrt)) return qsqrt_nearest(x, ctx->precision, ctx->epsilon);
  if (operation == op(qhypot)) {
    QRef x2(qsquare(x)), y2(qsquare(y)), sum(qadd(x2, y2));
    return qsqrt_nearest(sum, ctx->precision, ctx->epsilon);
  }
  RealValue value{approximate, &call};
  if (operation == op(qpower)) {
    value.equals = pow_is;
    value.exact = qis_int(y);  // qpowi
  } else if (operation == op(qroot)) {
    value.equals = root_is;
    value.exact = qis_one(y);  // x itself
  }
  return qnearest(value, ctx->precision, ctx->epsilon);
}

Rational* real_power(const ExprContext* ctx, const Rational* x, const Rational* y) {
  return real_value(ctx, op(qpower), x, y);
}

// ---------------------------------------------------------- wrappers
int call_real1(MathOp operation, Tcl_Interp*, ExprValue* args, ExprContext* ctx,
               ExprValue* result) {
  const Rational* x = args[0].rational;
  value_set_rational(result, cached_call(ctx, operation, x, nullptr,
                                         [&] { return real_value(ctx, operation, x, nullptr); }));
  return TCL_OK;
}

int call_real2(MathOp operation, Tcl_Interp*, ExprValue* args, ExprContext* ctx,
               ExprValue* result) {
  const Rational* x = args[0].rational;
  const Rational* y = args[1].rational;
  value_set_rational(result,
                     cached_call(ctx, operation, x, y, [&] { return real_value(ctx, operation, x, y); }));
  return TCL_OK;
}

int call_exact2(MathOp operation, Tcl_Interp*, ExprValue* args, ExprContext*, ExprValue* result) {
  value_set_rational(result, as<Exact2>(operation)(args[0].rational, args[1].rational));
  return TCL_OK;
}

int call_int1(MathOp operation, Tcl_Interp*, ExprValue* args, ExprContext*, ExprValue* result) {
  ZOwner r;
  as<Int1>(operation)(args[0].integer, r.out());
  value_set_int(result, r.release());
  return TCL_OK;
}

int call_int2(MathOp operation, Tcl_Interp*, ExprValue* args, ExprContext*, ExprValue* result) {
  ZOwner r;
  as<Int2>(operation)(args[0].integer, args[1].integer, r.out());
  value_set_int(result, r.release());
  return TCL_OK;
}

int call_int3(MathOp operation, Tcl_Interp*, ExprValue* args, ExprContext*, ExprValue* result) {
  ZOwner r;
  as<Int3>(operation)(args[0].integer, args[1].integer, args[2].integer, r.out());
  value_set_int(result, r.release());
  return TCL_OK;
}

int call_abs(MathOp, Tcl_Interp*, ExprValue* args, ExprContext*, ExprValue* result) {
  const ExprValue& x = args[0];
  if (x.type == TYPE_RATIONAL) {
    value_set_rational(result, qis_neg(x.rational) ? qneg(x.rational) : qlink(x.rational));
  } else {
    set_copy(result, x.integer);
    result->integer.sign = 0;
  }
  return TCL_OK;
}

int call_double(MathOp, Tcl_Interp*, ExprValue* args, ExprContext*, ExprValue* result) {
  const ExprValue& x = args[0];
  if (x.type == TYPE_RATIONAL) {
    set_copy(result, x.rational);
  } else {
    set_copy(result, x.integer);
    value_to_rational(result);
  }
  return TCL_OK;
}

int call_int(MathOp, Tcl_Interp*, ExprValue* args, ExprContext*, ExprValue* result) {
  const ExprValue& x = args[0];
  if (x.type == TYPE_RATIONAL) {
    set_copy(result, x.rational);
    value_to_int(result);
  } else {
    set_copy(result, x.integer);
  }
  return TCL_OK;
}

int call_round(MathOp, Tcl_Interp*, ExprValue* args, ExprContext*, ExprValue* result) {
  const ExprValue& x = args[0];
  if (x.type == TYPE_RATIONAL) {
    value_set_rational(result, qround(x.rational, 0));
    value_to_int(result);
  } else {
    set_copy(result, x.integer);
  }
  return TCL_OK;
}

int call_pi(MathOp, Tcl_Interp*, ExprValue*, ExprContext* ctx, ExprValue* result) {
  const MathOp pi = op(qpi_op);
  value_set_rational(result,
                     cached_call(ctx, pi, nullptr, nullptr, [&] { return real_value(ctx, pi, nullptr, nullptr); }));
  return TCL_OK;
}

// ---------------------------------------------------------- table-only operations
Rational* qceil(const Rational* x, const Rational*) {
  if (qis_int(x)) return qlink(x);
  // qint truncates toward zero, which is the ceiling of a negative value.
  QRef t(qis_neg(x) ? qlink(x) : qadd(x, qone));
  return qint(t);
}

Rational* qfloor(const Rational* x, const Rational*) {
  if (qis_int(x)) return qlink(x);
  QRef t(qis_neg(x) ? qsub(x, qone) : qlink(x));
  return qint(t);
}

Rational* qlog10(const Rational* x, const Rational* epsilon) {
  // With a and b within e of ln x and ln 10, a/b is within
  // e (1/b + |ln x| / b^2) < e (1 + |ln x|) of log10 x, and |ln x| is below
  // the bit length of the numerator plus that of the denominator. Taking e
  // that much below epsilon (and 16 times more) keeps the quotient within
  // epsilon/16, so the rounding below gives exact powers of ten exactly.
  const int bits = zhighbit(x->num) + zhighbit(x->den) + 2;
  int k = 4;
  for (int b = bits; b > 0; b >>= 1) ++k;
  QRef fine(qscale(epsilon, -k));
  QRef ten(itoq(10));
  QRef a(qln(x, fine));
  QRef b(qln(ten, fine));
  QRef q(qdiv(a, b));
  return qround(q, zlog10(epsilon->den));
}

void zintsqrt(BigInt n, BigInt* res) {
  if (zis_neg(n)) raise_error(ErrorClass::kDomain, "square root of negative argument");
  zsqrt(n, res);
}

void zlfactor(BigInt n, BigInt count, BigInt* res) { itoz(zlowfactor(n, ztoi(count)), res); }

void zisprime(BigInt n, BigInt count, BigInt* res) {
  itoz(zprimetest(n, ztoi(count)) != 0 ? 1 : 0, res);
}

void zisrelprime(BigInt a, BigInt b, BigInt* res) { itoz(zrelprime(a, b) != 0 ? 1 : 0, res); }

}  // namespace qx
