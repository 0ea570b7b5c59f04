// The process's allocator, counted: malloc and its kin are defined here, in
// the executable, so that every library (Tcl, Quorix, GMP, the C++ runtime)
// allocates through them, and they pass each request to glibc's own. While
// counting is on, the usable size of every block taken is added to the
// live total and that of every block given back is taken off; the peak of
// the total is the most memory that the work in between held at once, with
// no pages of code, no free memory kept by the allocator and no blocks
// reused from earlier work counted as it. One thread only (the child that
// measures a job).
#include "heap_count.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

bool counting = false;
long long live = 0;
long long peak = 0;

void* taken(void* block) {
  if (counting && block != nullptr) {
    live += static_cast<long long>(malloc_usable_size(block));
    peak = std::max(peak, live);
  }
  return block;
}

void given_back(void* block) {
  if (counting && block != nullptr) live -= static_cast<long long>(malloc_usable_size(block));
}

}  // namespace

namespace heap_count {

void start() {
  live = 0;
  peak = 0;
  counting = true;
}

long long peak_bytes() {
  counting = false;
  return peak;
}

}  // namespace heap_count

extern "C" {

void* malloc(std::size_t size) { return taken(__libc_malloc(size)); }

void* calloc(std::size_t count, std::size_t size) { return taken(__libc_calloc(count, size)); }

void* realloc(void* block, std::size_t size) {
  const long long before = block != nullptr && counting ? static_cast<long long>(malloc_usable_size(block)) : 0;
  void* moved = __libc_realloc(block, size);
  if (moved == nullptr && size != 0) return nullptr;  // the block stays as it was
  live -= before;
  return taken(moved);
}

void free(void* block) {
  given_back(block);
  __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) { return taken(__libc_memalign(alignment, size)); }

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  void* block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

}  // extern "C"
