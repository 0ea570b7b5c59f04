// The error escape, the allocator and the polling for a stop that every
// layer uses.
//
// Arithmetic failures are never returned as codes: the routine that detects
// one calls raise_error, which throws ArithError. Only the two evaluation
// entry points (Qx_ExprString, Qx_FormatString) catch it and turn it into
// the Tcl error of the running command; every callback Tcl calls catches
// everything, so no exception ever reaches Tcl's C code.
#pragma once

#include <cstddef>
#include <cstdint>

struct Tcl_Interp;

namespace qx {

// The class of an error, given by the code that raises or returns it
// and never read back from its text. Seen from Tcl, each class is the
// error code Tcl's own commands set for the like failure (so that
// try ... trap {ARITH DOMAIN} works), ending with the message:
//   kDivZero   ARITH DIVZERO    division by zero
//   kDomain    ARITH DOMAIN     an argument outside a function's domain,
//                               and operands of the wrong type
//   kOverflow  ARITH OVERFLOW   a size beyond the limits (exponents,
//                               factorials, widths, places)
//   kMemory    ARITH OVERFLOW   a request for memory that cannot be met
//   kParse     TCL PARSE EXPR   malformed expression text: syntax,
//                               parentheses, quotes and braces, unknown
//                               functions and argument counts, nesting too
//                               deep
//   kStopped   (kept)           the evaluation was stopped by its
//                               interpreter (cancelled, or past a time or
//                               command limit): the interpreter's result
//                               and error code already say so
//   kInternal  (none)           an exception no routine throws on purpose
// Errors of variables and commands inside substitutions keep the code Tcl
// gave them.
enum class ErrorClass : unsigned char {
  kDivZero, kDomain, kOverflow, kMemory, kParse, kStopped, kInternal,
};

// A message with its class. The text is always a fixed text with static
// storage duration (null only for kStopped). Messages are written where
// they are raised, as raise_error(ErrorClass::kDomain, "..."), or named
// once as an ErrorText constant where several places raise them.
struct ErrorText {
  ErrorClass cls;
  const char* text;
};

// The exception raise_error throws.
struct ArithError {
  ErrorClass cls;
  const char* message;
};

// Never returns: abandons the evaluation in progress with the error. A
// message always comes with its class: there is no form that takes a bare
// text.
[[noreturn]] void raise_error(ErrorText error);
[[noreturn]] inline void raise_error(ErrorClass cls, const char* text) {
  raise_error(ErrorText{cls, text});
}
void raise_error(const char* message) = delete;

// The error code of class cls ending with message (see ErrorClass) becomes
// the error code of interp; kStopped and kInternal set none.
void set_error_code(Tcl_Interp* interp, ErrorClass cls, const char* message) noexcept;

// For the evaluator's returned errors: error becomes the result of interp,
// with its code; returns TCL_ERROR.
int return_error(Tcl_Interp* interp, ErrorText error) noexcept;
// The same for a message the caller has just made the result.
int return_error_of_result(Tcl_Interp* interp, ErrorClass cls) noexcept;

// For raised errors at the boundary: the result of interp is reset to
// error, with its code; a stopped evaluation leaves the result and error
// code as they are.
void set_error_result(Tcl_Interp* interp, ErrorText error) noexcept;

// The jump target of one active evaluation; the calling thread's escape
// slot points at the innermost one (null when none is active).
struct EscapeContext {
  Tcl_Interp* interp;
  EscapeContext* enclosing;
};

// Installs a context for the lifetime of the object and restores the
// enclosing one on every exit.
class EscapeScope {
 public:
  explicit EscapeScope(Tcl_Interp* interp) noexcept;
  ~EscapeScope();
  EscapeScope(const EscapeScope&) = delete;
  EscapeScope& operator=(const EscapeScope&) = delete;

