// Compiled expressions: the parsed form of a short expression, so that a
// word evaluated again and again (a loop body) is read only once. The
// one-pass evaluator stays the definition: a text is compiled only when it
// lies in a subset where the compiled run does exactly what the one-pass
// run does, step for step. The subset has no &&, || or ?: (nothing is ever
// skipped), no quoted or braced words or backslashes outside brackets,
// only simple $name variables, and [commands] only of literal words and
// simple variables (run as the one-pass evaluator runs them: bracket.cc);
// it must parse without error, call only known functions with the right
// number of arguments, and have literals that read without error. Then the
// one-pass evaluator reads variables, runs commands, applies operators and
// calls functions in the order of a post-order walk of the tree, with the
// same conversions and the same messages, which is what the run below
// does.
#include <cstdint>
#include <cstring>
#include <new>

#include "base/builtins.h"
#include "expr/expr.h"
#include "rational/ascii.h"

namespace qx {

namespace {
enum NodeKind : int { kInt, kRational, kVar, kCommand, kUnary, kBinary, kCall };

// Limits of the compiled subset: longer or deeper texts are left to the
// one-pass evaluator (whose own depth checks then apply).
constexpr int kProgramText = 200;
constexpr int kProgramNodes = 64;
constexpr int kProgramDepth = 24;
}  // namespace

struct ExprProgram {
  struct Node {
    int kind;
    int op;                      // kUnary, kBinary: the token kind
    int a, b;                    // kUnary: a; kBinary: a op b
    int args[kMaxMathArgs];      // kCall
    FuncEntry func;              // kCall: a copy of the table's entry
    BigInt integer;              // kInt, owned
    bool fits;                   // kInt: integer fits a machine word, as word
    std::int64_t word;
    Rational* rational;          // kRational, one reference
    // kVar: the name, as the object Tcl_GetVar2Ex would make of it; kept,
    // so that Tcl's lookup can cache where the variable is.
    Tcl_Obj* name;
    BracketScript* script;       // kCommand, owned
  };
  long refs;
  int count;   // nodes in use
  int root;
  Node* nodes;  // in the same block, just after the record
};

namespace {

// Integers that fit a machine word: a node whose operands are such
// integers, with an operator whose word result is the exact one (no
// overflow), gives its result as a word and makes no value; any other node
// turns the words it was given into values and runs the evaluator's own
// operator code. Both ways read variables and apply operators in the same
// order and give the same integer.
constexpr int kWord = -1;  // run's answer: the result is in *word, value untouched

// The operand a text reads as (expr_from_text), when it is a plain decimal
// integer of a machine word: an optional sign and digits without a leading
// zero (so no other base), nothing before or after. Other texts, which may
// read otherwise, go to the evaluator's reader.
bool word_of_text(const char* text, std::int64_t* w) {
  constexpr int kWordDecimalDigits = 18;  // below 10^18 < 2^63
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (*p == '0') {
    if (p[1] != '\0') return false;
    *w = 0;
    return true;
  }
  std::int64_t v = 0;
  const char* digits = p;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (p - digits == kWordDecimalDigits) return false;
    v = v * 10 + (*p - '0');
  }
  if (p == digits || *p != '\0') return false;
  *w = negative ? -v : v;
  return true;
}

// The operand a Tcl object holds: kWord with it in *word when it is a
// word, else TCL_OK with it in value (or an error).
int operand_of_obj(Tcl_Interp* interp, Tcl_Obj* obj, ExprValue* value, std::int64_t* word,
                   ExprContext*) {
  // value_from_var, with the words taken apart.
  if (word_of_obj(obj, word)) return kWord;
  if (value_from_obj(obj, value) || bignum_of_obj(obj, value)) return TCL_OK;
  const char* text = Tcl_GetString(obj);
  if (word_of_text(text, word)) return kWord;
  return expr_from_text(interp, text, value);
}

// op applied to words l and r into *out; false when the exact result may
// not be a word, or op is not one done here.
bool word_binary(int op, std::int64_t l, std::int64_t r, std::int64_t* out) {
  switch (op) {
    case TOK_ADD: return !add_overflows(l, r, out);
    case TOK_SUB: return !sub_overflows(l, r, out);
    case TOK_MUL: return !mul_overflows(l, r, out);
    case TOK_LT: *out = l < r; return true;
    case TOK_GT: *out = l > r; return true;
    case TOK_LE: *out = l <= r; return true;
    case TOK_GE: *out = l >= r; return true;
    case TOK_EQ: *out = l == r; return true;
    case TOK_NE: *out = l != r; return true;
    default: return false;
  }
}

bool word_unary(int op, std::int64_t a, std::int64_t* out) {
  switch (op) {
    case TOK_NEG: return !sub_overflows(std::int64_t{0}, a, out);
    case TOK_POS: *out = a; return true;
    default: return false;
  }
}

// A recursive-descent parser of the subset, shaped like the one-pass
// evaluator: parse mirrors expr_value, next mirrors expr_token. Any text
// outside the subset makes it fail, and the one-pass evaluator runs.
class Compiler {
 public:
  Compiler(Tcl_Interp* interp, const char* text, ExprContext* ctx, ExprProgram* prog)
      : interp_(interp), ctx_(ctx), prog_(prog), cursor_{text, text, TOK_END} {}

