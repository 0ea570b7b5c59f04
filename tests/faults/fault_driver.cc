// Allocation fault injection: every request for memory that an evaluation
// makes is failed in turn (the first, then the second, ...) until the
// evaluation needs no more than it was allowed. Each failed run must end
// with a clean error whose message is the allocation site's, and the same
// interpreter must then give the value it gives without faults. In the
// sanitizer build LeakSanitizer checks at exit that no failure leaked.
#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "base/fault.h"
#include "quorix.h"

namespace {

// The messages of the library's allocation sites, and the refusal of the
// precision variable when the new error bound cannot be built.
const std::set<std::string> kMemoryMessages = {
    "Not enough memory",
    "No memory for temp buffer",
    "No memory for diverting output",
    "Cannot allocate divert string",
    "Cannot realloc output string",
    "Cannot allocate REDC structure",
    "Not enough memory to expand number",
    "can't set \"qx_precision\": improper precision value",
};

// Each case runs at most about this many times: past it, requests are
// failed at a stride. The sanitizer build, several times slower, takes
// fewer.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::int64_t kMaxRuns = 150;
#else
constexpr std::int64_t kMaxRuns = 1000;
#endif

struct Outcome {
  int code;
  std::string result;
};

Outcome eval(Tcl_Interp* interp, const char* script) {
  const int code = Tcl_Eval(interp, script);
  return {code, Tcl_GetStringResult(interp)};
}

class AllocationFaults : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    interp_ = Tcl_CreateInterp();
    ASSERT_EQ(Quorix_Init(interp_), TCL_OK) << Tcl_GetStringResult(interp_);
  }
  static void TearDownTestSuite() {
    Tcl_DeleteInterp(interp_);
    interp_ = nullptr;
  }
  static Tcl_Interp* interp_;
};
Tcl_Interp* AllocationFaults::interp_ = nullptr;

TEST_P(AllocationFaults, EveryFailedRequestIsACleanErrorAndTheInterpreterGoesOn) {
  const char* script = GetParam();
  const Outcome reference = eval(interp_, script);
  ASSERT_EQ(reference.code, TCL_OK) << script << ": " << reference.result;
  qx::fault::fail_request(0);
  eval(interp_, script);
  const std::int64_t total = qx::fault::requests();
  const std::int64_t stride = std::max<std::int64_t>(1, total / kMaxRuns);
  bool finished = false;
  for (std::int64_t n = 1; !finished; n += stride) {
    qx::fault::fail_request(n);
    const Outcome got = eval(interp_, script);
    const bool failed = qx::fault::failed();
    qx::fault::fail_request(0);
    if (!failed) {
      EXPECT_EQ(got.code, TCL_OK) << script;
      EXPECT_EQ(got.result, reference.result) << script;
      finished = true;
      continue;
    }
    EXPECT_EQ(got.code, TCL_ERROR) << script << " with request " << n << " failed";
    EXPECT_TRUE(kMemoryMessages.count(got.result) == 1)
        << script << " with request " << n << " failed: " << got.result;
    const Outcome again = eval(interp_, script);
    EXPECT_EQ(again.code, TCL_OK) << script << " after request " << n << " failed";
    EXPECT_EQ(again.result, reference.result) << script << " after request " << n << " failed";
    if (HasFailure()) return;
    // A run that needs more requests than a whole run made is not failing
    // where it should.
    ASSERT_LE(n, 2 * total + 10) << script;
  }
}

// Integers, rationals, real functions (rounded to nearest too), printing,
// formatting, the precision variable, and failures inside bracketed
// substitutions.
INSTANTIATE_TEST_SUITE_P(
    Evaluations, AllocationFaults,
    ::testing::Values(
        "quorix {fact(60) * (1<<300) / 7 % 1000003 - fib(200)}",
        "quorix {gcd(fact(40), fib(90)) + lcm(1<<70, 6) + iroot(1<<301, 3)}",
        "quorix {pmod(3, 1000, (1<<127) - 1) + prime((1<<89) - 1, 5) + minv(7, 1000003)}",
        "quorix {comb(300, 150) - perm(40, 20) + pfact(200) - lfactor(1001, 4)}",
        "quorix {1/3. + 2/7. * 5/11. - round(22/7.) + floor(-7/2.)}",
        "quorix {frem(1<<200, 3) + gcdrem(1<<100, 6) + abs(-5/3.) + int(-7/2.)}",
        "set qx_precision 40; set r [quorix {sqrt(2) + exp(1) + log(3) + sin(0.5) + atan(2)}];"
        " set qx_precision 17; set r",
        "set qx_precision 30; set r [quorix {cosh(1) - tanh(0.5) + asin(0.3) + pow(2.5, 1.5) + root(7, 3)}];"
        " set qx_precision 17; set r",
        "set qx_rounding nearest; set r [quorix {sqrt(2) + hypot(1.5, 2) + exp(1) + atan2(1, 3) + pi()"
        " + pow(6.25, 0.5) + root(-42.875, 3) + 2 ** 0.5}]; set qx_rounding bound; set r",
        "quorix {(1<<3000) + 0.5}",
        "quorix {-(1<<2000) / 3.}",
        "qxformat {%d %f %e %r %R %x %b %o %N %D %s %c %%} 123 1.5 1e10 0.25 0.25 255 5 8 0.75 0.75 abc x",
        "qxformat {%40.20f|%-30e|%.3r} 3.14159265358979 123456789e-30 0.6875",
        "quorix {1 + [quorix 2 * fact(30)] + [qxformat %d 77]}",
        "quorix {\"[quorix 1/7.]\" + 1}",
        "set qx_precision 60; set qx_precision 17"));

// The exported output buffers as a foreign caller uses them: open, two
// Qprintf calls (the second grows the buffer), close. The text, or "NULL"
// when a step gave none.
std::string output_run() {
  Qx_Output* out = Qx_OutputOpen();
  if (out == nullptr) return "NULL";
  const char* first[] = {"%x|", "0xfeedface"};
  const char* second[] = {"%d", "1e300"};
  Qprintf(2, first);
  Qprintf(2, second);
  char* text = Qx_OutputClose(out);
  std::string s = text != nullptr ? text : "NULL";
  Qx_Free(text);
  return s;
}

// With any one request failed the close gives NULL (no message: there is
// no evaluation to report to), nothing leaks, and the next run is whole.
TEST(OutputFaults, EveryFailedRequestMakesTheCloseNullAndTheNextRunWhole) {
  const std::string reference = output_run();
  ASSERT_EQ(reference, "0xfeedface|1" + std::string(300, '0'));
  qx::fault::fail_request(0);
  output_run();
  const std::int64_t total = qx::fault::requests();
  ASSERT_GE(total, 3);  // the record, its text, the growth at least
  for (std::int64_t n = 1;; ++n) {
    qx::fault::fail_request(n);
    const std::string got = output_run();
    const bool failed = qx::fault::failed();
    qx::fault::fail_request(0);
    if (!failed) {
      EXPECT_EQ(got, reference);
      break;
    }
    EXPECT_EQ(got, "NULL") << "request " << n << " failed";
    EXPECT_EQ(output_run(), reference) << "after request " << n << " failed";
    if (HasFailure()) return;
    ASSERT_LE(n, 2 * total + 10);
  }
}

}  // namespace
