#include "binding/escape.h"

#include "binding/errorcode.h"

#include <tcl.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace qx {

namespace {
// The escape slot: innermost active evaluation on this thread.
thread_local EscapeContext* escape_slot = nullptr;
}  // namespace

EscapeScope::EscapeScope(Tcl_Interp* interp) noexcept : ctx_{interp, escape_slot} {
  escape_slot = &ctx_;
}

EscapeScope::~EscapeScope() { escape_slot = ctx_.enclosing; }

EscapeContext* current_escape() noexcept { return escape_slot; }

void set_error_result(Tcl_Interp* interp, const char* message) noexcept {
  if (message == nullptr) return;
  Tcl_ResetResult(interp);
  Tcl_SetResult(interp, const_cast<char*>(message), TCL_VOLATILE);
  set_raised_error_code(interp, message);
}

const char* caught_message() noexcept {
  try {
    throw;
  } catch (const ArithError& e) {
    return e.message;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  } catch (...) {
    return kInternalError;
  }
}

void raise_error(const char* message) { throw ArithError{message}; }

namespace {

// Sets the text and error code Tcl itself gives a passed limit, for a limit
// found exceeded without a message of this check's making.
void set_limit_result(Tcl_Interp* interp) {
  if (Tcl_LimitTypeExceeded(interp, TCL_LIMIT_TIME)) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("time limit exceeded", -1));
    Tcl_SetErrorCode(interp, "TCL", "LIMIT", "TIME", nullptr);
  } else {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("command count limit exceeded", -1));
    Tcl_SetErrorCode(interp, "TCL", "LIMIT", "COMMANDS", nullptr);
  }
}

// The tests Tcl's own bytecode loop makes between instructions, in its
// order: pending asynchronous handlers (the way a cancel from another
// thread or a signal handler arrives), a cancel, the limits. True when the
// evaluation must stop; the interpreter's result and error code then say
// why. Handlers and limit callbacks may run scripts, which may evaluate
// expressions on this thread again.
bool told_to_stop(Tcl_Interp* interp) {
  if (Tcl_AsyncReady() && Tcl_AsyncInvoke(interp, TCL_OK) != TCL_OK) return true;
  if (Tcl_Canceled(interp, TCL_LEAVE_ERR_MSG) != TCL_OK) return true;
  if (Tcl_LimitReady(interp) && Tcl_LimitCheck(interp) != TCL_OK) return true;
  if (Tcl_LimitExceeded(interp)) {
    set_limit_result(interp);
    return true;
  }
  return false;
}

}  // namespace

namespace detail {
thread_local std::uint64_t work_left = kWorkPollInterval;

// Only the innermost evaluation's interpreter is asked, as Tcl asks only
// the interpreter whose commands it is running. The budget is refilled
// before the tests and again after them: scripts run by a handler spend
// it on their own evaluations, and the interrupted loop gets a full
// interval either way. Without an evaluation (a caller of the exported
// parser or formatter that installed none) there is nobody to ask.
void work_check() {
  work_left = kWorkPollInterval;
  EscapeContext* ctx = current_escape();
  if (ctx == nullptr || ctx->interp == nullptr) return;
  const bool stop = told_to_stop(ctx->interp);
  work_left = kWorkPollInterval;
  if (stop) throw ArithError{nullptr};
}
}  // namespace detail

// In the sanitizer build the library's own blocks come from malloc, so the
// sanitizers see every overrun and leak; Tcl's pooled allocator would hide
// them. Nothing the library allocates is ever freed by Tcl, so the two
// never mix.
void* qx_alloc_or(std::size_t bytes, const char* message) {
  if (bytes == 0) bytes = 1;
#ifdef QX_SYSTEM_ALLOC
  void* p = std::malloc(bytes);
#else
  void* p = bytes > UINT_MAX ? nullptr : Tcl_AttemptAlloc(static_cast<unsigned>(bytes));
#endif
  if (p == nullptr) raise_error(message);
  return p;
}

void* qx_realloc_or(void* block, std::size_t bytes, const char* message) {
  if (bytes == 0) bytes = 1;
#ifdef QX_SYSTEM_ALLOC
  void* p = std::realloc(block, bytes);
#else
  void* p = bytes > UINT_MAX ? nullptr
                             : Tcl_AttemptRealloc(static_cast<char*>(block),
                                                  static_cast<unsigned>(bytes));
#endif
  if (p == nullptr) raise_error(message);
  return p;
}

void* qx_alloc(std::size_t bytes) { return qx_alloc_or(bytes, kNoMemory); }

void* qx_realloc(void* block, std::size_t bytes) { return qx_realloc_or(block, bytes, kNoMemory); }

void qx_free(void* block) noexcept {
  if (block == nullptr) return;
#ifdef QX_SYSTEM_ALLOC
  std::free(block);
#else
  Tcl_Free(static_cast<char*>(block));
#endif
}

std::size_t qx_array_bytes(std::size_t count, std::size_t each) {
  if (each != 0 && count > SIZE_MAX / each) raise_error(kNoMemory);
  return count * each;
}

}  // namespace qx