  bool compile() {
    const int root = parse(-1);
    if (root < 0 || token_ != TOK_END) return false;
    prog_->root = root;
    return true;
  }

 private:
  int add(int kind) {
    if (prog_->count == kProgramNodes) return -1;
    const int n = prog_->count++;
    ExprProgram::Node& node = prog_->nodes[n];
    node.kind = kind;
    return n;
  }

  // Reads the next token; an operand becomes node_. False outside the
  // subset.
  bool next() {
    const char* p = cursor_.pos;
    while (is_blank(*p)) ++p;
    cursor_.pos = p;
    const char c = *p;
    if (c == '$') return variable(p);
    if (c == '[') return command(p);
    if (c == '"' || c == '{' || c == '\\') return false;
    if (is_letter(c)) return call();
    // Numbers and operators: the evaluator's own lexer (an operand here
    // is a literal, read exactly as the one-pass run reads it).
    if (expr_token(interp_, &cursor_, scratch_.get(), ctx_) != TCL_OK) return false;
    token_ = cursor_.token;
    if (token_ != TOK_VALUE) return true;
    if (scratch_->type == TYPE_INT) {
      node_ = add(kInt);
      if (node_ < 0) return false;
      ExprProgram::Node& node = prog_->nodes[node_];
      zcopy(scratch_->integer, &node.integer);
      node.fits = word_value(node.integer, &node.word);
    } else {
      node_ = add(kRational);
      if (node_ < 0) return false;
      prog_->nodes[node_].rational = qlink(scratch_->rational);
    }
    return true;
  }

  bool variable(const char* p) {
    const char* q = p + 1;
    while (is_name_char(*q)) ++q;
    const int length = static_cast<int>(q - p - 1);
    if (length == 0 || *q == '(') return false;  // a lone $, ${...} or an array element
    node_ = add(kVar);
    if (node_ < 0) return false;
    Tcl_Obj* name = Tcl_NewStringObj(p + 1, length);
    Tcl_IncrRefCount(name);
    prog_->nodes[node_].name = name;
    cursor_.pos = q;
    token_ = TOK_VALUE;
    return true;
  }

  // [script], ending where the one-pass scanner ends it (an unclosed
  // bracket runs to the end of the text).
  bool command(const char* p) {
    bool tooDeep = false;
    const char* e = scan_script_end(p + 1, 1, &tooDeep);
    if (tooDeep) return false;
    BracketScript* script = bracket_compile(p + 1, static_cast<int>(e - (p + 1)));
    if (script == nullptr) return false;
    node_ = add(kCommand);
    if (node_ < 0) {
      bracket_free(script);
      return false;
    }
    prog_->nodes[node_].script = script;
    cursor_.pos = *e == ']' ? e + 1 : e;
    token_ = TOK_VALUE;
    return true;
  }

  // name(arguments), as expr_call reads it.
  bool call() {
    const char* name = cursor_.pos;
    const char* p = name;
    while (is_name_char(*p)) ++p;
    const char* q = p;
    while (is_blank(*q)) ++q;
    char text[64];
    const std::size_t length = static_cast<std::size_t>(p - name);
    if (*q != '(' || length >= sizeof text || ctx_->mathFuncTable == nullptr) return false;
    std::memcpy(text, name, length);
    text[length] = '\0';
    Tcl_HashEntry* entry = Tcl_FindHashEntry(ctx_->mathFuncTable, text);
    if (entry == nullptr) return false;
    const auto* f = static_cast<const FuncEntry*>(Tcl_GetHashValue(entry));
    if (f->argCount < 0 || f->argCount > kMaxMathArgs) return false;  // any number of arguments
    const int n = add(kCall);
    if (n < 0) return false;
    prog_->nodes[n].func = *f;
    cursor_.pos = q + 1;
    if (f->argCount == 0) {
      const char* r = cursor_.pos;
      while (is_blank(*r)) ++r;
      if (*r != ')') return false;
      cursor_.pos = r + 1;
    }
    for (int i = 0; i < f->argCount; ++i) {
      const int arg = parse(-1);
      if (arg < 0) return false;
      prog_->nodes[n].args[i] = arg;
      if (token_ != (i == f->argCount - 1 ? TOK_CLOSE : TOK_COMMA)) return false;
    }
    node_ = n;
    token_ = TOK_VALUE;
    return true;
  }

