// Peak heap use of a piece of work, through the counted allocator of
// heap_count.cc (linked into the benchmarks that report memory).
#pragma once

namespace heap_count {

// Starts counting from zero.
void start();
// Stops counting; the most bytes held at once since start, beyond those
// held before it.
long long peak_bytes();

}  // namespace heap_count
