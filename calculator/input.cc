// Reading lines: directly from a descriptor, or through libedit on a
// terminal. Both read the descriptor themselves, so that an interrupt
// (SIGINT, installed without SA_RESTART) ends the wait at once instead of
// being retried inside the C library or the editor.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cwchar>

#include "calculator.h"

#ifdef QX_HAVE_LIBEDIT
#include <histedit.h>
#endif

namespace calc {
namespace {

// Input bytes in the system encoding, as Tcl's UTF-8.
std::string to_utf8(std::string_view bytes) {
  Tcl_DString text;
  Tcl_ExternalToUtfDString(nullptr, bytes.data(), static_cast<Tcl_Size>(bytes.size()), &text);
  std::string utf8(Tcl_DStringValue(&text), static_cast<std::size_t>(Tcl_DStringLength(&text)));
  Tcl_DStringFree(&text);
  return utf8;
}

void show_prompt(const char* prompt) {
  Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT);
  if (out == nullptr) return;
  Tcl_WriteChars(out, prompt, -1);
  Tcl_Flush(out);
}

// One line from buffered, without its line end (a "\r\n" counts as one).
void take_line(Input& input, std::size_t end, std::string& line) {
  std::size_t len = end;
  if (len > 0 && input.buffered[len - 1] == '\r') --len;
  line = to_utf8(std::string_view(input.buffered).substr(0, len));
  input.buffered.erase(0, end + 1);
}

ReadStatus read_direct(Input& input, const char* prompt, std::string& line) {
  // Cleared before the prompt: a Ctrl-C typed on seeing it ends this line.
  clear_interrupt();
  if (input.prompts) show_prompt(prompt);
  // Lines are taken from chunks of this size, so that taking one costs at
  // most one chunk's move.
  char chunk[4096];
  for (;;) {
    std::size_t end = input.buffered.find('\n');
    if (end != std::string::npos) {
      take_line(input, end, line);
      return ReadStatus::kLine;
    }
    if (input.at_end) {
      if (input.buffered.empty()) return ReadStatus::kEnd;
      line = to_utf8(input.buffered);
      input.buffered.clear();
      return ReadStatus::kLine;
    }
    long got = read_bytes(input.fd, chunk, sizeof chunk);
    if (got > 0) {
      input.buffered.append(chunk, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      if (interrupt_pending()) {
        // The terminal driver has already dropped the typed line.
        if (input.prompts) show_prompt("\n");
        return ReadStatus::kInterrupted;
      }
    } else {
      if (got < 0) input.error = errno;
      input.at_end = true;
    }
  }
}

}  // namespace

#ifdef QX_HAVE_LIBEDIT

struct Editor {
  EditLine* line = nullptr;
  History* history = nullptr;
  HistEvent event{};
  std::string history_file;
  const char* prompt = kPrompt;
  bool interrupted = false;
};

namespace {

// Lines kept in the history and its file.
constexpr int kHistorySize = 1000;

volatile std::sig_atomic_t resized = 0;

void on_resize(int) { resized = 1; }

Editor* editor_of(EditLine* line) {
  void* data = nullptr;
  el_get(line, EL_CLIENTDATA, &data);
  return static_cast<Editor*>(data);
}

const char* editor_prompt(EditLine* line) { return editor_of(line)->prompt; }

// The editor's character source: one character of the locale's encoding
// from standard input. An interrupt while waiting ends the line (-1).
int editor_getc(EditLine* line, wchar_t* out) {
  Editor* editor = editor_of(line);
  std::mbstate_t state{};
  for (;;) {
    char byte;
    long got = read_bytes(0, &byte, 1);
    if (got == 1) {
      wchar_t wide;
      std::size_t used = std::mbrtowc(&wide, &byte, 1, &state);
      if (used == static_cast<std::size_t>(-2)) continue;  // more bytes of it to come
      if (used == static_cast<std::size_t>(-1)) {
        state = std::mbstate_t{};
        wide = static_cast<unsigned char>(byte);  // not in the encoding: taken as it is
      }
      *out = wide;
      return 1;
    }
    if (got == 0) return 0;
    if (errno != EINTR) return -1;
    if (interrupt_pending()) {
      editor->interrupted = true;
      return -1;
    }
    if (resized) {
      resized = 0;
      el_resize(line);
    }
  }
}

}  // namespace

void EditorCloser::operator()(Editor* editor) const noexcept {
  if (editor->line != nullptr) el_end(editor->line);
  if (editor->history != nullptr) history_end(editor->history);
  delete editor;
}

const char* line_editing_library() noexcept { return "libedit"; }

bool open_editor(Input& input, const std::string& history_file) {
  std::unique_ptr<Editor, EditorCloser> editor(new Editor);
  editor->line = el_init(kProgram, stdin, stdout, stderr);
  editor->history = history_init();
  if (editor->line == nullptr || editor->history == nullptr) return false;
  editor->history_file = history_file;
  history(editor->history, &editor->event, H_SETSIZE, kHistorySize);
  history(editor->history, &editor->event, H_SETUNIQUE, 1);
  if (!history_file.empty()) history(editor->history, &editor->event, H_LOAD, history_file.c_str());
  el_set(editor->line, EL_CLIENTDATA, editor.get());
  el_set(editor->line, EL_EDITOR, "emacs");
  el_set(editor->line, EL_HIST, history, editor->history);
  el_set(editor->line, EL_PROMPT, editor_prompt);
  el_set(editor->line, EL_GETCFN, editor_getc);
  el_source(editor->line, nullptr);  // the user's ~/.editrc, as every libedit program reads

  on_resize_call(on_resize);
  el_resize(editor->line);
  input.editor = std::move(editor);
  return true;
}

ReadStatus read_line(Input& input, const char* prompt, std::string& line) {
  Editor* editor = input.editor.get();
  if (editor == nullptr) return read_direct(input, prompt, line);
  if (Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT)) Tcl_Flush(out);
  editor->prompt = prompt;
  editor->interrupted = false;
  clear_interrupt();
  // The terminal goes into the editor's mode before the prompt is shown,
  // not after as el_gets would do it: a key typed at once on seeing the
  // prompt (Ctrl-D above all) is then read by the editor, not by the
  // terminal's line discipline.
  el_set(editor->line, EL_PREP_TERM, 1);
  int count = 0;
  const char* text = el_gets(editor->line, &count);
  if (editor->interrupted) {
    // As shells do: the line typed so far stays on the screen, marked.
    std::fputs("^C\n", stdout);
    std::fflush(stdout);
    return ReadStatus::kInterrupted;
  }
  if (text == nullptr || count <= 0) return ReadStatus::kEnd;
  std::string_view typed(text, static_cast<std::size_t>(count));
  if (!typed.empty() && typed.back() == '\n') typed.remove_suffix(1);
  line = to_utf8(typed);
  return ReadStatus::kLine;
}

void remember(Input& input, const std::string& line) {
  Editor* editor = input.editor.get();
  if (editor == nullptr || line.find_first_not_of(" \t") == std::string::npos) return;
  // The editor's history holds lines in the locale's encoding.
  Tcl_DString text;
  Tcl_UtfToExternalDString(nullptr, line.c_str(), static_cast<Tcl_Size>(line.size()), &text);
  history(editor->history, &editor->event, H_ENTER, Tcl_DStringValue(&text));
  Tcl_DStringFree(&text);
  if (!editor->history_file.empty()) {
    history(editor->history, &editor->event, H_SAVE, editor->history_file.c_str());
  }
}

#else  // no line editing

struct Editor {};

void EditorCloser::operator()(Editor* editor) const noexcept { delete editor; }

const char* line_editing_library() noexcept { return nullptr; }

bool open_editor(Input&, const std::string&) { return false; }

ReadStatus read_line(Input& input, const char* prompt, std::string& line) {
  return read_direct(input, prompt, line);
}

void remember(Input&, const std::string&) {}

#endif

}  // namespace calc
