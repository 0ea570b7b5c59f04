// Function names in expressions: the name is made of ASCII letters, digits
// and underscores whatever the process locale says about bytes above 127.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cctype>
#include <clocale>
#include <string>

#include "quorix.h"

namespace {

// Switches LC_CTYPE for the lifetime of the object.
class CtypeLocale {
 public:
  explicit CtypeLocale(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
    active_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~CtypeLocale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  CtypeLocale(const CtypeLocale&) = delete;
  CtypeLocale& operator=(const CtypeLocale&) = delete;
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

TEST(ExprCall, NameEndsAtBytesAbove127InALatin1Locale) {
  CtypeLocale latin1("de_DE.ISO-8859-1");
  // The UTF-8 bytes of U+00EA (C3 AA) are both letters in Latin-1.
  if (!latin1.active() || std::isalnum(0xC3) == 0 || std::isalnum(0xAA) == 0) {
    GTEST_SKIP() << "no Latin-1 locale here";
  }
  Tcl_Interp* interp = Tcl_CreateInterp();
  ASSERT_EQ(Quorix_Init(interp), TCL_OK);
  EXPECT_EQ(Tcl_Eval(interp, "quorix \"abs\\u00ea(1)\""), TCL_ERROR);
  EXPECT_EQ(std::string(Tcl_GetStringResult(interp)),
            "syntax error in expression \"abs\xC3\xAA(1)\"");
  Tcl_DeleteInterp(interp);
}

}  // namespace
