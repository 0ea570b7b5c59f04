// The library code is built against Tcl's stubs table, so the test binary
// creates an interpreter and fills the table (from the stub library) before
// any test runs. This file itself calls Tcl directly.
#include <gtest/gtest.h>
#include <tcl.h>

#undef Tcl_InitStubs

namespace qx {
void zbitinit();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  Tcl_FindExecutable(argv[0]);
  Tcl_Interp* interp = Tcl_CreateInterp();
  if ((Tcl_InitStubs)(interp, "8.6", 0) == nullptr) return 2;
  qx::zbitinit();
  int rc = RUN_ALL_TESTS();
  Tcl_DeleteInterp(interp);
  Tcl_Finalize();
  return rc;
}
