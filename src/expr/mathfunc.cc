// Calls of functions that are not in the table: Tcl's own (bool, wide,
// rand, srand) and the user's, found as expr finds them, as commands of a
// tcl::mathfunc namespace. Arguments go to the command as the texts they
// print as, and its result comes back as an operand text.
#include "expr/expr.h"
#include "rational/ascii.h"

namespace qx {
namespace {

// Holds one reference to a Tcl object for its scope.
class ObjRef {
 public:
  explicit ObjRef(Tcl_Obj* obj) noexcept : obj_(obj) { Tcl_IncrRefCount(obj_); }
  ~ObjRef() { Tcl_DecrRefCount(obj_); }
  ObjRef(const ObjRef&) = delete;
  ObjRef& operator=(const ObjRef&) = delete;
  Tcl_Obj* get() const noexcept { return obj_; }

 private:
  Tcl_Obj* obj_;
};

// expr's rule: the relative name tcl::mathfunc::name, which Tcl resolves in
// the current namespace and then in the global one. No unknown handler is
// asked, so a name found nowhere stays unknown. The object keeps what it
// resolved to, so the checks after the first and the call itself find it
// at once (while no command has been made or deleted).
bool command_exists(Tcl_Interp* interp, Tcl_Obj* command) {
  return Tcl_GetCommandFromObj(interp, command) != nullptr;
}

constexpr char kFunctionNamespace[] = "tcl::mathfunc::";

int unknown_function(Tcl_Interp* interp, const char* name) {
  Tcl_AppendResult(interp, "unknown math function \"", name, "\"", nullptr);
  return return_error_of_result(interp, ErrorClass::kParse);
}

bool at_close(ExprCursor* cursor) {
  const char* p = cursor->pos;
  while (is_blank(*p)) ++p;
  if (*p != ')') return false;
  cursor->pos = p + 1;
  cursor->token = TOK_CLOSE;
  return true;
}

}  // namespace

int call_tcl_function(Tcl_Interp* interp, ExprCursor* cursor, ExprValue* value, ExprContext* ctx,
                      const char* name) {
  ObjRef words(Tcl_NewListObj(0, nullptr));
  Tcl_Obj* command = Tcl_NewStringObj(kFunctionNamespace, sizeof kFunctionNamespace - 1);
  Tcl_AppendToObj(command, name, -1);
  Tcl_ListObjAppendElement(nullptr, words.get(), command);
  // Looked up before the arguments are evaluated, so that an unknown name
  // runs nothing, as for the table's names.
  if (!command_exists(interp, command)) return unknown_function(interp, name);

  // Any number of arguments, each a whole expression, as a Tcl command
  // takes them; the command itself checks their count.
  if (!at_close(cursor)) {
    do {
      value->strValue.next = value->strValue.buffer;
      int code = expr_value(interp, cursor, -1, value, ctx);
      if (code != TCL_OK) return code;
      if (value->strValue.skip == 0) {
        operand_to_text(ctx, value);  // a string stays as it is
        Tcl_ListObjAppendElement(nullptr, words.get(),
                                 Tcl_NewStringObj(value->strValue.buffer, -1));
      }
    } while (cursor->token == TOK_COMMA);
    if (cursor->token != TOK_CLOSE) return syntax_error(interp, cursor);
  }
  cursor->token = TOK_VALUE;
  if (value->strValue.skip != 0) {
    value_set_int(value, zconst_zero);  // parsed only: not called
    return TCL_OK;
  }

  // The arguments may have changed the commands.
  if (!command_exists(interp, command)) return unknown_function(interp, name);
  // A kept result of a text without substitutions must not stand for a
  // call, whose result may change from one run to the next.
  ++ctx->commandCalls;
  // A pure list is run as the command it holds, its words unparsed; a
  // failure keeps the command's message, error code and error information,
  // as a bracketed command's does.
  const int code = Tcl_EvalObjEx(interp, words.get(), TCL_EVAL_DIRECT);
  if (code != TCL_OK) return code;
  return value_from_result(interp, value, ctx);
}

}  // namespace qx
