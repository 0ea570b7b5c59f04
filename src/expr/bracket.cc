// Bracketed commands of compiled words. The one-pass evaluator runs the
// text of a [command] with Tcl_EvalEx, which parses it again on every
// evaluation (most of the cost of a short command such as [set x]).
// Tcl_EvalObjEx would compile the text to bytecode once, but bytecode does
// not count the commands it compiles inline (set, incr, ...) against the
// interpreter's command count and limit, shows instructions in the error
// stack, and drops lines of errorInfo (the "while" body line, the
// "invoked from within" of an if). Here the text is parsed once, into
// commands whose words are literal (or simple variables, below), and each
// run does for every command what Tcl_EvalEx does for it: the words,
// already made, go to Tcl_EvalObjv without Tcl's own error logging, and a
// failure is logged with the command's source text, its line counted from
// the start of the script, exactly as Tcl_EvalEx logs it; the flag by
// which a command says that it logged its error itself is honoured and
// cleared the same way. So results, messages, errorInfo, errorCode, the
// error stack, return codes, the counting of commands and the checks of
// limits, cancellation and deletion (all made per command by
// Tcl_EvalObjv) are those of the one-pass run.
//
// A word may also be a simple variable, $name or ${name}: it is read, as
// Tcl_EvalEx reads it, just before its command runs, and a failed read is
// logged as a failed command is.
//
// A script with any other substitution ($name(index), [ ], backslashes,
// {*}) or that does not parse is left to the one-pass evaluator, which
// then fails (or substitutes) exactly as it always did. What differs is the
// frame Tcl_EvalEx gives the script, seen by [info frame]: a script that
// names frames is left to the one-pass evaluator too (and one that could
// reach info through a variable), but a procedure it calls sees one frame
// fewer.
//
// That flag lives in Tcl's interpreter record, whose layout only Tcl's
// private header gives; without that header, or under a Tcl other than the
// 8.6 it describes, no bracket is compiled.
#include <cstring>
#include <mutex>

#include "expr/expr.h"

#if __has_include(<tclInt.h>)
#include <tclInt.h>
#define QX_TCL_INTERP_FLAGS 1
#endif

