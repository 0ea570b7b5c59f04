// The trace that keeps the global qx_precision and the record in step.
#include <cstdio>

#include "binding/binding.h"
#include "rational/ascii.h"

namespace qx {
namespace {
constexpr int kDefaultPrecision = 17;
constexpr int kMaxPrecision = 10000;
char kRefused[] = "improper precision value";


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
}  // namespace

// Tcl calls this from its C code: nothing may be thrown out of it (every
// call below is C, or noexcept).
char* PrecisionTrace(ClientData clientData, Tcl_Interp* interp, const char*, const char*,
                     int flags) {
  auto* state = static_cast<InterpState*>(clientData);
  char* answer = nullptr;
  if (flags & TCL_TRACE_UNSETS) {
    // The final unset of a dying interpreter: the record may be gone.
    if (Tcl_InterpDeleted(interp)) return nullptr;
    // Tcl drops a variable's traces when it is unset.
    Tcl_TraceVar2(interp, state->varName, nullptr, kTraceFlags, PrecisionTrace, state);
    apply_precision(state, kDefaultPrecision);
  } else if (flags & TCL_TRACE_WRITES) {
    answer = kRefused;
    const char* s = Tcl_GetVar2(interp, state->varName, nullptr, TCL_GLOBAL_ONLY);
    int v = 0;
    if (s != nullptr && parse_precision(s, &v) && apply_precision(state, v)) answer = nullptr;
  }
  // Reads, accepted and refused writes and unsets all leave the variable
  // holding the canonical text of the precision in force. Tcl does not run
  // the variable's traces again from inside this one.
  char text[24];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(state->expr.precision));
  Tcl_SetVar2(interp, state->varName, nullptr, text, TCL_GLOBAL_ONLY);
  return answer;
}

}  // namespace qx
