// The rounding setting through the C interface: Qx_SetRounding changes the
// mode and the variable together, refuses other modes with the variable's
// message, and Qx_GetRounding reads what a script set.
#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include "quorix.h"

namespace {

TEST(RoundingApi, SetsAndReadsTheModeWithTheVariable) {
  Tcl_Interp* interp = Tcl_CreateInterp();
  ASSERT_EQ(Quorix_Init(interp), TCL_OK);
  Tcl_CmdInfo info;
  ASSERT_NE(Tcl_GetCommandInfo(interp, "quorix", &info), 0);
  auto* state = static_cast<InterpState*>(info.objClientData);
  auto eval = [&](const char* script) {
    EXPECT_EQ(Tcl_Eval(interp, script), TCL_OK) << script;
    return std::string(Tcl_GetStringResult(interp));
  };
  EXPECT_EQ(Qx_GetRounding(state), QX_ROUND_BOUND);
  EXPECT_EQ(Qx_SetRounding(state, QX_ROUND_NEAREST), TCL_OK);
  EXPECT_EQ(Qx_GetRounding(state), QX_ROUND_NEAREST);
  EXPECT_EQ(eval("set qx_precision 5; list $qx_rounding [quorix {sin(2)}]"), "nearest 0.9093");

  EXPECT_EQ(Qx_SetRounding(state, 2), TCL_ERROR);
  EXPECT_EQ(std::string(Tcl_GetStringResult(interp)),
            "can't set \"qx_rounding\": improper rounding mode: must be bound or nearest");
  EXPECT_EQ(Qx_GetRounding(state), QX_ROUND_NEAREST);
  EXPECT_EQ(eval("set qx_rounding"), "nearest");

  eval("set qx_rounding bound");
  EXPECT_EQ(Qx_GetRounding(state), QX_ROUND_BOUND);
  EXPECT_EQ(eval("quorix {sin(2)}"), "0.90929");
  Tcl_DeleteInterp(interp);
}

}  // namespace
