#include "base/escape.h"

#include <tcl.h>
#if !defined(_WIN32)
#include <pthread.h>
#endif

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "base/fault.h"

#if defined(__MINGW32__) && !defined(__clang__)
// MinGW-w64's GCC keeps thread_local data through emulated TLS, which frees
// a thread's block from a thread-specific-data destructor, while the C++
// runtime runs the thread_local destructors from a destructor of its own
// key. Their thread library runs the destructors in the order the keys were
// made, and the emulation makes its key at the first thread-local access,
// before the first destructor is registered: the destructors would then
// run on freed blocks. So the C++ runtime's key is made first, at load time.
extern "C" int __cxa_thread_atexit(void (*)(void*), void*, void*);
namespace {
void nothing_at_exit(void*) {}
[[gnu::constructor(101)]] void order_thread_exit_keys() { __cxa_thread_atexit(nothing_at_exit, nullptr, nullptr); }
}  // namespace
#endif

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


ErrorText caught_error() noexcept {
  try {
    throw;
  } catch (const ArithError& e) {
    return ErrorText{e.cls, e.message};
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  } catch (...) {
    return kInternalError;
  }
}

void raise_error(ErrorText error) { throw ArithError{error.cls, error.text}; }

void set_error_code(Tcl_Interp* interp, ErrorClass cls, const char* message) noexcept {
  switch (cls) {
    case ErrorClass::kDivZero:
      Tcl_SetErrorCode(interp, "ARITH", "DIVZERO", message, nullptr);
      break;
    case ErrorClass::kDomain:
      Tcl_SetErrorCode(interp, "ARITH", "DOMAIN", message, nullptr);
      break;
    case ErrorClass::kOverflow:
    case ErrorClass::kMemory:
      Tcl_SetErrorCode(interp, "ARITH", "OVERFLOW", message, nullptr);
      break;
    case ErrorClass::kParse:
      Tcl_SetErrorCode(interp, "TCL", "PARSE", "EXPR", message, nullptr);
      break;
    case ErrorClass::kStopped:
    case ErrorClass::kInternal:
      break;
  }
}

int return_error(Tcl_Interp* interp, ErrorText error) noexcept {
  Tcl_SetResult(interp, const_cast<char*>(error.text), TCL_STATIC);
  set_error_code(interp, error.cls, error.text);
  return TCL_ERROR;
}

int return_error_of_result(Tcl_Interp* interp, ErrorClass cls) noexcept {
  set_error_code(interp, cls, Tcl_GetStringResult(interp));
  return TCL_ERROR;
}

void set_error_result(Tcl_Interp* interp, ErrorText error) noexcept {
  if (error.cls == ErrorClass::kStopped) return;
  Tcl_ResetResult(interp);
  Tcl_SetResult(interp, const_cast<char*>(error.text), TCL_VOLATILE);
  set_error_code(interp, error.cls, error.text);
}

namespace {
// The test work_check makes, installed by the binding; until then nothing
// is asked.
std::atomic<StopTest> stop_test{nullptr};
}  // namespace

void set_stop_test(StopTest test) noexcept { stop_test.store(test, std::memory_order_relaxed); }

namespace detail {
thread_local std::uint64_t work_left = kWorkPollInterval;
thread_local std::uint64_t work_checks = 0;

// Only the innermost evaluation's interpreter is asked, as Tcl asks only
// the interpreter whose commands it is running. The budget is refilled
// before the tests and again after them: scripts run by a handler spend
// it on their own evaluations, and the interrupted loop gets a full
// interval either way. Without an evaluation (a caller of the exported
// parser or formatter that installed none) there is nobody to ask.
void work_check() {
  ++work_checks;
  work_left = kWorkPollInterval;
  EscapeContext* ctx = current_escape();
  const StopTest test = stop_test.load(std::memory_order_relaxed);
  if (ctx == nullptr || ctx->interp == nullptr || test == nullptr) return;
  const bool stop = test(ctx->interp);
  work_left = kWorkPollInterval;
  if (stop) throw ArithError{ErrorClass::kStopped, nullptr};
}
}  // namespace detail

#ifdef QX_FAULT_INJECTION
namespace fault {
namespace {
thread_local std::int64_t countdown = 0;  // requests up to the failing one; 0: none armed
thread_local std::int64_t made = 0;
thread_local bool happened = false;
thread_local int paused = 0;
}  // namespace

Pause::Pause() noexcept { ++paused; }
Pause::~Pause() { --paused; }

void fail_request(std::int64_t n) noexcept {
  countdown = n > 0 ? n : 0;
  made = 0;
  happened = false;
}

bool failed() noexcept { return happened; }

std::int64_t requests() noexcept { return made; }
}  // namespace fault

namespace {
bool injected_failure() noexcept {
  if (fault::paused != 0) return false;
  ++fault::made;
  if (fault::countdown == 0 || --fault::countdown != 0) return false;
  fault::happened = true;
  return true;
}
}  // namespace
#else
namespace {
constexpr bool injected_failure() noexcept { return false; }
}  // namespace
#endif

// In the sanitizer build the library's own blocks come from malloc, so the
// sanitizers see every overrun and leak; Tcl's pooled allocator would hide
// them. Nothing the library allocates is ever freed by Tcl, so the two
// never mix.
#ifdef QX_SYSTEM_ALLOC
namespace {
void* raw_alloc(std::size_t bytes) noexcept { return std::malloc(bytes); }
void* raw_realloc(void* block, std::size_t bytes) noexcept { return std::realloc(block, bytes); }
void raw_free(void* block) noexcept { std::free(block); }
}  // namespace

