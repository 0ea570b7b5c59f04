// The functions the library exports to Tcl and other extensions, each
// behind the one exception boundary: the evaluation and format entry
// points, the formatter with the output buffers its callers read, the
// number reader and the rounding setting.
#include <atomic>

#include "binding/binding.h"

// An output buffer opened by Qx_OutputOpen; the open ones of a thread form
// a stack through enclosing, innermost first.
struct Qx_Output {
  qx::Diversion* buffer;
  Qx_Output* enclosing;
  bool failed;  // a Qprintf into it failed
};

namespace qx {
namespace {

thread_local Qx_Output* open_outputs = nullptr;
// Outputs open on all threads: a load of it costs less in every evaluation
// than one of the thread's own list.
std::atomic<int> outputs_anywhere{0};

// The output buffers an evaluation or a qxformat leaves open (an
// interrupted printing's) are dropped when it ends. While a foreign caller
// has a Qx_Output open, the thread's buffers are set aside for the run
// instead, so that it neither writes into nor drops the caller's; only
// then, since the swap costs two calls. Measured with callgrind over
// $i*2+1, [set x] * 3 and $i * 2.5 + sqrt(2): 27 instructions more per
// evaluation with the swap always made, 11 with the thread's list read
// first, 6 with the process-wide count read first.
class OutputScope {
 public:
  OutputScope() noexcept
      : saved_(outputs_anywhere.load(std::memory_order_relaxed) != 0 && open_outputs != nullptr
                   ? out_swap_stack(nullptr)
                   : nullptr) {}
  ~OutputScope() {
    out_cleardiversions();
    if (saved_ != nullptr) out_swap_stack(saved_);
  }
  OutputScope(const OutputScope&) = delete;
  OutputScope& operator=(const OutputScope&) = delete;

 private:
  Diversion* saved_;  // the buffers set aside; null when none were
};

// Makes the evaluated value the interpreter result. A number keeps its
// value in the result object, whose text (made when it is asked for) is the
// one the number prints as: an integer that fits a machine word becomes a
// Tcl integer, any other number a Quorix value. A string is copied.
void set_value_result(Tcl_Interp* interp, ExprValue* value, const ExprContext& ctx) {
  std::int64_t word;
  if (value->type == TYPE_INT && word_value(value->integer, &word)) {
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(word)));
    return;
  }
  if (value->type == TYPE_INT || value->type == TYPE_RATIONAL) {
    Tcl_SetObjResult(interp, value_obj(value, &ctx));
    return;
  }
  Tcl_SetResult(interp, value->strValue.buffer, TCL_VOLATILE);
}

// The exact value of an evaluation not nested in another, for the program
// that asked for it (QxExactValue).
void keep_exact_value(InterpState* state, const ExprValue* value) {
  Tcl_Obj* exact = exact_value_obj(value);
  if (exact != nullptr) Tcl_IncrRefCount(exact);
  if (state->exactValue.value != nullptr) Tcl_DecrRefCount(state->exactValue.value);
  state->exactValue.value = exact;
}

// The mode of the evaluation running in a context, restored when it ends:
// an evaluation nested through a bracketed command has a mode of its own.
class ModeScope {
 public:
  ModeScope(ExprContext* ctx, bool exact) noexcept : ctx_(ctx), saved_(ctx->exact) {
    ctx->exact = exact;
  }
  ~ModeScope() { ctx_->exact = saved_; }
  ModeScope(const ModeScope&) = delete;
  ModeScope& operator=(const ModeScope&) = delete;

 private:
  ExprContext* ctx_;
  bool saved_;
};

// One evaluation in the given mode: run(value) fills the result value; it
// becomes the interpreter result, every failure a Tcl error.
template <class Run>
int evaluate(Tcl_Interp* interp, InterpState* state, bool exact, Run run) {
  NestingScope nesting;
  ModeScope mode(&state->expr, exact);
  OutputScope output;
  return guarded_call(interp, [&] {
    ValueScope value;
    int rc = run(value.get());
    // A value left TYPE_NONE is already the result (expr_run).
    if (rc == TCL_OK && value->type != TYPE_NONE) {
      if (state->exactValue.keep && state->running == 1) keep_exact_value(state, value.get());
      set_value_result(interp, value.get(), state->expr);
    }
    return rc;
  });
}

}  // namespace

