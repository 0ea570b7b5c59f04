// Benchmarks call the library code, which goes through Tcl's stubs table:
// fill it before running. The interpreter is left to the benchmarks that
// evaluate scripts (bench_interp).
#include <benchmark/benchmark.h>
#include <tcl.h>

const char* qx_init_stubs(Tcl_Interp* interp);  // tests/stubs_init.cc

namespace qx {
void zbitinit();
}

Tcl_Interp* bench_interp = nullptr;

int main(int argc, char** argv) {
  Tcl_FindExecutable(argv[0]);
  bench_interp = Tcl_CreateInterp();
  if (qx_init_stubs(bench_interp) == nullptr) return 2;
  qx::zbitinit();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