void watch_thread_exit() noexcept {}
#else
namespace {
// Tcl gives each thread a cache for its allocator and drops it when it
// finalises the thread, which comes before C++ runs the thread's
// thread_local destructors. A block those destructors gave to Tcl_Free
// would make Tcl build a new cache that nobody drops, several hundred bytes
// for every thread that ever ran the library. So a thread that Tcl has
// finalised puts its releases on a process-wide list instead, freed by the
// next thread that refills its list of records (every thread that starts
// using the library does). A listed block holds the link to the next one in
// its first bytes (every request is for at least a pointer's worth).
//
// Reading the thread's own state costs a call for every access in a shared
// library, so releases first read a process-wide count of the threads in
// that last stretch: from their finalisation until their thread-specific
// data goes, which is after the thread_local destructors have run. Windows
// promises no such order between its thread-exit callbacks and the
// thread_local destructors, so there no count is kept and every release
// reads the thread's state.
enum class ThreadState : unsigned char { unwatched, live, finalised };
thread_local ThreadState thread_state = ThreadState::unwatched;
std::mutex deferred_lock;
void* deferred = nullptr;
std::atomic<bool> deferred_pending{false};

#if defined(_WIN32)
void count_finalised() noexcept {}
void prepare_exit_count() noexcept {}
bool any_finalised() noexcept { return true; }
#else
std::atomic<int> finalised_threads{0};
pthread_key_t exit_key;
std::once_flag exit_key_once;

void thread_gone(void*) { finalised_threads.fetch_sub(1, std::memory_order_relaxed); }

void count_finalised() noexcept {
  finalised_threads.fetch_add(1, std::memory_order_relaxed);
  // Any non-null value makes the key's destructor run at thread exit.
  if (pthread_setspecific(exit_key, &exit_key) != 0) thread_gone(nullptr);
}

void prepare_exit_count() noexcept {
  std::call_once(exit_key_once, [] {
    if (pthread_key_create(&exit_key, thread_gone) != 0) std::abort();
  });
}

bool any_finalised() noexcept { return finalised_threads.load(std::memory_order_relaxed) != 0; }
#endif

void mark_finalised(ClientData) {
  thread_state = ThreadState::finalised;
  count_finalised();
}

[[gnu::cold, gnu::noinline]] void free_deferred() noexcept {
  void* list;
  {
    std::lock_guard<std::mutex> hold(deferred_lock);
    list = deferred;
    deferred = nullptr;
    deferred_pending.store(false, std::memory_order_relaxed);
  }
  while (list != nullptr) {
    void* next;
    std::memcpy(&next, list, sizeof next);
    Tcl_Free(static_cast<char*>(list));
    list = next;
  }
}

void* raw_alloc(std::size_t bytes) noexcept {
  return bytes > UINT_MAX ? nullptr : Tcl_AttemptAlloc(static_cast<unsigned>(bytes));
}

void* raw_realloc(void* block, std::size_t bytes) noexcept {
  return bytes > UINT_MAX ? nullptr
                          : Tcl_AttemptRealloc(static_cast<char*>(block), static_cast<unsigned>(bytes));
}

[[gnu::cold, gnu::noinline]] void defer_free(void* block) noexcept {
  std::lock_guard<std::mutex> hold(deferred_lock);
  std::memcpy(block, &deferred, sizeof deferred);
  deferred = block;
  deferred_pending.store(true, std::memory_order_relaxed);
}

[[gnu::cold, gnu::noinline]] bool thread_finalised() noexcept {
  return thread_state == ThreadState::finalised;
}

void raw_free(void* block) noexcept {
  if (any_finalised() && thread_finalised()) {
    defer_free(block);
    return;
  }
  Tcl_Free(static_cast<char*>(block));
}
}  // namespace

void watch_thread_exit() noexcept {
  if (deferred_pending.load(std::memory_order_relaxed)) free_deferred();
  if (thread_state == ThreadState::live) return;
  prepare_exit_count();
  thread_state = ThreadState::live;
  Tcl_CreateThreadExitHandler(mark_finalised, nullptr);
}
#endif

// Every request is for at least a pointer's worth (see the deferred list).
void* qx_alloc_or(std::size_t bytes, ErrorText error) {
  if (bytes < sizeof(void*)) bytes = sizeof(void*);
  void* p = injected_failure() ? nullptr : raw_alloc(bytes);
  if (p == nullptr) raise_error(error);
  return p;
}

void* qx_realloc_or(void* block, std::size_t bytes, ErrorText error) {
  if (bytes < sizeof(void*)) bytes = sizeof(void*);
  void* p = injected_failure() ? nullptr : raw_realloc(block, bytes);
  if (p == nullptr) raise_error(error);
  return p;
}

void* qx_alloc(std::size_t bytes) { return qx_alloc_or(bytes, kNoMemory); }

void* qx_realloc(void* block, std::size_t bytes) { return qx_realloc_or(block, bytes, kNoMemory); }

void qx_free(void* block) noexcept {
  if (block != nullptr) raw_free(block);
}

std::size_t qx_array_bytes(std::size_t count, std::size_t each) {
  if (each != 0 && count > SIZE_MAX / each) raise_error(kNoMemory);
  return count * each;
}

}  // namespace qx
