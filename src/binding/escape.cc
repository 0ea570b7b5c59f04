#include "binding/escape.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "binding/binding.h"
#include "binding/errorcode.h"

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

void raise_error(const char* message) { throw ArithError{message}; }

namespace detail {
thread_local std::uint64_t work_left = kWorkPollInterval;

// Refills the budget; the stop test itself is added with cancellation.
void work_check() { work_left = kWorkPollInterval; }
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
