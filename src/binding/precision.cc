// The trace that keeps the global qx_precision and the record in step.
#include <cstdio>
#include <cstring>

#include "binding/binding.h"

namespace qx {
namespace {
constexpr int kDefaultPrecision = 17;
constexpr int kMaxPrecision = 10000;
constexpr int kTraceFlags = TCL_GLOBAL_ONLY | TCL_TRACE_READS | TCL_TRACE_WRITES | TCL_TRACE_UNSETS;
char kRefused[] = "improper precision value";

// Reads an accepted precision from text, or returns false.
bool parse_precision(Tcl_Interp* interp, const char* s, int* out) {
  while (s[0] == '0' && s[1] != '\0') ++s;  // always decimal: 010 is ten
  int v = 0;
  if (Tcl_GetInt(interp, s, &v) != TCL_OK) {
    Tcl_ResetResult(interp);
    return false;
  }
  if (v < 0 || v > kMaxPrecision) return false;
  *out = v;
  return true;
}
}  // namespace

// Tcl calls this from its C code: nothing may be thrown out of it.
char* PrecisionTrace(ClientData clientData, Tcl_Interp* interp, const char*, const char*,
                     int flags) {
  auto* state = static_cast<InterpState*>(clientData);
  char* answer = nullptr;
  try {
    if (flags & TCL_TRACE_UNSETS) {
      if (Tcl_InterpDeleted(interp)) return nullptr;
      Tcl_TraceVar2(interp, state->varName, nullptr, kTraceFlags, PrecisionTrace, state);
      state->precision = kDefaultPrecision;
      set_epsilon(state);
    } else if (flags & TCL_TRACE_WRITES) {
      answer = kRefused;
      const char* s = Tcl_GetVar2(interp, state->varName, nullptr, TCL_GLOBAL_ONLY);
      int v = 0;
      if (s != nullptr && parse_precision(interp, s, &v)) {
        state->precision = v;
        set_epsilon(state);
        answer = nullptr;
      }
    }
  } catch (...) {
    // The epsilon could not be built: keep the old one and refuse the write.
    answer = kRefused;
  }
  char text[24];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(state->precision));
  Tcl_SetVar2(interp, state->varName, nullptr, text, TCL_GLOBAL_ONLY);
  return answer;
}

}  // namespace qx
