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
// Tcl_EvalEx also gives its script a frame of the command-frame stack
// that [info frame] shows (ScriptFrame below), and records where each of
// a command's literal words stands, which eval, uplevel, catch, if and the
// like use to count the lines of a script they are given; the run builds
// the same frame, and the same records where they can make a difference.
//
// A script with any other substitution ($name(index), [ ], backslashes,
// {*}) or that does not parse is left to the one-pass evaluator, which
// then fails (or substitutes) exactly as it always did; so is a script that
// names frames (info frame, or a script that runs it), or that could reach
// info through a variable.
//
// The flag, the frame and the records live in Tcl's interpreter record,
// whose layout only Tcl's private header gives, and what is done with them
// copies Tcl_EvalEx (TclEvalEx in tclBasic.c) of the releases listed in
// kCheckedReleases below, read side by side with this file: 8.6.13 and
// 9.0.1 keep the same fields and the same steps (9.0 widens the lines and
// the lengths to Tcl_Size, and limits the words {*} may make, which a
// compiled script never has). Without the header, with the header of
// another release, or under a running Tcl other than the header's, no
// bracket is compiled.
#include <bit>
#include <cstring>
#include <mutex>
#include <string_view>

#include "expr/expr.h"

#if __has_include(<tclInt.h>)
#include <tclInt.h>
#define QX_TCL_INTERP_FLAGS 1
#endif

namespace qx {

#ifdef QX_TCL_INTERP_FLAGS

// The most commands of one bracket, and the most words of one command,
// that are compiled; longer scripts are left to the one-pass evaluator.
inline constexpr int kBracketCommands = 8;
inline constexpr int kBracketWords = 16;
static_assert(kBracketWords <= 32, "a command's variable words are bits of an unsigned");

struct BracketScript {
  struct Command {
    int start;   // offset of the command in the text
    int length;  // length Tcl_EvalEx logs: without its terminator
    int first;   // index of its first word in words and lines
    int count;   // number of words
    unsigned variables;  // bit i: word i is $name, words holding the name
    unsigned fresh;      // bit i: word i is made anew for each run (see bracket_run)
    unsigned released;   // bit i: word i may have a record to drop (fresh or variable)
  };
  Tcl_Obj* text;  // the script (the source of the logged command texts)
  int commands;
  int wordCount;
  Command command[kBracketCommands];
  // wordCount of each, in the same block just after the record: the
  // literal words (the names of variable words), and the line each word
  // starts on, counted from 1 at the start of the script (-1 for a
  // variable word, whose value is known only when it is read).
  Tcl_Obj** words;
  Tcl_Size* lines;
};
static_assert(sizeof(BracketScript) % alignof(Tcl_Obj*) == 0);

namespace {

// The releases whose TclEvalEx and interpreter record the run below was
// checked against.
constexpr std::string_view kCheckedReleases[] = {"8.6.13", "9.0.1"};

constexpr bool header_checked() {
  for (std::string_view release : kCheckedReleases) {
    if (release == TCL_PATCH_LEVEL) return true;
  }
  return false;
}

// True when the private header is of a checked release and the running Tcl
// is that release, whose interpreter record the header describes.
bool interp_layout_known() {
  if constexpr (!header_checked()) return false;
  static std::once_flag once;
  static bool known = false;
  std::call_once(once, [] {
    int major = 0, minor = 0, serial = 0, level = 0;
    Tcl_GetVersion(&major, &minor, &serial, &level);
    known = major == TCL_MAJOR_VERSION && minor == TCL_MINOR_VERSION &&
            serial == TCL_RELEASE_SERIAL && level == TCL_RELEASE_LEVEL;
  });
  return known;
}

// The frame Tcl_EvalEx gives its script: of type eval, a level above the
// frame it was called from, in the same procedure frame, showing the text
// of the command running and the lines its words start on. Tcl_EvalEx
// puts it on the interpreter's frame stack while a command runs and while
// it logs a failure, not while it reads the words (a read trace does not
// see it); between commands it keeps the text of the last command run.
// For the time a command runs, each of its literal arguments (not the
// command's name) is recorded in the interpreter's table of argument
// locations with this frame and its index, as Tcl_EvalEx records it, and
// afterwards every argument's record is dropped as Tcl_EvalEx drops it:
// one reference from a record, whoever made it.
//
// Such a record tells a command given the word as a script (eval,
// uplevel, ...) to count the script's lines from the line the word starts
// on, in a frame of type eval, instead of from 1 in a frame of bytecode,
// which [info frame] shows as type eval too. For a word on the first line
// the two are the same, and only a literal word can have a record, which
// nobody but the script holds; so the words of the first line, kept from
// run to run (see bracket_run), go without records, which saves making,
// finding and freeing a record and its hash entry for each (about 500 of
// the 3100 instructions of an evaluation of [set x] * 3, callgrind).
class ScriptFrame {
 public:
  explicit ScriptFrame(Tcl_Interp* interp) noexcept
      : interp_(interp), iPtr_(reinterpret_cast<Interp*>(interp)) {
    std::memset(&frame_, 0, sizeof frame_);
    frame_.type = TCL_LOCATION_EVAL;
    frame_.nextPtr = iPtr_->cmdFramePtr;
    frame_.level = frame_.nextPtr != nullptr ? frame_.nextPtr->level + 1 : 1;
    frame_.framePtr = iPtr_->framePtr;
  }
  ~ScriptFrame() { drop_source(); }
  ScriptFrame(const ScriptFrame&) = delete;
  ScriptFrame& operator=(const ScriptFrame&) = delete;