  // One sub-expression of operators binding more tightly than prec, as
  // expr_value evaluates it; the node, or -1. token_ is then the first
  // token not used.
  int parse(int prec) {
    if (++depth_ > kProgramDepth) return -1;
    int result = parse_level(prec);
    --depth_;
    return result;
  }

  int parse_level(int prec) {
    if (!next()) return -1;
    int left;
    if (token_ == TOK_OPEN) {
      left = parse(-1);
      if (left < 0 || token_ != TOK_CLOSE || !next()) return -1;
    } else if (token_ == TOK_SUB || token_ == TOK_ADD || token_ == TOK_NOT ||
               token_ == TOK_BITNOT) {
      const int op = token_ == TOK_SUB ? TOK_NEG : token_ == TOK_ADD ? TOK_POS : token_;
      const int operand = parse(kUnaryPrecedence);
      if (operand < 0) return -1;
      left = add(kUnary);
      if (left < 0) return -1;
      prog_->nodes[left].op = op;
      prog_->nodes[left].a = operand;
    } else if (token_ == TOK_VALUE) {
      left = node_;
      if (!next()) return -1;
    } else {
      return -1;
    }
    for (;;) {
      const int op = token_;
      if (op == TOK_END || op == TOK_CLOSE || op == TOK_COMMA) return left;
      if (op < TOK_MUL || op > TOK_BITOR) return -1;  // not in the subset, or no operator
      if (kOpPrecedence[op] <= prec) return left;
      const int right = parse(kOpPrecedence[op]);
      if (right < 0) return -1;
      const int n = add(kBinary);
      if (n < 0) return -1;
      prog_->nodes[n].op = op;
      prog_->nodes[n].a = left;
      prog_->nodes[n].b = right;
      left = n;
    }
  }

  Tcl_Interp* interp_;
  ExprContext* ctx_;
  ExprProgram* prog_;
  ExprCursor cursor_;
  ValueScope scratch_;
  int token_ = TOK_END;
  int node_ = -1;
  int depth_ = 0;
};

static_assert(sizeof(ExprProgram) % alignof(ExprProgram::Node) == 0);

// A program with room for n nodes, none used yet.
ExprProgram* new_program(int n) {
  auto* prog = static_cast<ExprProgram*>(
      qx_alloc(sizeof(ExprProgram) + sizeof(ExprProgram::Node) * static_cast<std::size_t>(n)));
  prog->refs = 1;
  prog->count = 0;
  prog->root = -1;
  prog->nodes = reinterpret_cast<ExprProgram::Node*>(prog + 1);
  for (int i = 0; i < n; ++i) {
    prog->nodes[i].integer = zconst_zero;
    prog->nodes[i].fits = false;
    prog->nodes[i].rational = nullptr;
    prog->nodes[i].name = nullptr;
    prog->nodes[i].script = nullptr;
  }
  return prog;
}

// Runs node n: TCL_OK with the result in value, kWord with it in *word, or
// an error code.
int run(Tcl_Interp* interp, const ExprProgram* prog, int n, ExprValue* value, std::int64_t* word,
        ExprContext* ctx) {
  const ExprProgram::Node& node = prog->nodes[n];
  switch (node.kind) {
    case kInt: {
      if (node.fits) {
        *word = node.word;
        return kWord;
      }
      ZOwner z;
      zcopy(node.integer, z.out());
      value_set_int(value, z.release());
      return TCL_OK;
    }
    case kRational:
      value_set_rational(value, qlink(node.rational));
      return TCL_OK;
    case kVar: {
      // Tcl_GetVar2Ex(name) is Tcl_ObjGetVar2 of a fresh object holding name.
      Tcl_Obj* v = Tcl_ObjGetVar2(interp, node.name, nullptr, TCL_LEAVE_ERR_MSG);
      if (v == nullptr) return TCL_ERROR;
      Tcl_ResetResult(interp);
      return operand_of_obj(interp, v, value, word, ctx);
    }
    case kCommand: {
      int code = bracket_run(interp, node.script);
      if (code != TCL_OK) return code;
      // The result is read as the one-pass run reads the command's text.
      Tcl_Obj* result = Tcl_GetObjResult(interp);
      Tcl_IncrRefCount(result);
      code = operand_of_obj(interp, result, value, word, ctx);
      Tcl_DecrRefCount(result);
      if (code != TCL_ERROR) Tcl_ResetResult(interp);
      return code;
    }
    case kUnary: {
      std::int64_t a;
      int code = run(interp, prog, node.a, value, &a, ctx);
      if (code == kWord) {
        if (word_unary(node.op, a, word)) return kWord;
        value_set_word(value, a);
      } else if (code != TCL_OK) {
        return code;
      }
      return apply_unary(interp, node.op, value);
    }
    case kBinary: {
      std::int64_t l, r;
      const int left = run(interp, prog, node.a, value, &l, ctx);
      if (left != TCL_OK && left != kWord) return left;
      // A word literal on the right needs no record when the word result
      // is exact (running a literal has no effect, so the general way
      // below may run it again).
      const ExprProgram::Node& rightNode = prog->nodes[node.b];
      if (left == kWord && rightNode.kind == kInt && rightNode.fits &&
          word_binary(node.op, l, rightNode.word, word)) {
        return kWord;
      }
      ValueScope two;
      const int right = run(interp, prog, node.b, two.get(), &r, ctx);
      if (right != TCL_OK && right != kWord) return right;
      if (left == kWord && right == kWord && word_binary(node.op, l, r, word)) return kWord;
      if (left == kWord) value_set_word(value, l);
      if (right == kWord) value_set_word(two.get(), r);
      return apply_binary(interp, node.op, value, two.get(), ctx);
    }
    default: {  // kCall
      CallRecords records;
      for (int i = 0; i < node.func.argCount; ++i) {
        std::int64_t a;
        int code = run(interp, prog, node.args[i], value, &a, ctx);
        if (code == kWord) {
          value_set_word(value, a);
        } else if (code != TCL_OK) {
          return code;
        }
        if (value->type == TYPE_STRING) {
          return return_error(interp, kNotNumericArgument);
        }
        store_argument(&records.args[i], *value, node.func.argTypes[i]);
      }
      return finish_call(interp, &node.func, records, ctx, value);
    }
  }
}

}  // namespace

