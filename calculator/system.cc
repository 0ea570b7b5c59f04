// The calculator's calls on the operating system. POSIX throughout, with
// the program's own path from /proc on Linux and from the loader on macOS;
// on Windows the C runtime's descriptors, the module's file name and the
// console's control handler.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calculator.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/select.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif
#endif

namespace calc {

#if defined(_WIN32)

namespace {
void (*interrupt_handler)(int) = nullptr;
std::atomic<unsigned> interrupts{0};

// Runs on a thread of its own, which the console starts for the event.
BOOL WINAPI console_event(DWORD event) {
  if ((event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) || interrupt_handler == nullptr) return FALSE;
  interrupts.fetch_add(1);
  interrupt_handler(SIGINT);
  return TRUE;
}

std::string utf8_of(const wchar_t* text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  out.pop_back();
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}
}  // namespace

std::string program_path() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
  if (n == 0 || n >= sizeof path / sizeof path[0]) return {};
  return utf8_of(path);
}

std::string resolved(const std::string& path) {
  char full[MAX_PATH * 4];
  if (_fullpath(full, path.c_str(), sizeof full) == nullptr) return {};
  if (GetFileAttributesA(full) == INVALID_FILE_ATTRIBUTES) return {};
  std::string out = full;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

bool is_readable(const std::string& path) { return _access(path.c_str(), 4) == 0; }

bool is_terminal(int fd) { return _isatty(fd) != 0; }

int open_for_reading(const char* name) { return _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

void close_file(int fd) { _close(fd); }

// Ctrl-C ends a console read with nothing read (as at the end of input);
// the console's handler thread may mark the interrupt only a little
// later, so a console read that ends so waits for it briefly, and an
// interrupt is EINTR, as a signal is elsewhere.
long read_bytes(int fd, void* buffer, unsigned size) {
  const unsigned before = interrupts.load();
  const long got = _read(fd, buffer, size);
  if (got > 0 || !_isatty(fd)) return got;
  for (int wait = 0; wait < 20 && interrupts.load() == before; ++wait) Sleep(5);
  if (interrupts.load() == before) return got;
  errno = EINTR;
  return -1;
}

void on_interrupt_call(void (*handler)(int)) {
  interrupt_handler = handler;
  SetConsoleCtrlHandler(console_event, TRUE);
}

void on_resize_call(void (*)(int)) {}

#else

std::string program_path() {
  char path[PATH_MAX];
#if defined(__APPLE__)
  char given[PATH_MAX];
  std::uint32_t size = sizeof given;
  if (_NSGetExecutablePath(given, &size) == 0 && realpath(given, path) != nullptr) return path;
#else
  if (realpath("/proc/self/exe", path) != nullptr) return path;
#endif
  return {};
}

std::string resolved(const std::string& path) {
  char full[PATH_MAX];
  return realpath(path.c_str(), full) != nullptr ? full : "";
}

bool is_readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

bool is_terminal(int fd) { return isatty(fd) != 0; }

int open_for_reading(const char* name) { return open(name, O_RDONLY | O_CLOEXEC); }

void close_file(int fd) { close(fd); }

// An interrupt that comes after the caller cleared the flag but before the
// wait begins must still end the wait: SIGINT is held back while the flag
// is tested, and pselect lets it in only as the wait starts, in one step.
long read_bytes(int fd, void* buffer, unsigned size) {
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  pthread_sigmask(SIG_BLOCK, &held, &before);
  int ready = 0;
  if (interrupt_pending()) {
    ready = -1;
    errno = EINTR;
  } else if (fd < FD_SETSIZE) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    ready = pselect(fd + 1, &readable, nullptr, nullptr, nullptr, &before);
  }
  const int error = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (ready < 0) {
    errno = error;
    return -1;
  }
  return static_cast<long>(::read(fd, buffer, size));
}

namespace {
void catch_signal(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for input ends at once
  sigaction(signal, &action, nullptr);
}
}  // namespace

void on_interrupt_call(void (*handler)(int)) { catch_signal(SIGINT, handler); }

void on_resize_call(void (*handler)(int)) { catch_signal(SIGWINCH, handler); }

#endif

}  // namespace calc
