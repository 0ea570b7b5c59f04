// Package entry, the two commands and the lifetime of the per-interpreter
// record.
#include <cstddef>
#include <cstring>
#include <memory>

#include "base/tclcompat.h"
#include "binding/binding.h"
#include "base/platform.h"
#include "integer/integer.h"

namespace qx {
namespace {

constexpr const char* kExprCommand = "quorix";
constexpr const char* kFormatCommand = "qxformat";
constexpr const char* kPackage = "Quorix";
constexpr const char* kVersion = QUORIX_VERSION;
constexpr const char* kExactOption = "-exact";

void wrong_args(Tcl_Interp* interp, const char* name) {
  Tcl_AppendResult(interp, "wrong # args: should be \"", name, " arg ?arg ...?\"", nullptr);
  Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", nullptr);
}

void FreeInterpState(InterpState* state) {
  Tcl_UntraceVar2(state->interp, state->varName, nullptr, kTraceFlags, PrecisionTrace, state);
  Tcl_UntraceVar2(state->interp, kRoundingVar, nullptr, kTraceFlags, RoundingTrace, state);
  // The package loaded again into the interpreter has a record of its own.
  if (Tcl_GetAssocData(state->interp, QX_EXACT_VALUE_KEY, nullptr) == &state->exactValue) {
    Tcl_DeleteAssocData(state->interp, QX_EXACT_VALUE_KEY);
  }
  if (state->exactValue.value != nullptr) Tcl_DecrRefCount(state->exactValue.value);
  free_math_table(&state->expr);
  free_func_cache(&state->expr);
  release_epsilon(state);
  qx_free(state);
}

// The record goes with the second of the two commands to be deleted, once
// no command of it is running.
void free_if_done(InterpState* state) {
  if (state->running == 0 && state->exprToken == nullptr && state->formatToken == nullptr) {
    FreeInterpState(state);
  }
}

// Runs body with the record kept alive: a command deleted from inside its
// own evaluation must not free what the evaluation still uses. (A count in
// the record, where Tcl_Preserve would take a process-wide lock twice per
// command.)
template <class Body>
int with_state(InterpState* state, Body body) {
  ++state->running;
  int code = body();
  --state->running;
  free_if_done(state);
  return code;
}

// Evaluates the words from objv[first] on, joined with single spaces.
int evaluate_words(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], int first,
                   InterpState* state, bool exact) {
  if (objc - first == 1) return evaluate_expression(interp, Tcl_GetString(objv[first]), state, exact);
  Tcl_DString joined;
  Tcl_DStringInit(&joined);
  Tcl_DStringAppend(&joined, Tcl_GetString(objv[first]), -1);
  for (int i = first + 1; i < objc; ++i) {
    Tcl_DStringAppend(&joined, " ", 1);
    Tcl_DStringAppend(&joined, Tcl_GetString(objv[i]), -1);
  }
  int code = evaluate_expression(interp, Tcl_DStringValue(&joined), state, exact);
  Tcl_DStringFree(&joined);
  return code;
}

// The commands take their words as Tcl objects: a single word is
// evaluated straight from its string, with no copy. A first word -exact
// followed by the expression selects exact mode (a lone -exact is the
// expression itself, as it always was).
int ExprCmd(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* state = static_cast<InterpState*>(clientData);
  if (objc <= 1) {
    wrong_args(interp, Tcl_GetString(objv[0]));
    return TCL_ERROR;
  }
  if (objc > 2 && std::strcmp(Tcl_GetString(objv[1]), kExactOption) == 0) {
    return with_state(state, [&] { return evaluate_words(interp, objc, objv, 2, state, true); });
  }
  return with_state(state, [&] {
    if (objc == 2) {
      if (Tcl_Obj* kept = cached_result(objv[1], state)) {
        Tcl_SetObjResult(interp, kept);
        return TCL_OK;
      }
      bool noMemory;
      ExprProgram* prog = word_program(interp, objv[1], state, &noMemory);
      // Memory that ran out while compiling fails the evaluation as it
      // would have failed there.
      if (noMemory) return guarded_call(interp, []() -> int { raise_error(kNoMemory); });
      if (prog != nullptr && stack_has_room(kProgramStackRoom)) {
        // The word's program may be replaced while it runs (a script that
        // uses the word as a list, say): this run holds its own reference.
        // A compiled text has a substitution, so its result is never kept.
        program_link(prog);
        const int code = run_program(interp, prog, state);
        program_release(prog);
        return code;
      }
      const std::uint64_t epoch = state->resultEpoch;
      const std::uint64_t calls = state->expr.commandCalls;
      WorkMeter meter;
      const int code = Qx_ExprString(interp, Tcl_GetString(objv[1]), state);
      // A long evaluation is not kept: it must stay stoppable every time.
      // Nor is one that called a Tcl command, whose result may change.
      if (code == TCL_OK && meter.cheap() && state->expr.commandCalls == calls) {
        remember_result(objv[1], state, epoch, Tcl_GetObjResult(interp));
      }
      return code;
    }
    return evaluate_words(interp, objc, objv, 1, state, false);
  });
}

// Qx_FormatString takes the words as strings; a short list of them stays on
// the stack.
int FormatCmd(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* state = static_cast<InterpState*>(clientData);
  if (objc <= 1) {
    wrong_args(interp, Tcl_GetString(objv[0]));
    return TCL_ERROR;
  }
  return with_state(state, [&] {
    constexpr int kInlineWords = 16;
    const char* inlineWords[kInlineWords];
    std::unique_ptr<void, QxFree> block;
    const char** words = inlineWords;
    if (objc > kInlineWords) {
      int code = guarded_call(interp, [&] {
        block.reset(qx_alloc(qx_array_bytes(static_cast<std::size_t>(objc), sizeof(char*))));
        return TCL_OK;
      });
      if (code != TCL_OK) return code;
      words = static_cast<const char**>(block.get());
    }
    for (int i = 0; i < objc; ++i) words[i] = Tcl_GetString(objv[i]);
    return Qx_FormatString(interp, objc, words);
  });
}

void ExprCmdDeleted(ClientData clientData) {
  auto* state = static_cast<InterpState*>(clientData);
  state->exprToken = nullptr;
  free_if_done(state);
}

void FormatCmdDeleted(ClientData clientData) {
  auto* state = static_cast<InterpState*>(clientData);
  state->formatToken = nullptr;
  free_if_done(state);
}

// Handed to Tcl with the package, for Quorix_InitStubs (quorix.h).
// Designated, so that an entry out of the header's order does not compile.
const QuorixStubs kStubs = {
    .magic = QUORIX_STUBS_MAGIC,
    .qx_ExprString = Qx_ExprString,
    .qx_FormatString = Qx_FormatString,
    .qprintf = Qprintf,
    .atoq = Atoq,
    .qx_FreeRational = Qx_FreeRational,
    .qxExpandParseValue = QxExpandParseValue,
    .qxParseBraces = QxParseBraces,
    .qxParseQuotes = QxParseQuotes,
    .qxParseNestedCmd = QxParseNestedCmd,
    .qx_ParseVar = Qx_ParseVar,
    .qx_OutputOpen = Qx_OutputOpen,
    .qx_OutputClose = Qx_OutputClose,
    .qx_Free = Qx_Free,
    .qx_GetRounding = Qx_GetRounding,
    .qx_SetRounding = Qx_SetRounding,
};

int init_interp(Tcl_Interp* interp) {
  if (Tcl_InitStubs(interp, kTclVersions, 0) == nullptr) return TCL_ERROR;
  // Tcl's big-integer interface, to read Tcl's own big integers from their
  // value; without it they are read from their text.
  if (Tcl_TomMath_InitStubs(interp, kTclVersions) == nullptr) Tcl_ResetResult(interp);
  int code = guarded_call(interp, [&] {
    zbitinit();
    install_stop_test();
    auto* state = static_cast<InterpState*>(qx_alloc(sizeof(InterpState)));
    *state = InterpState{interp, kPrecisionVar, ExprContext{0, nullptr, nullptr, nullptr}, nullptr, nullptr, 0, 0,
                         QxExactValue{0, nullptr}};
    Tcl_SetAssocData(interp, QX_EXACT_VALUE_KEY, nullptr, &state->exactValue);
    state->exprToken = Tcl_CreateObjCommand(interp, kExprCommand, ExprCmd, state, ExprCmdDeleted);
    state->formatToken = Tcl_CreateObjCommand(interp, kFormatCommand, FormatCmd, state, FormatCmdDeleted);
    // Whether or not a variable existed, the unset runs its trace, which
    // sets the default and re-creates the variable.
    Tcl_TraceVar2(interp, kPrecisionVar, nullptr, kTraceFlags, PrecisionTrace, state);
    Tcl_UnsetVar2(interp, kPrecisionVar, nullptr, TCL_GLOBAL_ONLY);
    Tcl_TraceVar2(interp, kRoundingVar, nullptr, kTraceFlags, RoundingTrace, state);
    Tcl_UnsetVar2(interp, kRoundingVar, nullptr, TCL_GLOBAL_ONLY);
    return TCL_OK;
  });
  if (code != TCL_OK) return code;
  return Tcl_PkgProvideEx(interp, kPackage, kVersion, &kStubs) == TCL_OK ? TCL_OK : TCL_ERROR;
}

}  // namespace
}  // namespace qx

extern "C" {

QX_EXPORT int Quorix_Init(Tcl_Interp* interp) { return qx::init_interp(interp); }

// The extension does no I/O and reads nothing from the environment, so a
// safe interpreter gets exactly what a trusted one does.
QX_EXPORT int Quorix_SafeInit(Tcl_Interp* interp) { return qx::init_interp(interp); }

}  // extern "C"
