// libFuzzer harness: each input is one call on one long-lived safe
// interpreter that has only quorix, qxformat, set and list. The first byte
// picks the call:
//   0  quorix with the rest as the expression
//   1  qxformat with the rest split into words at tab characters
//   2  qx_precision set to the text before the first tab, then quorix on
//      what follows it, then the precision back to 17
// Every call runs under a time limit, so an expression that asks for a
// huge computation is stopped by the library's own checks (and a stop that
// did not work shows up as a libFuzzer timeout).
#include <tcl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int Quorix_SafeInit(Tcl_Interp* interp);

namespace {

constexpr long kTimeLimitMs = 200;

Tcl_Interp* make_interp() {
  Tcl_FindExecutable(nullptr);
  Tcl_Interp* parent = Tcl_CreateInterp();
  Tcl_Interp* child = Tcl_CreateChild(parent, "fuzz", 1);
  if (child == nullptr || Quorix_SafeInit(child) != TCL_OK) __builtin_trap();
  Tcl_Eval(child, "info commands");
  std::string keep = " quorix qxformat set list ";
  int count = 0;
  const char** names = nullptr;
  if (Tcl_SplitList(child, Tcl_GetStringResult(child), &count, &names) != TCL_OK) __builtin_trap();
  std::vector<std::string> hide;
  for (int i = 0; i < count; ++i)
    if (keep.find(" " + std::string(names[i]) + " ") == std::string::npos) hide.emplace_back(names[i]);
  Tcl_Free(reinterpret_cast<char*>(names));
  for (const std::string& name : hide) Tcl_HideCommand(child, name.c_str(), name.c_str());
  return child;
}

void arm_time_limit(Tcl_Interp* interp) {
  Tcl_Time t;
  Tcl_GetTime(&t);
  t.sec += kTimeLimitMs / 1000;
  t.usec += (kTimeLimitMs % 1000) * 1000;
  if (t.usec >= 1000000) {
    t.sec += 1;
    t.usec -= 1000000;
  }
  Tcl_LimitSetTime(interp, &t);
  Tcl_LimitTypeSet(interp, TCL_LIMIT_TIME);
}

void call(Tcl_Interp* interp, std::vector<Tcl_Obj*> words) {
  for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
  Tcl_EvalObjv(interp, static_cast<int>(words.size()), words.data(), 0);
  for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
}

Tcl_Obj* text(const std::string& s) { return Tcl_NewStringObj(s.data(), static_cast<int>(s.size())); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Tcl_Interp* interp = make_interp();
  if (size == 0) return 0;
  const int mode = data[0] % 3;
  // Tcl strings end at a NUL; keep the input's text up to the first one.
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  rest = rest.substr(0, rest.find('\0'));
  arm_time_limit(interp);
  if (mode == 0) {
    call(interp, {text("quorix"), text(rest)});
  } else if (mode == 1) {
    std::vector<Tcl_Obj*> words{text("qxformat")};
    std::size_t at = 0;
    for (;;) {
      const std::size_t tab = rest.find('\t', at);
      words.push_back(text(rest.substr(at, tab == std::string::npos ? std::string::npos : tab - at)));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    call(interp, words);
  } else {
    const std::size_t tab = rest.find('\t');
    call(interp, {text("set"), text("qx_precision"), text(rest.substr(0, tab))});
    if (tab != std::string::npos) call(interp, {text("quorix"), text(rest.substr(tab + 1))});
    Tcl_LimitTypeReset(interp, TCL_LIMIT_TIME);
    call(interp, {text("set"), text("qx_precision"), text("17")});
  }
  Tcl_LimitTypeReset(interp, TCL_LIMIT_TIME);
  // The interpreter must still work after whatever the input did.
  Tcl_ResetResult(interp);
  if (Tcl_Eval(interp, "quorix 6*7") != TCL_OK || std::string(Tcl_GetStringResult(interp)) != "42")
    __builtin_trap();
  return 0;
}
