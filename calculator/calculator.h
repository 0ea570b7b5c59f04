// The quorix calculator: a command-line program that embeds Tcl, loads the
// Quorix package and evaluates each line of its input as an expression.
//
// An entry is one line, or several while brackets, braces, quotes or
// parentheses are open. An entry is evaluated with `quorix` at the global
// level and its value printed and kept in the variable _; an entry that
// starts with ':' is a Tcl script instead, and a '#' starts a comment line.
#pragma once

#include "base/tclcompat.h"  // Tcl, and Tcl_Size under 8.6

#include <memory>
#include <string>
#include <string_view>

namespace calc {

inline constexpr const char* kProgram = "quorix";
inline constexpr char kTclMarker = ':';
inline constexpr const char* kResultVar = "_";
inline constexpr const char* kInterrupted = "interrupted";
inline constexpr const char* kPrompt = "> ";
inline constexpr const char* kMorePrompt = ". ";

// What a line may be; shown by --help and by a line that is help.
inline constexpr const char* kInputHelp =
    "Each line is an expression in the syntax of Tcl's expr, such as\n"
    "  (1<<200) / 7 % 1000     sqrt(2) * pi()     fact(30) / 2.5\n"
    "and its value is kept in $_ for the next line. A line that starts with\n"
    "':' is a Tcl command (:set a 12, then $a * 2); a line that starts with\n"
    "'#' is a comment. A line continues while a bracket, brace, quote or\n"
    "parenthesis is open. exit, quit or the end of the input leaves.\n"
    "\n"
    "At the prompt, Ctrl-C stops a computation or drops the line being typed;\n"
    "the arrow keys edit and recall lines, kept in ~/.quorix_history.\n"
    "Without a terminal there is no prompt: values go to standard output one\n"
    "per line, errors to standard error as SOURCE:LINE: message, and the exit\n"
    "status is 1 if any line failed. See quorix(1) for more.\n";

// ---------------------------------------------------------------- input

// The line editor over the terminal; defined only where the program is
// built with line editing.
struct Editor;
struct EditorCloser {
  void operator()(Editor* editor) const noexcept;
};

// A source of lines: a file descriptor read directly, or the terminal
// through the line editor. prompts: write the prompt before each line when
// reading directly (an interactive session without the editor).
struct Input {
  int fd = 0;
  bool prompts = false;
  std::string buffered;  // bytes read past the last line returned
  bool at_end = false;
  int error = 0;  // the errno that ended the reading, if any
  std::unique_ptr<Editor, EditorCloser> editor;
};

enum class ReadStatus { kLine, kEnd, kInterrupted };

// Whether the program was built with a line-editing library, and its name.
const char* line_editing_library() noexcept;  // null when none

// Puts the line editor on the terminal (standard input and output), with
// the history kept in history_file (none when empty). False when the
// program has no line editing or the terminal cannot take it.
bool open_editor(Input& input, const std::string& history_file);

// Reads the next line, without its line end, in UTF-8. An interrupt
// (Ctrl-C) while waiting gives kInterrupted and drops the partial line.
ReadStatus read_line(Input& input, const char* prompt, std::string& line);

// Adds an entered line to the editor's history and its file.
void remember(Input& input, const std::string& line);

// ---------------------------------------------------------------- interrupts

// Ctrl-C in an interactive session: during an evaluation it cancels the
// evaluation of interp with the message "interrupted"; while a line is
// being read it makes read_line return kInterrupted.
void catch_interrupts(Tcl_Interp* interp);

// Raised by the interrupt handler; read_line clears it before waiting.
bool interrupt_pending() noexcept;
void clear_interrupt() noexcept;

// Evaluates script at the global level, cancellable by an interrupt.
int evaluate(Tcl_Interp* interp, Tcl_Obj* script);

// ---------------------------------------------------------------- system
// What the program asks of the operating system (system.cc): POSIX, with
// macOS's and Windows' own calls where they differ.

// The running program's absolute path, links resolved; empty when unknown.
std::string program_path();
// path made absolute without . and .. (and links, where the system has
// them); empty when it does not exist.
std::string resolved(const std::string& path);
bool is_readable(const std::string& path);
bool is_terminal(int fd);
// A descriptor for reading the file, not inherited by child processes;
// -1 with errno set on failure.
int open_for_reading(const char* name);
void close_file(int fd);
// Up to size bytes from fd: their count, 0 at the end, or -1 with errno
// set (EINTR when an interrupt ended the wait).
long read_bytes(int fd, void* buffer, unsigned size);
// Runs handler for each Ctrl-C (SIGINT, or the console's Ctrl-C and
// Ctrl-Break events on Windows), ending a wait for input at once where the
// system allows it.
void on_interrupt_call(void (*handler)(int));
// Runs handler when the terminal changes size (SIGWINCH; never on
// Windows, whose console has no such signal).
void on_resize_call(void (*handler)(int));

// ---------------------------------------------------------------- session

struct Session {
  Tcl_Interp* interp = nullptr;
  bool interactive = false;
  bool failed = false;  // some entry failed
  bool quit = false;    // exit or quit was entered
};

// Whether text (lines joined by newlines, each ending in one) is a whole
// entry: no bracket, brace or quote left open and, for an expression, no
// parenthesis either.
bool entry_complete(std::string_view text);

// Evaluates one entry and prints its value or its error. Errors outside an
// interactive session are reported as source:line: message.
void run_entry(Session& session, std::string_view text, const char* source, int line);

// Reads and runs entries until the input ends or quit is entered.
void run_input(Session& session, Input& input, const char* source);

}  // namespace calc