int evaluate_expression(Tcl_Interp* interp, const char* text, InterpState* state, bool exact) {
  return evaluate(interp, state, exact, [&](ExprValue* value) {
    return expr_top(interp, text != nullptr ? text : "", value, &state->expr);
  });
}

int run_program(Tcl_Interp* interp, const ExprProgram* prog, InterpState* state) {
  return evaluate(interp, state, false, [&](ExprValue* value) {
    return expr_run(interp, prog, value, &state->expr);
  });
}

}  // namespace qx

extern "C" {

QX_EXPORT int Qx_ExprString(Tcl_Interp* interp, const char* text, InterpState* state) {
  return qx::evaluate_expression(interp, text, state, false);
}

QX_EXPORT int Qx_FormatString(Tcl_Interp* interp, int argc, const char* argv[]) {
  // An arithmetic error while a value is read or printed ends this command,
  // not an enclosing evaluation.
  qx::OutputScope scope;
  return qx::guarded_call(interp, [&] {
    qx::ScopedDiversion output;
    qx::qprintf(argc - 1, argv == nullptr ? nullptr : argv + 1);
    qx::OutText text = output.take();
    Tcl_SetResult(interp, text.get(), TCL_VOLATILE);
    return TCL_OK;
  });
}

QX_EXPORT void Qprintf(int count, const char** words) {
  // The output written to is the innermost open one only while its buffer
  // is the current one (not, say, inside an evaluation it encloses).
  Qx_Output* target = qx::open_outputs;
  if (target != nullptr && target->buffer != qx::out_top()) target = nullptr;
  if (!qx::guarded_for_caller([&] { qx::qprintf(count, words); }) && target != nullptr) {
    target->failed = true;
  }
}

QX_EXPORT Qx_Output* Qx_OutputOpen(void) {
  Qx_Output* out = nullptr;
  qx::guarded_for_caller([&] {
    auto* fresh = static_cast<Qx_Output*>(qx::qx_alloc(sizeof(Qx_Output)));
    try {
      *fresh = Qx_Output{qx::out_divert(), qx::open_outputs, false};
    } catch (...) {
      qx::qx_free(fresh);
      throw;
    }
    qx::open_outputs = out = fresh;
    qx::outputs_anywhere.fetch_add(1, std::memory_order_relaxed);
  });
  return out;
}

QX_EXPORT char* Qx_OutputClose(Qx_Output* out) {
  if (out == nullptr || out != qx::open_outputs) return nullptr;
  qx::open_outputs = out->enclosing;
  qx::outputs_anywhere.fetch_sub(1, std::memory_order_relaxed);
  const Qx_Output closed = *out;
  qx::qx_free(out);
  char* text = nullptr;
  if (!qx::guarded_for_caller([&] { text = qx::out_take(closed.buffer); })) return nullptr;
  if (!closed.failed) return text;
  qx::qx_free(text);
  return nullptr;
}

QX_EXPORT void Qx_Free(void* block) { qx::qx_free(block); }

// A failure is reported through the innermost Quorix evaluation, if any,
// and the text is taken as holding no number.
QX_EXPORT Rational* Atoq(const char* text, const char** end) {
  const char* ignored = nullptr;
  if (end == nullptr) end = &ignored;
  Rational* q = nullptr;
  if (qx::guarded_for_caller([&] { q = qx::atoq(text, end); })) return q;
  *end = text;
  return qx::qlink(qx::qzero);
}

QX_EXPORT void Qx_FreeRational(Rational* q) { qx::qfree(q); }

QX_EXPORT int Qx_GetRounding(InterpState* state) { return state->expr.rounding; }

// Through the variable, whose trace changes the setting: the two stay in
// step, and a refusal reads as a refused write does.
QX_EXPORT int Qx_SetRounding(InterpState* state, int mode) {
  const char* name = mode == QX_ROUND_BOUND ? "bound" : mode == QX_ROUND_NEAREST ? "nearest" : "";
  if (Tcl_SetVar2(state->interp, qx::kRoundingVar, nullptr, name, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) == nullptr) {
    return TCL_ERROR;
  }
  return TCL_OK;
}

}  // extern "C"
