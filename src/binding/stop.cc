// How a long evaluation learns that it must stop: the tests Tcl's own
// bytecode loop makes, asked by work_check (base/escape.h) whenever a loop
// has done its interval of work.
#include <tcl.h>

#include "base/escape.h"
#include "binding/binding.h"
#include "integer/integer.h"
#include "rational/rational.h"

namespace qx {

namespace {

// Sets the text and error code Tcl itself gives a passed limit, for a limit
// found exceeded without a message of this check's making.
void set_limit_result(Tcl_Interp* interp) {
  if (Tcl_LimitTypeExceeded(interp, TCL_LIMIT_TIME)) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("time limit exceeded", -1));
    Tcl_SetErrorCode(interp, "TCL", "LIMIT", "TIME", nullptr);
  } else {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("command count limit exceeded", -1));
    Tcl_SetErrorCode(interp, "TCL", "LIMIT", "COMMANDS", nullptr);
  }
}

// The tests Tcl's own bytecode loop makes between instructions, in its
// order: pending asynchronous handlers (the way a cancel from another
// thread or a signal handler arrives), a cancel, the limits. True when the
// evaluation must stop; the interpreter's result and error code then say
// why. Handlers and limit callbacks may run scripts, which may evaluate
// expressions on this thread again.
bool told_to_stop(Tcl_Interp* interp) {
  if (Tcl_AsyncReady() && Tcl_AsyncInvoke(interp, TCL_OK) != TCL_OK) return true;
  if (Tcl_Canceled(interp, TCL_LEAVE_ERR_MSG) != TCL_OK) return true;
  if (Tcl_LimitReady(interp) && Tcl_LimitCheck(interp) != TCL_OK) return true;
  if (Tcl_LimitExceeded(interp)) {
    set_limit_result(interp);
    return true;
  }
  // A handler may have deleted the interpreter; Tcl runs no further
  // command in it, and this evaluation goes no further either.
  if (Tcl_InterpDeleted(interp)) {
    constexpr const char* kDeleted = "attempt to call eval in deleted interpreter";
    Tcl_SetObjResult(interp, Tcl_NewStringObj(kDeleted, -1));
    Tcl_SetErrorCode(interp, "TCL", "IDELETE", kDeleted, nullptr);
    return true;
  }
  return false;
}

// The interrupted work's per-thread state, which a loop holds in the middle
// of its work: the scratch area of a product, the open output buffers of a
// print, the printers' cached power of ten. While the handlers run it is set
// aside, so that evaluations their scripts make on this thread start afresh
// and leave it alone; what they leave behind is released afterwards.
class WorkSetAside {
 public:
  WorkSetAside() noexcept : output_(out_swap_stack(nullptr)) {
    zscratch_swap(&scratch_);
    qprint_swap_power(&power_);
  }
  ~WorkSetAside() {
    zscratch_swap(&scratch_);  // scratch_ now holds the nested work's, freed with it
    out_cleardiversions();
    out_swap_stack(output_);
    qprint_swap_power(&power_);
    if (power_.power.digits != nullptr) zfree(power_.power);
  }
  WorkSetAside(const WorkSetAside&) = delete;
  WorkSetAside& operator=(const WorkSetAside&) = delete;

 private:
  Diversion* output_;
  ScratchArea scratch_;
  FixedPointPower power_;
};

// The interrupted work is set aside while the handlers run.
bool evaluation_must_stop(Tcl_Interp* interp) {
  WorkSetAside aside;
  return told_to_stop(interp);
}

}  // namespace

void install_stop_test() noexcept { set_stop_test(evaluation_must_stop); }

}  // namespace qx
