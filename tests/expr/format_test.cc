// The exported formatter as a foreign caller sees it: it appends to the
// current output buffer and never lets an error escape, reporting it to the
// interpreter of the innermost active evaluation instead.
#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include "binding/binding.h"
#include "expr/expr.h"
#include "quorix.h"

namespace qx {
namespace {

std::string formatted(int count, const char** words) {
  ScopedDiversion out;
  Qprintf(count, words);
  return out.take().get();
}

TEST(Qprintf, AppendsToTheCurrentBuffer) {
  const char* words[] = {"%d-%s-%x", "5.5", "x", "255"};
  EXPECT_EQ(formatted(4, words), "5-x-0xff");
}

TEST(Qprintf, NullWordEndsTheValues) {
  const char* words[] = {"%d|%s|%d", "7", nullptr};
  EXPECT_EQ(formatted(3, words), "7||0");
}

TEST(Qprintf, ErrorGoesToTheActiveEvaluation) {
  Tcl_Interp* interp = Tcl_CreateInterp();
  {
    EscapeScope scope(interp);
    const char* words[] = {"a%db", "1e1000001"};
    EXPECT_EQ(formatted(2, words), "a");  // the formatting stops at the error
    EXPECT_STREQ(Tcl_GetStringResult(interp), "Exponent too large");
  }
  Tcl_DeleteInterp(interp);
}

TEST(Qprintf, ErrorWithoutEvaluationIsDropped) {
  ASSERT_EQ(current_escape(), nullptr);
  const char* words[] = {"%d", "1e1000001"};
  EXPECT_EQ(formatted(2, words), "");
}

}  // namespace
}  // namespace qx
