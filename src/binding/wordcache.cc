// The result of a quorix word kept in the word's Tcl_Obj, as Tcl's own expr
// keeps its compiled form there. Only a text with no substitution in it
// (no $, [ or backslash) qualifies: its evaluation reads no variable, runs
// no command and has no side effect, so its value depends on the text and
// the precision alone. Only a successful evaluation is kept; a faulty text
// runs the evaluator every time and fails exactly as it always did.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "binding/binding.h"

namespace qx {
namespace {

// Every precision set in any interpreter gets a number never used before,
// so a kept result is valid only for the interpreter and precision that
// made it, even after that record is freed and another takes its address.
std::atomic<std::uint64_t> last_epoch{0};

void free_word_result(Tcl_Obj* word) noexcept {
  Tcl_DecrRefCount(static_cast<Tcl_Obj*>(word->internalRep.twoPtrValue.ptr1));
}

void dup_word_result(Tcl_Obj* src, Tcl_Obj* dup) noexcept {
  auto* result = static_cast<Tcl_Obj*>(src->internalRep.twoPtrValue.ptr1);
  Tcl_IncrRefCount(result);
  dup->internalRep.twoPtrValue = src->internalRep.twoPtrValue;
  dup->typePtr = src->typePtr;
}

// The string is always kept, so no update procedure is needed; nothing is
// ever converted to this type by Tcl itself.
const Tcl_ObjType kWordResultType = {
    "quorixResult", free_word_result, dup_word_result, nullptr, nullptr QX_OBJTYPE_V0
};

std::uint64_t epoch_of(const Tcl_Obj* word) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(word->internalRep.twoPtrValue.ptr2));
}

bool needs_no_substitution(const char* text, Tcl_Size length) {
  for (Tcl_Size i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '$' || c == '[' || c == '\\') return false;
  }
  return true;
}

// The compiled form of a word whose text has a variable in it; a null
// program marks a text outside the compiled subset, so that it is not
// tried again.
void free_word_program(Tcl_Obj* word) noexcept {
  program_release(static_cast<ExprProgram*>(word->internalRep.twoPtrValue.ptr1));
}

void dup_word_program(Tcl_Obj* src, Tcl_Obj* dup) noexcept {
  auto* prog = static_cast<ExprProgram*>(src->internalRep.twoPtrValue.ptr1);
  if (prog != nullptr) program_link(prog);
  dup->internalRep.twoPtrValue = src->internalRep.twoPtrValue;
  dup->typePtr = src->typePtr;
}

const Tcl_ObjType kWordProgramType = {
    "quorixProgram", free_word_program, dup_word_program, nullptr, nullptr QX_OBJTYPE_V0
};

void set_intrep(Tcl_Obj* word, const Tcl_ObjType* type, void* ptr1, void* ptr2) noexcept {
  if (word->typePtr != nullptr && word->typePtr->freeIntRepProc != nullptr) {
    word->typePtr->freeIntRepProc(word);
  }
  word->internalRep.twoPtrValue.ptr1 = ptr1;
  word->internalRep.twoPtrValue.ptr2 = ptr2;
  word->typePtr = type;
}

}  // namespace

ExprProgram* word_program(Tcl_Interp* interp, Tcl_Obj* word, InterpState* state,
                          bool* noMemory) noexcept {
  *noMemory = false;
  if (word->typePtr == &kWordProgramType) {
    return static_cast<ExprProgram*>(word->internalRep.twoPtrValue.ptr1);
  }
  Tcl_Size length = 0;
  const char* text = Tcl_GetStringFromObj(word, &length);
  // A text without a variable or command is a constant: its result is
  // kept instead.
  const auto n = static_cast<std::size_t>(length);
  if (std::memchr(text, '$', n) == nullptr && std::memchr(text, '[', n) == nullptr) return nullptr;
  ExprProgram* prog = expr_compile(interp, text, &state->expr, noMemory);
  if (*noMemory) return nullptr;  // the word is tried again next time
  set_intrep(word, &kWordProgramType, prog, nullptr);
  return prog;
}

void new_result_epoch(InterpState* state) noexcept {
  state->resultEpoch = last_epoch.fetch_add(1, std::memory_order_relaxed) + 1;
}

Tcl_Obj* cached_result(Tcl_Obj* word, const InterpState* state) noexcept {
  if (word->typePtr != &kWordResultType || epoch_of(word) != state->resultEpoch) return nullptr;
  return static_cast<Tcl_Obj*>(word->internalRep.twoPtrValue.ptr1);
}

void remember_result(Tcl_Obj* word, const InterpState* state, std::uint64_t epoch,
                     Tcl_Obj* result) noexcept {
  // The precision may not have changed while the word was evaluated, and
  // the epoch must fit the pointer-sized slot.
  if (epoch != state->resultEpoch || epoch > UINTPTR_MAX) return;
  // A compiled word has a variable in it: no need to look at its text. A
  // word held by nothing but this command's arguments (one made by
  // substitution) goes with the command, and its result with it.
  if (word->typePtr == &kWordProgramType || word->refCount <= 1) return;
  Tcl_Size length = 0;
  const char* text = Tcl_GetStringFromObj(word, &length);
  if (!needs_no_substitution(text, length)) return;
  Tcl_IncrRefCount(result);
  set_intrep(word, &kWordResultType, result,
             reinterpret_cast<void*>(static_cast<std::uintptr_t>(epoch)));
}

}  // namespace qx