  // The command the frame shows, until the next one.
  void show(const char* command, int length) noexcept {
    frame_.cmd = command;
    frame_.len = length;
  }

  // Runs the command shown, its words objv starting on lines; the words
  // of recorded get records, those of released lose theirs.
  int invoke(int objc, Tcl_Obj* const* objv, const Tcl_Size* lines, unsigned recorded,
             unsigned released) {
    // Tcl only reads a frame's lines.
    frame_.line = const_cast<Tcl_Size*>(lines);
    frame_.nline = objc;
    enter_arguments(objv, recorded);
    iPtr_->cmdFramePtr = &frame_;
    int code = Tcl_EvalObjv(interp_, objc, const_cast<Tcl_Obj**>(objv),
                            TCL_EVAL_NOERR | TCL_EVAL_SOURCE_IN_FRAME);
    iPtr_->cmdFramePtr = frame_.nextPtr;
    release_arguments(objv, released);
    frame_.line = nullptr;
    frame_.nline = 0;
    drop_source();
    return code;
  }

  // What Tcl_EvalEx does after a command of its script failed with code.
  void log_failure(int code, const char* script, const char* command, int length) {
    if (code == TCL_ERROR && !(iPtr_->flags & ERR_ALREADY_LOGGED)) {
      iPtr_->cmdFramePtr = &frame_;
      Tcl_LogCommandInfo(interp_, script, command, length);
      iPtr_->cmdFramePtr = frame_.nextPtr;
    }
    iPtr_->flags &= ~ERR_ALREADY_LOGGED;
  }

 private:
  // The text of the command that Tcl makes when it is asked for it.
  void drop_source() noexcept {
    if (frame_.cmdObj != nullptr) {
      Tcl_DecrRefCount(frame_.cmdObj);
      frame_.cmdObj = nullptr;
    }
  }

  void enter_arguments(Tcl_Obj* const* objv, unsigned words) noexcept {
    for (; words != 0; words &= words - 1) {
      const int i = std::countr_zero(words);
      int isNew = 0;
      Tcl_HashEntry* entry =
          Tcl_CreateHashEntry(iPtr_->lineLAPtr, reinterpret_cast<char*>(objv[i]), &isNew);
      if (!isNew) {
        ++static_cast<CFWord*>(Tcl_GetHashValue(entry))->refCount;
        continue;
      }
      // Tcl frees a record it drops, so the record comes from Tcl's own
      // allocator; a word whose record cannot be had goes without, as one
      // made by substitution does.
      auto* word = reinterpret_cast<CFWord*>(Tcl_AttemptAlloc(sizeof(CFWord)));
      if (word == nullptr) {
        Tcl_DeleteHashEntry(entry);
        continue;
      }
      word->framePtr = &frame_;
      word->word = i;
      word->refCount = 1;
      Tcl_SetHashValue(entry, word);
    }
  }