namespace qx {

// The most commands of one bracket, and the most words of one command,
// that are compiled; longer scripts are left to the one-pass evaluator.
inline constexpr int kBracketCommands = 8;
inline constexpr int kBracketWords = 16;
static_assert(kBracketWords <= 32, "a command's variable words are bits of an unsigned");

struct BracketScript {
  struct Command {
    int start;   // offset of the command in the text
    int length;  // length Tcl_EvalEx logs: without its terminator
    int first;   // index of its first word in words
    int count;   // number of words
    unsigned variables;  // bit i: word i is $name, words holding the name
  };
  Tcl_Obj* text;  // the script (the source of the logged command texts)
  int commands;
  int wordCount;
  Command command[kBracketCommands];
  Tcl_Obj** words;  // wordCount of them, in the same block just after the record
};
static_assert(sizeof(BracketScript) % alignof(Tcl_Obj*) == 0);

namespace {

#ifdef QX_TCL_INTERP_FLAGS
// True when the running Tcl is the one whose interpreter record the
// private header describes.
bool interp_layout_known() {
  static std::once_flag once;
  static bool known = false;
  std::call_once(once, [] {
    int major = 0, minor = 0;
    Tcl_GetVersion(&major, &minor, nullptr, nullptr);
    known = major == TCL_MAJOR_VERSION && minor == TCL_MINOR_VERSION;
  });
  return known;
}

// What Tcl_EvalEx does after a command of its script failed with code.
void log_failure(Tcl_Interp* interp, int code, const char* script, const char* command,
                 int length) {
  Interp* iPtr = reinterpret_cast<Interp*>(interp);
  if (code == TCL_ERROR && !(iPtr->flags & ERR_ALREADY_LOGGED)) {
    Tcl_LogCommandInfo(interp, script, command, length);
  }
  iPtr->flags &= ~ERR_ALREADY_LOGGED;
}
#else
bool interp_layout_known() { return false; }
void log_failure(Tcl_Interp*, int, const char*, const char*, int) {}
#endif

// Tcl_EvalEx also gives its script a frame of its own, which [info frame]
// shows; the replay has none. A script that names frames (info frame, or
// a script that runs it) is left to the one-pass evaluator.
bool names_frames(const char* word, int length) {
  constexpr char kFrame[] = "frame";
  constexpr int kFrameLength = sizeof kFrame - 1;
  for (int i = 0; i + kFrameLength <= length; ++i) {
    if (std::memcmp(word + i, kFrame, kFrameLength) == 0) return true;
  }
  return false;
}

bool names_info(const char* word, int length) {
  constexpr char kInfo[] = "info";
  constexpr int kInfoLength = sizeof kInfo - 1;
  return length >= kInfoLength && std::memcmp(word + length - kInfoLength, kInfo, kInfoLength) == 0;
}

// A word that is one variable without an index: $name or ${name}.
bool is_simple_variable(const Tcl_Token* word) {
  return word->type == TCL_TOKEN_WORD && word->numComponents == 2 &&
         word[1].type == TCL_TOKEN_VARIABLE && word[1].numComponents == 1;
}

// The values read for the variable words of one command, released on every
// exit.
struct ReadWords {
  Tcl_Obj* objv[kBracketWords];
  unsigned held = 0;
  ~ReadWords() {
    for (int i = 0; held != 0; ++i, held >>= 1) {
      if (held & 1) Tcl_DecrRefCount(objv[i]);
    }
  }
};


}  // namespace

BracketScript* bracket_compile(const char* text, int length) {
  if (!interp_layout_known()) return nullptr;
  BracketScript::Command command[kBracketCommands];
  const char* wordStart[kBracketCommands * kBracketWords];
  int wordLength[kBracketCommands * kBracketWords];
  int commands = 0, words = 0;
  const char* p = text;
  int left = length;
  while (left > 0) {
    Tcl_Parse parse;
    if (Tcl_ParseCommand(nullptr, p, left, 0, &parse) != TCL_OK) return nullptr;
    bool literal = parse.numWords <= kBracketWords && (parse.numWords == 0 || commands < kBracketCommands);
    if (literal && parse.numWords > 0) {
      BracketScript::Command& c = command[commands];
      c.start = static_cast<int>(parse.commandStart - text);
      c.length = parse.commandSize;
      // Tcl_EvalEx leaves out the terminator (; or newline) when it is the
      // last character of the command.
      if (parse.term == parse.commandStart + parse.commandSize - 1) --c.length;
      c.first = words;
      c.count = parse.numWords;
      c.variables = 0;
      const Tcl_Token* token = parse.tokenPtr;
      for (int i = 0; i < parse.numWords && literal; ++i) {
        if (is_simple_variable(token)) {
          // The command might be info frame.
          literal = i > 0 && !names_info(wordStart[c.first], wordLength[c.first]);
          c.variables |= 1u << i;
          wordStart[words] = token[2].start;
          wordLength[words] = token[2].size;
        } else {
          literal = token->type == TCL_TOKEN_SIMPLE_WORD && !names_frames(token[1].start, token[1].size);
          wordStart[words] = token[1].start;
          wordLength[words] = token[1].size;
        }
        ++words;
        token += token->numComponents + 1;
      }
      ++commands;
    }
    const char* next = parse.commandStart + parse.commandSize;
    Tcl_FreeParse(&parse);
    if (!literal || next <= p) return nullptr;
    left -= static_cast<int>(next - p);
    p = next;
  }
  auto* script = static_cast<BracketScript*>(
      qx_alloc(sizeof(BracketScript) + sizeof(Tcl_Obj*) * static_cast<std::size_t>(words)));
  script->words = reinterpret_cast<Tcl_Obj**>(script + 1);
  script->text = Tcl_NewStringObj(text, length);
  Tcl_IncrRefCount(script->text);
  script->commands = commands;
  script->wordCount = words;
  std::memcpy(script->command, command, sizeof(BracketScript::Command) * commands);
  for (int i = 0; i < words; ++i) {
    script->words[i] = Tcl_NewStringObj(wordStart[i], wordLength[i]);
    Tcl_IncrRefCount(script->words[i]);
  }
  return script;
}

void bracket_free(BracketScript* script) noexcept {
  if (script == nullptr) return;
  for (int i = 0; i < script->wordCount; ++i) Tcl_DecrRefCount(script->words[i]);
  Tcl_DecrRefCount(script->text);
  qx_free(script);
}

int bracket_run(Tcl_Interp* interp, const BracketScript* script) {
  // Tcl_EvalEx starts from an empty result; Tcl_EvalObjv does too, so only
  // a script without commands, or one that reads a variable first, needs it
  // here.
  if (script->commands == 0 || script->command[0].variables != 0) Tcl_ResetResult(interp);
  for (int k = 0; k < script->commands; ++k) {
    const BracketScript::Command& c = script->command[k];
    // Tcl gets an array of its own, as it would from Tcl_EvalEx; the
    // literal words stay held by the script, the values read by words.
    ReadWords words;
    for (int i = 0; i < c.count; ++i) words.objv[i] = script->words[c.first + i];
    int code = TCL_OK;
    for (int i = 0; i < c.count && code == TCL_OK; ++i) {
      if (!(c.variables & (1u << i))) continue;
      Tcl_Obj* v = Tcl_ObjGetVar2(interp, words.objv[i], nullptr, TCL_LEAVE_ERR_MSG);
      if (v == nullptr) {
        code = TCL_ERROR;
        break;
      }
      Tcl_IncrRefCount(v);
      words.objv[i] = v;
      words.held |= 1u << i;
    }
    if (code == TCL_OK) code = Tcl_EvalObjv(interp, c.count, words.objv, TCL_EVAL_NOERR);
    if (code != TCL_OK) {
      const char* text = Tcl_GetString(script->text);
      log_failure(interp, code, text, text + c.start, c.length);
      return code;
    }
  }
  return TCL_OK;
}

}  // namespace qx
