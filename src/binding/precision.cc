// The traces that keep the global variables qx_precision and qx_rounding
// and the record in step.
#include <cstdio>
#include <cstring>

#include "binding/binding.h"
#include "rational/ascii.h"

namespace qx {
namespace {
constexpr int kDefaultPrecision = 17;
constexpr int kMaxPrecision = 10000;
char kRefused[] = "improper precision value";
char kRoundingRefused[] = "improper rounding mode: must be bound or nearest";
constexpr const char* kRoundingNames[] = {"bound", "nearest"};  // by QX_ROUND_*

// Reads an accepted precision from text, or returns false. The text is
// always decimal: Tcl_GetInt would take 010 (after a blank or a sign) as
// octal eight and 0x10 as sixteen, so the digits are read here. Blanks
// around the number and one sign are allowed, as Tcl_GetInt allows them.
bool parse_precision(const char* s, int* out) {
  while (is_blank(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (!is_digit(*s)) return false;
  long v = 0;
  for (; is_digit(*s); ++s) {
    v = v * 10 + (*s - '0');
    if (v > kMaxPrecision) return false;  // no need to read further
  }
  while (is_blank(*s)) ++s;
  if (*s != '\0') return false;
  if (negative && v != 0) return false;
  *out = static_cast<int>(v);
  return true;
}

// Changes the precision and its error bound together. When the bound cannot
// be built (no memory) the old precision and bound stay and false is
// returned.
bool apply_precision(InterpState* state, int precision) noexcept {
  const int old = state->expr.precision;
  state->expr.precision = precision;
  try {
    set_epsilon(state);
    return true;
  } catch (...) {
    state->expr.precision = old;
    return false;
  }
}

void reset_precision(InterpState* state) { apply_precision(state, kDefaultPrecision); }

bool accept_precision(InterpState* state, const char* s) {
  int v = 0;
  return parse_precision(s, &v) && apply_precision(state, v);
}

void show_precision(const InterpState* state, char (&text)[24]) {
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(state->expr.precision));
}

void apply_rounding(InterpState* state, int mode) {
  if (mode == state->expr.rounding) return;
  state->expr.rounding = mode;
  clear_func_cache(&state->expr);  // its results were rounded the old way
  new_result_epoch(state);
}

void reset_rounding(InterpState* state) { apply_rounding(state, QX_ROUND_BOUND); }

bool accept_rounding(InterpState* state, const char* s) {
  for (int mode : {QX_ROUND_BOUND, QX_ROUND_NEAREST}) {
    if (std::strcmp(s, kRoundingNames[mode]) != 0) continue;
    apply_rounding(state, mode);
    return true;
  }
  return false;
}

void show_rounding(const InterpState* state, char (&text)[24]) {
  std::snprintf(text, sizeof text, "%s", kRoundingNames[state->expr.rounding]);
}

// What sets a traced variable apart: its name, trace, message of refusal,
// and how the default is restored and a text taken and shown.
struct Setting {
  const char* name;
  Tcl_VarTraceProc* trace;
  char* refused;
  void (*reset)(InterpState* state);
  bool (*accept)(InterpState* state, const char* text);  // false: refused, nothing changed
  void (*show)(const InterpState* state, char (&text)[24]);
};

const Setting kPrecisionSetting{kPrecisionVar, PrecisionTrace, kRefused, reset_precision, accept_precision, show_precision};
const Setting kRoundingSetting{kRoundingVar, RoundingTrace, kRoundingRefused, reset_rounding, accept_rounding,
                               show_rounding};

// Tcl calls the traces from its C code: nothing may be thrown out of them
// (every call below is C, or noexcept, or catches).
char* trace_setting(const Setting& setting, InterpState* state, Tcl_Interp* interp, int flags) {
  char* answer = nullptr;
  if (flags & TCL_TRACE_UNSETS) {
    // The final unset of a dying interpreter: the record may be gone.
    if (Tcl_InterpDeleted(interp)) return nullptr;
    // Tcl drops a variable's traces when it is unset.
    Tcl_TraceVar2(interp, setting.name, nullptr, kTraceFlags, setting.trace, state);
    setting.reset(state);
  } else if (flags & TCL_TRACE_WRITES) {
    const char* s = Tcl_GetVar2(interp, setting.name, nullptr, TCL_GLOBAL_ONLY);
    if (s == nullptr || !setting.accept(state, s)) answer = setting.refused;
  }
  // Reads, accepted and refused writes and unsets all leave the variable
  // holding the canonical text of the setting in force. Tcl does not run
  // the variable's traces again from inside this one.
  char text[24];
  setting.show(state, text);
  Tcl_SetVar2(interp, setting.name, nullptr, text, TCL_GLOBAL_ONLY);
  return answer;
}

}  // namespace

char* PrecisionTrace(ClientData clientData, Tcl_Interp* interp, const char*, const char*, int flags) {
  return trace_setting(kPrecisionSetting, static_cast<InterpState*>(clientData), interp, flags);
}

char* RoundingTrace(ClientData clientData, Tcl_Interp* interp, const char*, const char*, int flags) {
  return trace_setting(kRoundingSetting, static_cast<InterpState*>(clientData), interp, flags);
}

}  // namespace qx

