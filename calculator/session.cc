// Entries: when one is whole, how it is evaluated and how its value or
// error is shown; and the interrupt that cancels an evaluation.
#include <csignal>
#include <string>
#include <vector>

#include "calculator.h"
#include "quorix.h"

namespace calc {
namespace {

// ---------------------------------------------------------------- interrupts

volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t evaluating = 0;
Tcl_AsyncHandler cancel_handler = nullptr;

// The signal handler only marks: Tcl runs cancel_evaluation at its next
// safe point (between commands and bytecodes, and wherever the library's
// long loops check), where cancelling is allowed.
void on_interrupt(int) {
  interrupted = 1;
  if (evaluating && cancel_handler != nullptr) Tcl_AsyncMark(cancel_handler);
}

// Unwinds the whole evaluation, through any catch: Ctrl-C stops what is
// running, whatever script it is in.
int cancel_evaluation(ClientData data, Tcl_Interp*, int code) {
  if (evaluating) {
    Tcl_CancelEval(static_cast<Tcl_Interp*>(data), Tcl_NewStringObj(kInterrupted, -1), nullptr,
                   TCL_CANCEL_UNWIND);
  }
  return code;
}

// ---------------------------------------------------------------- entries

std::string_view trimmed(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Parentheses left open in an expression, counting only those outside
// braced and quoted words and bracketed commands.
int open_parentheses(std::string_view text) {
  std::vector<char> nest;  // the open '{', '"' and '[' around the character
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      ++i;
      continue;
    }
    char inside = nest.empty() ? '\0' : nest.back();
    if (inside == '{') {
      if (c == '{') nest.push_back(c);
      if (c == '}') nest.pop_back();
    } else if (inside == '"') {
      if (c == '"') nest.pop_back();
      if (c == '[') nest.push_back(c);
    } else if (c == '{' || c == '"' || c == '[') {
      nest.push_back(c);
    } else if (inside == '[') {
      if (c == ']') nest.pop_back();
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    }
  }
  return depth;
}

void write_line(Tcl_Channel channel, Tcl_Obj* text) {
  if (channel == nullptr) return;
  Tcl_WriteObj(channel, text);
  Tcl_WriteChars(channel, "\n", 1);
}

// An error goes after everything printed before it, wherever the two
// streams lead.
void report_error(const Session& session, Tcl_Obj* message, const char* source, int line) {
  Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT);
  if (out != nullptr) Tcl_Flush(out);
  Tcl_Channel err = Tcl_GetStdChannel(TCL_STDERR);
  if (err == nullptr) return;
  if (!session.interactive) {
    std::string where = std::string(source) + ":" + std::to_string(line) + ": ";
    Tcl_WriteChars(err, where.c_str(), static_cast<Tcl_Size>(where.size()));
  }
  write_line(err, message);
  Tcl_Flush(err);
}

