// The library code is built against Tcl's stubs table, so the test binary
// creates an interpreter and fills the table (from the stub library) before
// any test runs. This file itself calls Tcl directly.
#include <gtest/gtest.h>
#include <tcl.h>

const char* qx_init_stubs(Tcl_Interp* interp);  // stubs_init.cc

namespace qx {
void zbitinit();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  Tcl_FindExecutable(argv[0]);
  Tcl_Interp* interp = Tcl_CreateInterp();
  if (qx_init_stubs(interp) == nullptr) return 2;
  qx::zbitinit();
  int rc = RUN_ALL_TESTS();
  Tcl_DeleteInterp(interp);
  Tcl_Finalize();
  return rc;
}
