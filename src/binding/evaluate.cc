// The top of one evaluation: Qx_ExprString with its own escape context,
// expr_top (the interpreter's function table on first use, the check that
// the whole text was consumed) and the choice of decimals for a real result.
#include <exception>
#include <new>

#include "binding/binding.h"
#include "binding/errorcode.h"
#include "expr/expr.h"

namespace qx {

namespace {

// Builds the interpreter's math-function table from the built-in rows.
void build_math_table(InterpState* state) {
  auto* table = static_cast<Tcl_HashTable*>(qx_alloc(sizeof(Tcl_HashTable)));
  Tcl_InitHashTable(table, TCL_STRING_KEYS);
  state->mathFuncTable = table;  // from here on free_math_table owns it
  for (const FuncRow* row = builtinFunctions; row->name != nullptr; ++row) {
    add_math_func(table, *row);
  }
}

// Makes the evaluated value the interpreter result; Tcl gets a copy.
void set_value_result(Tcl_Interp* interp, ExprValue* value, int precision) {
  if (value->type == TYPE_INT || value->type == TYPE_RATIONAL) {
    OutText text = value_text(precision, value);
    Tcl_SetResult(interp, text.get(), TCL_VOLATILE);
    return;
  }
  Tcl_SetResult(interp, value->strValue.buffer, TCL_VOLATILE);
}

}  // namespace

int result_places(ExprValue* value, int precision) {
  value_set_rational(value, qround(value->rational, precision));
  int d = qdecplaces(value->rational);
  if (d < 0 || d > precision) return precision;
  return d == 0 ? 1 : d;
}

int expr_top(Tcl_Interp* interp, const char* text, ExprValue* value, InterpState* state) {
  if (state->mathFuncTable == nullptr) build_math_table(state);
  ExprCursor cursor{text, text, TOK_END};
  int code = expr_value(interp, &cursor, -1, value, state);
  if (code != TCL_OK) return code;
  if (cursor.token != TOK_END) {
    Tcl_AppendResult(interp, "syntax error in expression \"", text, "\"", nullptr);
    return TCL_ERROR;
  }
  return TCL_OK;
}

}  // namespace qx

extern "C" QX_EXPORT int Qx_ExprString(Tcl_Interp* interp, const char* text, InterpState* state) {
  qx::EscapeScope escape(interp);
  qx::NestingScope nesting;
  int code;
  try {
    qx::ValueScope value;
    code = qx::expr_top(interp, text != nullptr ? text : "", value.get(), state);
    if (code == TCL_OK) qx::set_value_result(interp, value.get(), state->precision);
    if (code == TCL_ERROR) qx::set_returned_error_code(interp);
  } catch (const qx::ArithError& e) {
    qx::set_error_result(interp, e.message);
    code = TCL_ERROR;
  } catch (const std::bad_alloc&) {
    qx::set_error_result(interp, qx::kNoMemory);
    code = TCL_ERROR;
  } catch (...) {
    qx::set_error_result(interp, "internal error in expression evaluation");
    code = TCL_ERROR;
  }
  // Buffers an interrupted printing left open go too.
  qx::out_cleardiversions();
  return code;
}