ExprProgram* expr_compile(Tcl_Interp* interp, const char* text, ExprContext* ctx,
                          bool* noMemory) noexcept {
  *noMemory = false;
  if (std::strlen(text) > static_cast<std::size_t>(kProgramText)) return nullptr;
  // Compiled with room for the most nodes, then moved into a block of the
  // size used, since the program lives as long as its word.
  ExprProgram* work = nullptr;
  try {
    build_math_table(ctx);
    work = new_program(kProgramNodes);
    if (Compiler(interp, text, ctx, work).compile()) {
      ExprProgram* prog = new_program(work->count);
      std::memcpy(prog->nodes, work->nodes, sizeof(ExprProgram::Node) * work->count);
      prog->count = work->count;
      prog->root = work->root;
      work->count = 0;  // its nodes now belong to prog
      program_release(work);
      return prog;
    }
  } catch (const ArithError& e) {
    *noMemory = e.cls == ErrorClass::kMemory;
  } catch (const std::bad_alloc&) {
    *noMemory = true;
  } catch (...) {
    // A literal that does not read: the one-pass run
    // reports it.
  }
  program_release(work);
  return nullptr;
}

void program_link(ExprProgram* prog) noexcept { ++prog->refs; }

void program_release(ExprProgram* prog) noexcept {
  if (prog == nullptr || --prog->refs > 0) return;
  for (int i = 0; i < prog->count; ++i) {
    zfree(prog->nodes[i].integer);
    qfree(prog->nodes[i].rational);
    if (prog->nodes[i].name != nullptr) Tcl_DecrRefCount(prog->nodes[i].name);
    bracket_free(prog->nodes[i].script);
  }
  qx_free(prog);
}

int expr_run(Tcl_Interp* interp, const ExprProgram* prog, ExprValue* value, ExprContext* ctx) {
  std::int64_t word;
  const int code = run(interp, prog, prog->root, value, &word, ctx);
  if (code != kWord) return code;
  // A result object no one else holds takes the integer in place, which
  // makes no object and frees none.
  Tcl_Obj* result = Tcl_GetObjResult(interp);
  if (Tcl_IsShared(result)) {
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(word)));
  } else {
    Tcl_SetWideIntObj(result, static_cast<Tcl_WideInt>(word));
  }
  return TCL_OK;
}

}  // namespace qx
