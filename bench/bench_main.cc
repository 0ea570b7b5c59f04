// Benchmarks call the library code, which goes through Tcl's stubs table:
// fill it before running. The interpreter is left to the benchmarks that
// evaluate scripts (bench_interp).
#include <benchmark/benchmark.h>
#include <tcl.h>

#undef Tcl_InitStubs

namespace qx {
void zbitinit();
}

Tcl_Interp* bench_interp = nullptr;

int main(int argc, char** argv) {
  Tcl_FindExecutable(argv[0]);
  bench_interp = Tcl_CreateInterp();
  if ((Tcl_InitStubs)(bench_interp, "8.6", 0) == nullptr) return 2;
  qx::zbitinit();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
