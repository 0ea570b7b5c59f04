// The one exception boundary: what each kind of exception becomes, and that
// a stopped evaluation keeps the result and error code already set.
#include <gtest/gtest.h>
#include <tcl.h>

#include <new>
#include <stdexcept>
#include <string>

#include "binding/binding.h"

namespace {

// Runs callables that throw, or return a Tcl code, through the exception boundary and checks what
// reaches the interpreter. Each test gets a fresh interpreter from the fixture, passes it to
// guarded_call and then reads back the return code, the result string and the error code. The last
// two tests also look at the current escape context, which guarded_for_caller relies on because it
// is given no interpreter.
class Boundary : public ::testing::Test {
 protected:
  void SetUp() override { interp_ = Tcl_CreateInterp(); }
  void TearDown() override { Tcl_DeleteInterp(interp_); }
  std::string result() const { return Tcl_GetStringResult(interp_); }
  // Reads -errorcode out of the return options dictionary. The dictionary owns the code object, so
  // its text is copied into a std::string before the references are dropped.
  std::string error_code() const {
    Tcl_Obj* options = Tcl_GetReturnOptions(interp_, TCL_ERROR);
    Tcl_IncrRefCount(options);
    Tcl_Obj* key = Tcl_NewStringObj("-errorcode", -1);
    Tcl_IncrRefCount(key);
    Tcl_Obj* code = nullptr;
    // The null interpreter keeps a failed lookup from writing a message over the result under
    // test.
    Tcl_DictObjGet(nullptr, options, key, &code);
    std::string text = code != nullptr ? Tcl_GetString(code) : "";
    Tcl_DecrRefCount(key);
    Tcl_DecrRefCount(options);
    return text;
  }
  Tcl_Interp* interp_ = nullptr;
};

// The code comes from the class the error was raised with, whatever its
// text says: "Division by zero" raised as a domain error is one.
TEST_F(Boundary, MapsEachExceptionToItsMessageAndTheCodeOfItsClass) {
  using qx::ErrorClass;
  struct Case {
    const char* name;
    void (*thrower)();
    const char* message;
    const char* code;
  };
  const Case cases[] = {
      {"divide by zero", [] { qx::raise_error(ErrorClass::kDivZero, "x / 0"); }, "x / 0",
       "ARITH DIVZERO {x / 0}"},
      {"domain", [] { qx::raise_error(ErrorClass::kDomain, "Division by zero"); },
       "Division by zero", "ARITH DOMAIN {Division by zero}"},
      {"overflow", [] { qx::raise_error(ErrorClass::kOverflow, "too big"); }, "too big",
       "ARITH OVERFLOW {too big}"},
      {"memory", [] { qx::raise_error(ErrorClass::kMemory, "no room"); }, "no room",
       "ARITH OVERFLOW {no room}"},
      {"parse", [] { qx::raise_error(ErrorClass::kParse, "bad text"); }, "bad text",
       "TCL PARSE EXPR {bad text}"},
      {"bad_alloc", [] { throw std::bad_alloc(); }, qx::kNoMemory.text,
       "ARITH OVERFLOW {Not enough memory}"},
      {"anything else", [] { throw std::runtime_error("x"); }, qx::kInternalError.text, "NONE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one interpreter, and the reset also clears the error code. Without it the
    // last case, which expects Tcl's default NONE, could still see the ARITH OVERFLOW left by
    // bad_alloc.
    Tcl_ResetResult(interp_);
    // A stale result shows that the message replaces earlier text instead of being appended to it.
    Tcl_SetResult(interp_, const_cast<char*>("old"), TCL_STATIC);
    EXPECT_EQ(qx::guarded_call(interp_, [&]() -> int {
                c.thrower();
                return TCL_OK;
              }),
              TCL_ERROR);
    EXPECT_EQ(result(), c.message);
    EXPECT_EQ(error_code(), c.code);
  }
}

TEST_F(Boundary, StoppedEvaluationKeepsResultAndErrorCode) {
  int code = qx::guarded_call(interp_, [&]() -> int {
    Tcl_SetObjResult(interp_, Tcl_NewStringObj("limit exceeded", -1));
    Tcl_SetErrorCode(interp_, "TCL", "LIMIT", "TIME", nullptr);
    // The error carries no text, so the result and code checked below can only be those set before
    // the throw.
    throw qx::ArithError{qx::ErrorClass::kStopped, nullptr};
  });
  EXPECT_EQ(code, TCL_ERROR);
  EXPECT_EQ(result(), "limit exceeded");
  EXPECT_EQ(error_code(), "TCL LIMIT TIME");
}

TEST_F(Boundary, PassesCodesThroughAndRestoresTheEnclosingContext) {
  qx::EscapeContext* before = qx::current_escape();
  EXPECT_EQ(qx::guarded_call(interp_, [&] {
              EXPECT_NE(qx::current_escape(), before);
              EXPECT_EQ(qx::current_escape()->interp, interp_);
              // TCL_BREAK is neither TCL_OK nor TCL_ERROR, so getting it back shows that the code
              // is passed on unchanged.
              return TCL_BREAK;
            }),
            TCL_BREAK);
  EXPECT_EQ(qx::current_escape(), before);
}

TEST_F(Boundary, ForeignCallerErrorGoesToTheInnermostEvaluation) {
  int code = qx::guarded_call(interp_, [&] {
    EXPECT_FALSE(qx::guarded_for_caller([] { qx::raise_error(qx::ErrorClass::kOverflow, "Exponent too large"); }));
    // A successful call after the failed one must leave the failure's message in place, since the
    // result is read only after both.
    EXPECT_TRUE(qx::guarded_for_caller([] {}));
    return TCL_OK;
  });
  // The inner failure is reported by the false return and the message alone; the enclosing
  // evaluation still ends with its own code.
  EXPECT_EQ(code, TCL_OK);
  EXPECT_EQ(result(), "Exponent too large");
  // With no evaluation active the failure is only reported as false.
  EXPECT_FALSE(qx::guarded_for_caller([] { throw std::bad_alloc(); }));
}

}  // namespace