 private:
  EscapeContext ctx_;
};

// The innermost context active on the calling thread, or null.
EscapeContext* current_escape() noexcept;

// The error for the exception being handled; call only from inside a
// catch block. An ArithError gives its own (kStopped with a null text when
// the evaluation was stopped), std::bad_alloc kNoMemory, anything else
// kInternalError.
ErrorText caught_error() noexcept;

// The message of every request for memory that cannot be met.
inline constexpr ErrorText kNoMemory{ErrorClass::kMemory, "Not enough memory"};
// The message of an exception no routine of the library throws on purpose.
inline constexpr ErrorText kInternalError{ErrorClass::kInternal, "internal error"};

// Memory from the Tcl allocator through its attempt forms, so an impossible
// request raises "Not enough memory" instead of aborting the process. Sizes
// beyond what Tcl's allocator takes raise the same message.
[[nodiscard]] void* qx_alloc(std::size_t bytes);
[[nodiscard]] void* qx_realloc(void* block, std::size_t bytes);
void qx_free(void* block) noexcept;  // null is ignored

// Called whenever a thread refills its list of free records, the first
// time before anything else: from then on blocks the thread releases after
// Tcl has finalised it (from thread_local destructors) are freed later, by
// the next call on a live thread, since Tcl's allocator cannot take them
// back then without leaking.
void watch_thread_exit() noexcept;

// The same, raising error instead of kNoMemory; for callers whose failure
// has a message of its own. On failure of qx_realloc_or the block is
// unchanged and still owned by the caller.
[[nodiscard]] void* qx_alloc_or(std::size_t bytes, ErrorText error);
[[nodiscard]] void* qx_realloc_or(void* block, std::size_t bytes, ErrorText error);

// Long work polls for a stop. A loop that can run long (large products
// and divisions, series, printing and parsing, factorial, prime and
// modular-power loops) calls work_poll with the number of digit
// operations done since its previous call. Most calls only subtract;
// once about kWorkPollInterval operations have accumulated, work_check
// asks whether the evaluating interpreter has been cancelled or has passed
// a limit, and if so abandons the evaluation through the escape. Loops
// call it between steps, never while a result record is half written.
// Measured with 32-bit digits, 2^21 operations take 3.3 to 6 ms in
// factorials, prime products, combinations, Fibonacci numbers, printing,
// long division and modular powers (less in the fixed-point series, which
// count generously): a stop comes promptly (Tcl reads the clock for a time
// limit only every tenth check by default) at a cost too small to measure.
inline constexpr std::uint64_t kWorkPollInterval = std::uint64_t{1} << 21;

// Whether the evaluation running in interp must stop (its interpreter has
// been cancelled, has passed a limit or was deleted); when it must, the
// interpreter's result and error code say why. work_check asks it of the
// innermost evaluation's interpreter; the binding installs it when the
// package is loaded, and until then no loop is stopped.
using StopTest = bool (*)(Tcl_Interp* interp);
void set_stop_test(StopTest test) noexcept;

namespace detail {
extern thread_local std::uint64_t work_left;
extern thread_local std::uint64_t work_checks;  // calls of work_check on this thread
void work_check();
}  // namespace detail

inline void work_poll(std::uint64_t units) {
  if (units >= detail::work_left) {
    detail::work_check();
  } else {
    detail::work_left -= units;
  }
}

// Array sizes: count * each, raising "Not enough memory" on overflow.
[[nodiscard]] std::size_t qx_array_bytes(std::size_t count, std::size_t each);

// The deleter of a std::unique_ptr that owns a block from qx_alloc.
struct QxFree {
  void operator()(void* block) const noexcept { qx_free(block); }
};

// An array of count trivial T from Tcl's allocator ("Not enough memory"),
// freed with its owner.
template <class T>
class QxArray {
 public:
  explicit QxArray(std::size_t count) : p_(static_cast<T*>(qx_alloc(qx_array_bytes(count, sizeof(T))))) {}
  QxArray(const QxArray&) = delete;
  QxArray& operator=(const QxArray&) = delete;
  ~QxArray() { qx_free(p_); }
  T* get() const noexcept { return p_; }

 private:
  T* p_;
};

}  // namespace qx