  void release_arguments(Tcl_Obj* const* objv, unsigned words) noexcept {
    for (; words != 0; words &= words - 1) {
      const int i = std::countr_zero(words);
      Tcl_HashEntry* entry = Tcl_FindHashEntry(iPtr_->lineLAPtr, reinterpret_cast<char*>(objv[i]));
      if (entry == nullptr) continue;
      auto* word = static_cast<CFWord*>(Tcl_GetHashValue(entry));
      if (word->refCount-- > 1) continue;
      Tcl_Free(reinterpret_cast<char*>(word));
      Tcl_DeleteHashEntry(entry);
    }
  }

  Tcl_Interp* interp_;
  Interp* iPtr_;
  CmdFrame frame_;
};

// Tcl_EvalEx gives its script a frame of its own, which [info frame]
// shows; a script that names frames (info frame, or a script that runs
// it) is left to the one-pass evaluator all the same.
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

// The words of one command made for one run (values read for variable
// words, literal words made anew), released on every exit.
struct RunWords {
  Tcl_Obj* objv[kBracketWords];
  unsigned held = 0;
  ~RunWords() {
    for (int i = 0; held != 0; ++i, held >>= 1) {
      if (held & 1) Tcl_DecrRefCount(objv[i]);
    }
  }
  void hold(int i, Tcl_Obj* word) {
    Tcl_IncrRefCount(word);
    objv[i] = word;
    held |= 1u << i;
  }
};

// The line of the script at p: 1 plus the newlines from from to p.
int advance_lines(int line, const char* from, const char* p) {
  for (; from < p; ++from) line += *from == '\n';
  return line;
}

}  // namespace

bool brackets_compiled() { return interp_layout_known(); }

BracketScript* bracket_compile(const char* text, int length) {
  if (!interp_layout_known()) return nullptr;
  BracketScript::Command command[kBracketCommands];
  const char* wordStart[kBracketCommands * kBracketWords];
  int wordLength[kBracketCommands * kBracketWords];
  int wordLine[kBracketCommands * kBracketWords];
  int commands = 0, words = 0;
  const char* p = text;
  const char* lineAt = text;  // where line was counted to
  int line = 1;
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
      c.fresh = 0;
      const Tcl_Token* token = parse.tokenPtr;
      for (int i = 0; i < parse.numWords && literal; ++i) {
        line = advance_lines(line, lineAt, token->start);
        lineAt = token->start;
        if (is_simple_variable(token)) {
          // The command might be info frame.
          literal = i > 0 && !names_info(wordStart[c.first], wordLength[c.first]);
          c.variables |= 1u << i;
          wordStart[words] = token[2].start;
          wordLength[words] = token[2].size;
          wordLine[words] = -1;
        } else {
          literal = token->type == TCL_TOKEN_SIMPLE_WORD && !names_frames(token[1].start, token[1].size);
          wordStart[words] = token[1].start;
          wordLength[words] = token[1].size;
          wordLine[words] = line;
          if (i > 0 && line != 1) c.fresh |= 1u << i;
        }
        ++words;
        token += token->numComponents + 1;
      }
      c.released = c.fresh | c.variables;
      ++commands;
    }
    const char* next = parse.commandStart + parse.commandSize;
    Tcl_FreeParse(&parse);
    if (!literal || next <= p) return nullptr;
    left -= static_cast<int>(next - p);
    p = next;
  }
  const std::size_t n = static_cast<std::size_t>(words);
  auto* script = static_cast<BracketScript*>(
      qx_alloc(sizeof(BracketScript) + sizeof(Tcl_Obj*) * n + sizeof(Tcl_Size) * n));
  script->words = reinterpret_cast<Tcl_Obj**>(script + 1);
  script->lines = reinterpret_cast<Tcl_Size*>(script->words + n);
  script->text = Tcl_NewStringObj(text, length);
  Tcl_IncrRefCount(script->text);
  script->commands = commands;
  script->wordCount = words;
  std::memcpy(script->command, command, sizeof(BracketScript::Command) * commands);
  for (int i = 0; i < words; ++i) {
    script->words[i] = Tcl_NewStringObj(wordStart[i], wordLength[i]);
    Tcl_IncrRefCount(script->words[i]);
    script->lines[i] = wordLine[i];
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
  // Tcl_EvalEx takes (and clears) the flags an interpreter may hold for
  // its next evaluation, such as the one that frames a script as read from
  // a file; a run under any of them is left to it.
  if (reinterpret_cast<Interp*>(interp)->evalFlags != 0) {
    Tcl_Size length;
    const char* text = Tcl_GetStringFromObj(script->text, &length);
    return Tcl_EvalEx(interp, text, length, 0);
  }
  // Tcl_EvalEx starts from an empty result; Tcl_EvalObjv does too, so only
  // a script without commands, or one that reads a variable first, needs it
  // here.
  if (script->commands == 0 || script->command[0].variables != 0) Tcl_ResetResult(interp);
  const char* text = Tcl_GetString(script->text);
  ScriptFrame frame(interp);
  // Until its first command has run, Tcl_EvalEx's frame shows no command
  // of its own (a failed read of the first command's words is logged with
  // the frame on the stack, showing whatever its memory held); this one
  // shows that first command.
  if (script->commands > 0) frame.show(text + script->command[0].start, script->command[0].length);
  for (int k = 0; k < script->commands; ++k) {
    const BracketScript::Command& c = script->command[k];
    // Tcl gets an array of its own, as it would from Tcl_EvalEx; the
    // literal words stay held by the script, the rest by words. A literal
    // word that does not start on the first line is made anew for each
    // run, as Tcl_EvalEx makes it: a script given as such a word (to eval,
    // catch, if, ...) is compiled to count its lines from where the word
    // stands, and Tcl keeps that compiled form with the word, which a
    // word kept from run to run would carry into uses elsewhere. On the
    // first line the count is the same either way.
    RunWords words;
    Tcl_Obj* const* literal = script->words + c.first;
    for (int i = 0; i < c.count; ++i) words.objv[i] = literal[i];
    for (unsigned fresh = c.fresh; fresh != 0; fresh &= fresh - 1) {
      const int i = std::countr_zero(fresh);
      Tcl_Size length;
      const char* bytes = Tcl_GetStringFromObj(literal[i], &length);
      words.hold(i, Tcl_NewStringObj(bytes, length));
    }
    int code = TCL_OK;
    for (unsigned vars = c.variables; vars != 0; vars &= vars - 1) {
      const int i = std::countr_zero(vars);
      Tcl_Obj* v = Tcl_ObjGetVar2(interp, literal[i], nullptr, TCL_LEAVE_ERR_MSG);
      if (v == nullptr) {
        code = TCL_ERROR;
        break;
      }
      words.hold(i, v);
    }
    if (code == TCL_OK) {
      frame.show(text + c.start, c.length);
      code = frame.invoke(c.count, words.objv, script->lines + c.first, c.fresh, c.released);
    }
    if (code != TCL_OK) {
      frame.log_failure(code, text, text + c.start, c.length);
      return code;
    }
  }
  return TCL_OK;
}

#else

// Without Tcl's private header no bracket is compiled.
struct BracketScript {};
bool brackets_compiled() { return false; }
BracketScript* bracket_compile(const char*, int) { return nullptr; }
int bracket_run(Tcl_Interp*, const BracketScript*) { return TCL_ERROR; }
void bracket_free(BracketScript*) noexcept {}

#endif

}  // namespace qx