// A backslash at the end of a line joins it to the next, as in Tcl: the
// backslash, the line end and the next line's leading blanks become one
// space.
std::string joined_lines(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    bool escape = text[i] == '\\' && i + 1 < text.size();
    if (escape && text[i + 1] == '\n') {
      out += ' ';
      i += 2;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    } else if (escape) {
      out.append(text.substr(i, 2));  // an escaped character, perhaps a backslash
      i += 2;
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool is_script(std::string_view entry) {
  std::string_view text = trimmed(entry);
  return !text.empty() && text.front() == kTclMarker;
}

}  // namespace

bool interrupt_pending() noexcept { return interrupted != 0; }

void clear_interrupt() noexcept { interrupted = 0; }

void catch_interrupts(Tcl_Interp* interp) {
  if (cancel_handler == nullptr) cancel_handler = Tcl_AsyncCreate(cancel_evaluation, interp);
  on_interrupt_call(on_interrupt);
}

int evaluate(Tcl_Interp* interp, Tcl_Obj* script) {
  evaluating = 1;
  // Ctrl-C pressed since the line was read stops this evaluation too.
  if (interrupted && cancel_handler != nullptr) Tcl_AsyncMark(cancel_handler);
  // Tcl_EvalObjEx, unlike Tcl_EvalEx, clears a cancellation once the
  // top-level evaluation it ended is over.
  int code = Tcl_EvalObjEx(interp, script, TCL_EVAL_GLOBAL);
  evaluating = 0;
  if (interrupted) {
    // An interrupt that came too late to stop this evaluation must not
    // stop the next one: run what it marked, and let an empty evaluation
    // take up any cancellation left over, keeping this result.
    Tcl_InterpState kept = Tcl_SaveInterpState(interp, code);
    if (Tcl_AsyncReady()) Tcl_AsyncInvoke(interp, TCL_OK);
    Tcl_Obj* nothing = Tcl_NewObj();
    Tcl_IncrRefCount(nothing);
    Tcl_EvalObjEx(interp, nothing, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(nothing);
    code = Tcl_RestoreInterpState(interp, kept);
    clear_interrupt();
  }
  return code;
}

bool entry_complete(std::string_view text) {
  std::string copy(text);
  if (!Tcl_CommandComplete(copy.c_str())) return false;
  return is_script(text) || open_parentheses(text) <= 0;
}

void run_entry(Session& session, std::string_view entry, const char* source, int line) {
  std::string_view text = trimmed(entry);
  if (text.empty() || text.front() == '#') return;
  // The words a newcomer from bc or Python tries first.
  if (text == "exit" || text == "quit" || text == "exit()" || text == "quit()") {
    session.quit = true;
    return;
  }
  if (text == "help" || text == "help()") {
    Tcl_Obj* help = Tcl_NewStringObj(kInputHelp, -1);
    Tcl_IncrRefCount(help);
    if (Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT)) Tcl_WriteObj(out, help);
    Tcl_DecrRefCount(help);
    return;
  }
  Tcl_Interp* interp = session.interp;
  bool expression = text.front() != kTclMarker;
  Tcl_Obj* script;
  if (expression) {
    std::string joined = joined_lines(text);
    Tcl_Obj* words[] = {Tcl_NewStringObj("::quorix", -1),
                        Tcl_NewStringObj(joined.data(), static_cast<Tcl_Size>(joined.size()))};
    script = Tcl_NewListObj(2, words);
  } else {
    text.remove_prefix(1);
    script = Tcl_NewStringObj(text.data(), static_cast<Tcl_Size>(text.size()));
  }
  // $_ keeps the exact value of a real, which the package leaves in its
  // record (looked up afresh: a script may have deleted the package's
  // commands, and the record with them).
  auto* exact = static_cast<QxExactValue*>(Tcl_GetAssocData(interp, QX_EXACT_VALUE_KEY, nullptr));
  if (exact != nullptr) {
    exact->keep = 1;
    if (exact->value != nullptr) Tcl_DecrRefCount(exact->value);
    exact->value = nullptr;
  }
  Tcl_IncrRefCount(script);
  int code = evaluate(interp, script);
  Tcl_DecrRefCount(script);

  Tcl_Obj* result = Tcl_GetObjResult(interp);
  Tcl_IncrRefCount(result);
  if (code == TCL_OK || code == TCL_RETURN) {
    exact = static_cast<QxExactValue*>(Tcl_GetAssocData(interp, QX_EXACT_VALUE_KEY, nullptr));
    Tcl_Obj* value = exact != nullptr && exact->value != nullptr ? exact->value : result;
    if (expression) Tcl_SetVar2Ex(interp, kResultVar, nullptr, value, TCL_GLOBAL_ONLY);
    if (Tcl_GetCharLength(result) > 0) write_line(Tcl_GetStdChannel(TCL_STDOUT), result);
  } else {
    if (code == TCL_BREAK || code == TCL_CONTINUE) {
      Tcl_DecrRefCount(result);
      result = Tcl_ObjPrintf("invoked \"%s\" outside of a loop", code == TCL_BREAK ? "break" : "continue");
      Tcl_IncrRefCount(result);
    }
    report_error(session, result, source, line);
    session.failed = true;
  }
  Tcl_DecrRefCount(result);
  if (session.interactive) {
    if (Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT)) Tcl_Flush(out);
  }
}

void run_input(Session& session, Input& input, const char* source) {
  std::string entry;
  std::string line;
  int count = 0;
  int first = 0;
  while (!session.quit) {
    ReadStatus status = read_line(input, entry.empty() ? kPrompt : kMorePrompt, line);
    if (status == ReadStatus::kEnd) break;
    if (status == ReadStatus::kInterrupted) {
      entry.clear();
      continue;
    }
    if (entry.empty()) first = count + 1;
    ++count;
    remember(input, line);
    entry += line;
    entry += '\n';
    if (!entry_complete(entry)) continue;
    run_entry(session, entry, source, first);
    entry.clear();
  }
  // An entry left open by the end of a file or pipe is still run, so that
  // its error says what is missing; at the prompt it is dropped.
  if (!entry.empty() && !session.quit && !session.interactive) {
    run_entry(session, entry, source, first);
  }
  if (session.interactive && !session.quit) {
    if (Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT)) {
      Tcl_WriteChars(out, "\n", 1);  // the shell's prompt then starts a line of its own
      Tcl_Flush(out);
    }
  }
}

}  // namespace calc
