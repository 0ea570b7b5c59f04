// The classification of the library's messages into Tcl error codes. The
// messages themselves are fixed texts spread over the layers; this is the
// one place that knows which class each belongs to.
#include "binding/errorcode.h"

#include <cstring>

#include "base/escape.h"

namespace qx {
namespace {

enum class ErrorClass { kNone, kDivZero, kDomain, kOverflow, kParse };

struct Pattern {
  const char* prefix;  // the message, or its fixed beginning
  ErrorClass cls;
};

// Messages the evaluator returns as Tcl errors (not raised).
constexpr Pattern kReturned[] = {
    {"divide by zero", ErrorClass::kDivZero},
    {"syntax error in expression \"", ErrorClass::kParse},
    {"unmatched parentheses in expression \"", ErrorClass::kParse},
    {"can't have : operator without ? first", ErrorClass::kParse},
    {"missing close-brace", ErrorClass::kParse},  // also "... for variable name"
    {"missing \"", ErrorClass::kParse},
    {"missing )", ErrorClass::kParse},
    {"expression nested too deeply", ErrorClass::kParse},
    {"unknown math function \"", ErrorClass::kParse},
    {"too few arguments for math function", ErrorClass::kParse},
    {"too many arguments for math function", ErrorClass::kParse},
    {"can't use non-numeric string as operand of \"", ErrorClass::kDomain},
    {"can't use floating-point value as operand of \"", ErrorClass::kDomain},
    {"argument to math function didn't have numeric value", ErrorClass::kDomain},
    {"Not enough memory", ErrorClass::kOverflow},
};

// Raised messages that are no domain error; every other raised message is
// one (a bad argument of some function).
constexpr Pattern kRaised[] = {
    {"Division by zero", ErrorClass::kDivZero},
    {"divide by zero", ErrorClass::kDivZero},
    {"Very large ", ErrorClass::kOverflow},
    {"Exponent too large", ErrorClass::kOverflow},
    {"Raising to very large power", ErrorClass::kOverflow},
    {"Format width too large", ErrorClass::kOverflow},
    {"Too many decimal places", ErrorClass::kOverflow},
    {"Not enough memory", ErrorClass::kOverflow},
    {"No memory ", ErrorClass::kOverflow},
    {"Cannot allocate ", ErrorClass::kOverflow},
    {"Cannot realloc ", ErrorClass::kOverflow},
    {"expression nested too deeply", ErrorClass::kParse},
    {kInternalError, ErrorClass::kNone},
};

template <std::size_t N>
ErrorClass classify(const Pattern (&patterns)[N], const char* message, ErrorClass otherwise) {
  for (const Pattern& p : patterns) {
    if (std::strncmp(message, p.prefix, std::strlen(p.prefix)) == 0) return p.cls;
  }
  return otherwise;
}

void set_code(Tcl_Interp* interp, ErrorClass cls, const char* message) noexcept {
  switch (cls) {
    case ErrorClass::kDivZero:
      Tcl_SetErrorCode(interp, "ARITH", "DIVZERO", message, nullptr);
      break;
    case ErrorClass::kDomain:
      Tcl_SetErrorCode(interp, "ARITH", "DOMAIN", message, nullptr);
      break;
    case ErrorClass::kOverflow:
      Tcl_SetErrorCode(interp, "ARITH", "OVERFLOW", message, nullptr);
      break;
    case ErrorClass::kParse:
      Tcl_SetErrorCode(interp, "TCL", "PARSE", "EXPR", message, nullptr);
      break;
    case ErrorClass::kNone:
      break;
  }
}

// True when the interpreter's error has a code already. Tcl resets the
// code before each command, so a code seen here was set during this
// evaluation: by a failed command or variable read inside it, or by the
// evaluator itself. The options are asked for as if for TCL_OK: for
// TCL_ERROR Tcl would also start the error information, which changes how
// the stack trace reads.
bool has_error_code(Tcl_Interp* interp) noexcept {
  Tcl_Obj* options = Tcl_GetReturnOptions(interp, TCL_OK);
  Tcl_IncrRefCount(options);
  Tcl_Obj* key = Tcl_NewStringObj("-errorcode", -1);
  Tcl_IncrRefCount(key);
  Tcl_Obj* code = nullptr;
  bool set = Tcl_DictObjGet(nullptr, options, key, &code) == TCL_OK && code != nullptr &&
             std::strcmp(Tcl_GetString(code), "NONE") != 0;
  Tcl_DecrRefCount(key);
  Tcl_DecrRefCount(options);
  return set;
}

}  // namespace

void set_raised_error_code(Tcl_Interp* interp, const char* message) noexcept {
  if (message == nullptr) return;
  set_code(interp, classify(kRaised, message, ErrorClass::kDomain), message);
}

void set_returned_error_code(Tcl_Interp* interp) noexcept {
  if (has_error_code(interp)) return;
  const char* message = Tcl_GetStringResult(interp);
  set_code(interp, classify(kReturned, message, ErrorClass::kNone), message);
}

void set_error_result(Tcl_Interp* interp, const char* message) noexcept {
  if (message == nullptr) return;
  Tcl_ResetResult(interp);
  Tcl_SetResult(interp, const_cast<char*>(message), TCL_VOLATILE);
  set_raised_error_code(interp, message);
}

}  // namespace qx
