// The output buffers the library exports for callers of Qprintf: the text
// comes back, buffers nest, a failed Qprintf makes its buffer's close NULL,
// and an evaluation between two Qprintf calls leaves the buffer alone. The
// same calls from an installed program are in install.test; here they run
// under the sanitizers too.
#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include "quorix.h"

namespace {

void print(const char* format, const char* value) {
  const char* words[] = {format, value};
  Qprintf(2, words);
}

// Closes out and returns its text ("NULL" for none), freeing it.
std::string close_text(Qx_Output* out) {
  char* text = Qx_OutputClose(out);
  std::string s = text != nullptr ? text : "NULL";
  Qx_Free(text);
  return s;
}

TEST(Output, QprintfTextComesBackFromItsBuffer) {
  Qx_Output* out = Qx_OutputOpen();
  ASSERT_NE(out, nullptr);
  print("%d|", "0x1f");
  print("%.3f", "0.6666");
  EXPECT_EQ(close_text(out), "31|0.667");
}

TEST(Output, BuffersNestAndCloseInnermostFirst) {
  Qx_Output* outer = Qx_OutputOpen();
  print("%s", "outer ");
  Qx_Output* inner = Qx_OutputOpen();
  print("%s", "inner");
  EXPECT_EQ(Qx_OutputClose(outer), nullptr);  // not the last one open: refused
  EXPECT_EQ(close_text(inner), "inner");
  print("%s", "again");
  EXPECT_EQ(close_text(outer), "outer again");
  EXPECT_EQ(Qx_OutputClose(outer), nullptr);  // closed already
  EXPECT_EQ(Qx_OutputClose(nullptr), nullptr);
}

TEST(Output, AFailedQprintfMakesOnlyItsBufferFail) {
  Qx_Output* outer = Qx_OutputOpen();
  print("%s", "kept");
  Qx_Output* inner = Qx_OutputOpen();
  print("%d", "1e2000000");  // "Exponent too large"
  EXPECT_EQ(close_text(inner), "NULL");
  EXPECT_EQ(close_text(outer), "kept");
}

TEST(Output, EvaluationsBetweenLeaveTheBufferAlone) {
  Tcl_Interp* interp = Tcl_CreateInterp();
  ASSERT_EQ(Quorix_Init(interp), TCL_OK);
  Qx_Output* out = Qx_OutputOpen();
  print("%s", "before ");
  // A real too long for the short printer, a qxformat, and a printing
  // evaluation that fails: each goes through buffers of its own.
  EXPECT_EQ(Tcl_Eval(interp, "quorix {2**200 / 3.}"), TCL_OK);
  EXPECT_EQ(Tcl_Eval(interp, "qxformat %40.30f 1/7."), TCL_OK);
  EXPECT_EQ(Tcl_Eval(interp, "qxformat {%d %d} 5 1e2000000"), TCL_ERROR);
  print("%s", "after");
  EXPECT_EQ(close_text(out), "before after");
  Tcl_DeleteInterp(interp);
}

}  // namespace
