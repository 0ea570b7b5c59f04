// Substitution scanners: Tcl's quoting and substitution forms inside
// expression operands ("...", {...}, $name, [command]) expanded into a
// ParseValue, and the pure scanners that find where a quoted text, a
// variable reference, a word or a script ends without evaluating anything.
//
// The exported routines never let an exception out: the only thing that
// can raise below them is the allocator, and QxExpandParseValue swallows
// that failure, leaving the buffer as it was. Every caller therefore checks
// the room after growing and reports "Not enough memory" itself.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "expr/expr.h"
#include "rational/ascii.h"

namespace qx {

// Indexed by byte value; see the CHAR_ codes in expr.h.
const std::array<unsigned char, 256> charTypes = [] {
  std::array<unsigned char, 256> t{};  // every byte CHAR_NORMAL, 128 .. 255 too
  for (unsigned char c : {' ', '\t', '\v', '\f', '\r'}) t[c] = CHAR_SPACE;
  for (unsigned char c : {'\0', '\n', ';', ']'}) t[c] = CHAR_COMMAND_END;
  t['"'] = CHAR_QUOTE;
  t['['] = CHAR_OPEN_BRACKET;
  t['{'] = CHAR_OPEN_BRACE;
  t['}'] = CHAR_CLOSE_BRACE;
  t['\\'] = CHAR_BACKSLASH;
  t['$'] = CHAR_DOLLAR;
  return t;
}();

namespace {


// Bytes a ParseValue grows by when a braced word fills it.
constexpr int kBraceGrowth = 20;

// Tcl_UtfBackslash writes at most a few bytes (a UTF-8 character, or two
// for a surrogate pair); this is comfortably more.
constexpr int kBackslashBytes = 16;

// The scanners recurse once per nested bracket, quote, array index or
// variable; their frames are small, so they get twice the evaluator's
// bound (about kMaxNesting bracket levels, each a word and a script).
constexpr int kMaxScanDepth = 2 * kMaxNesting;

// The end of the variable name at p: letters, digits and underscores, and
// namespace separators (two or more colons, as Tcl reads them; a single
// colon ends the name).
const char* var_name_end(const char* p) {
  for (;;) {
    if (is_name_char(*p)) {
      ++p;
    } else if (p[0] == ':' && p[1] == ':') {
      p += 2;
      while (*p == ':') ++p;
    } else {
      return p;
    }
  }
}

// The length of the backslash sequence at p. Tcl's reader takes the byte
// after a backslash as part of the sequence even when it is the
// terminating NUL, so a final backslash is handled here: it stands for
// itself and spans one byte.
int backslash_length(const char* p) {
  if (p[1] == '\0') return 1;
  char buf[kBackslashBytes];
  int count = 1;
  Tcl_UtfBackslash(p, &count, buf);
  return count;
}

// The UTF-8 bytes the backslash sequence at p stands for, into out; returns
// their number and the sequence length in *count.
int backslash_bytes(const char* p, int* count, char* out) {
  if (p[1] == '\0') {
    *count = 1;
    out[0] = '\\';
    return 1;
  }
  return Tcl_UtfBackslash(p, count, out);
}

int no_memory(Tcl_Interp* interp) {
  return return_error(interp, kNoMemory);
}

// Makes room for n bytes at dst (a position inside pv's storage, beyond the
// text kept so far) with one byte to spare, growing by at least grow bytes.
// Returns where to write (the storage may have moved), or null when the
// buffer cannot grow.
char* make_room(ParseValue* pv, char* dst, std::size_t n, int grow) {
  if (n < static_cast<std::size_t>(pv->end - dst)) return dst;
  if (n >= qx::kMaxInt / 2) return nullptr;
  pv->next = dst;
  pv->expand(pv, std::max(grow, static_cast<int>(n) + 1));
  if (n < static_cast<std::size_t>(pv->end - pv->next)) return pv->next;
  return nullptr;
}

// A local ParseValue with inline storage, freed on scope exit.
template <int Size>
struct LocalParseValue {
  explicit LocalParseValue(int skip) noexcept
      : pv{space, space, space + Size - 1, QxExpandParseValue, nullptr, skip} {}
  ~LocalParseValue() {
    if (pv.dynamic) qx_free(pv.buffer);
  }
  LocalParseValue(const LocalParseValue&) = delete;
  LocalParseValue& operator=(const LocalParseValue&) = delete;
  ParseValue pv;
  char space[Size];
};

// A NUL-terminated copy of n bytes: inline for short texts, from the
// allocator otherwise. get() is null when no memory could be had.
class TextCopy {
 public:
  TextCopy(const char* text, std::size_t n) noexcept : p_(inline_) {
    if (n >= sizeof inline_) {
      try {
        p_ = static_cast<char*>(qx_alloc(n + 1));
      } catch (...) {
        p_ = nullptr;
        return;
      }
    }
    std::memcpy(p_, text, n);
    p_[n] = '\0';
  }
  ~TextCopy() {
    if (p_ != inline_) qx_free(p_);
  }
  TextCopy(const TextCopy&) = delete;
  TextCopy& operator=(const TextCopy&) = delete;
  const char* get() const noexcept { return p_; }

 private:
  char inline_[64];
  char* p_;
};

// The scanners of one top-level call, with the depth they have reached.
// Past kMaxScanDepth every scanner answers "unterminated" (the NUL), which
// each level passes straight up.
struct Scanner {
  int depth = 0;
  bool tooDeep = false;

  // Counts one level for the lifetime of the object.
  struct Level {
    explicit Level(Scanner& s) : s_(s) {
      if (++s_.depth > kMaxScanDepth) s_.tooDeep = true;
    }
    ~Level() { --s_.depth; }
    Scanner& s_;
  };

  static const char* nul_of(const char* p) { return p + std::strlen(p); }

  const char* quote_end(const char* p, int term);
  const char* var_end(const char* p);
  const char* word_end(const char* p, bool nested, int* semi);
  const char* script_end(const char* p, bool nested);
};

const char* Scanner::quote_end(const char* p, int term) {
  Level level(*this);
  if (tooDeep) return nul_of(p);
  for (;;) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == term) return p - 1;
    switch (c) {
      case '\\':
        p += backslash_length(p);
        break;
      case '[':
        ++p;
        for (;;) {
          const char* e = word_end(p, true, nullptr);
          if (*e == '\0') return e;
          p = e + 1;
          if (*p == ']') break;
        }
        ++p;
        break;
      case '$': {
        const char* e = var_end(p);
        if (*e == '\0') return e;
        p = e + 1;
        break;
      }
      case '\0':
        return p;
      default:
        ++p;
    }
  }
}

const char* Scanner::var_end(const char* p) {
  Level level(*this);
  if (tooDeep) return nul_of(p);
  const char* q = p + 1;
  if (*q == '{') {
    while (*q != '\0' && *q != '}') ++q;
    return q;
  }
  const char* name = q;
  q = var_name_end(q);
  if (q == name) return p;  // a lone $
  if (*q == '(') {
    const char* e = quote_end(q + 1, ')');
    return *e == '\0' ? e : e + 1;
  }
  return q - 1;
}

const char* Scanner::word_end(const char* p, bool nested, int* semi) {
  Level level(*this);
  if (semi != nullptr) *semi = 0;
  if (tooDeep) return nul_of(p);
  for (;;) {
    if (is_blank(static_cast<unsigned char>(*p))) {
      ++p;
    } else if (p[0] == '\\' && p[1] == '\n') {
      if (p[2] == '\0') return p + 2;
      p += backslash_length(p);
    } else {
      break;
    }
  }
  if (*p == '"') {
    const char* e = quote_end(p + 1, '"');
    if (*e == '\0') return e;
    p = e + 1;  // the closing quote; what follows still belongs to the word
  } else if (*p == '{') {
    int braces = 1;
    ++p;
    while (braces > 0) {
      switch (*p) {
        case '\0':
          return p;
        case '\\':
          p += backslash_length(p);
          continue;
        case '{':
          ++braces;
          break;
        case '}':
          --braces;
          break;
        default:
          break;
      }
      ++p;
    }
  }
  for (;;) {
    unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '[': {
        const char* e = script_end(p + 1, true);
        if (*e == '\0') return e;
        p = e + 1;
        continue;
      }
      case '\\':
        if (p[1] == '\n') return p - 1;
        p += backslash_length(p);
        continue;
      case '$': {
        const char* e = var_end(p);
        if (*e == '\0') return e;
        p = e + 1;
        continue;
      }
      case ';':
        if (semi != nullptr) *semi = 1;
        return p;
      case ']':
        if (nested) return p - 1;
        break;
      case '\0':
        return nested ? p : p - 1;
      default:
        if (is_blank(c)) return p - 1;
    }
    ++p;
  }
}

const char* Scanner::script_end(const char* p, bool nested) {
  Level level(*this);
  if (tooDeep) return nul_of(p);
  int commentOK = 1;
  for (;;) {
    while (is_blank(static_cast<unsigned char>(*p))) {
      if (*p == '\n') commentOK = 1;
      ++p;
    }
    if (*p == '#' && commentOK) {
      while (*p != '\0' && *p != '\n') {
        if (*p == '\\') {
          if (p[1] == '\n' && p[2] == '\0') return p + 2;
          p += backslash_length(p);
        } else {
          ++p;
        }
      }
      continue;
    }
    const char* r = word_end(p, nested, &commentOK);
    if (*r == '\0') return r;
    p = r + 1;
    if (nested && *p == ']') return p;
    if (!nested && *p == '\0') return r;
  }
}

}  // namespace

const char* find_quote_end(const char* text, int terminator) {
  Scanner s;
  return s.quote_end(text, terminator);
}

const char* find_var_end(const char* text) {
  Scanner s;
  return s.var_end(text);
}

const char* find_word_end(const char* text, int nested, int* semicolon) {
  Scanner s;
  return s.word_end(text, nested != 0, semicolon);
}

const char* find_script_end(const char* text, int nested) {
  Scanner s;
  return s.script_end(text, nested != 0);
}

const char* scan_script_end(const char* text, int nested, bool* tooDeep) {
  Scanner s;
  const char* e = s.script_end(text, nested != 0);
  *tooDeep = s.tooDeep;
  return e;
}

}  // namespace qx

using qx::make_room;

extern "C" {

QX_EXPORT void QxExpandParseValue(ParseValue* pv, int needed) {
  std::int64_t size = pv->end - pv->buffer + 1;
  if (needed < 0) needed = 0;
  size = size < needed ? size + needed : 2 * size;
  if (size > qx::kMaxInt) return;
  char* fresh;
  try {
    fresh = static_cast<char*>(qx::qx_alloc(static_cast<std::size_t>(size)));
  } catch (...) {
    return;  // the callers see that the room did not grow
  }
  std::size_t used = static_cast<std::size_t>(pv->next - pv->buffer);
  std::memcpy(fresh, pv->buffer, used);
  if (pv->dynamic) qx::qx_free(pv->buffer);
  pv->buffer = fresh;
  pv->next = fresh + used;
  pv->end = fresh + size - 1;
  pv->dynamic = reinterpret_cast<ClientData>(1);
}

QX_EXPORT int QxParseBraces(Tcl_Interp* interp, const char* src, const char** termPtr,
                            ParseValue* pv) {
  const char* p = src;
  char* dst = pv->next;
  int level = 1;
  for (;;) {
    dst = make_room(pv, dst, 1, qx::kBraceGrowth);
    if (dst == nullptr) return qx::no_memory(interp);
    char c = *p++;
    *dst++ = c;
    switch (c) {
      case '{':
        ++level;
        break;
      case '}':
        if (--level == 0) {
          dst[-1] = '\0';
          pv->next = dst - 1;
          *termPtr = p;
          return TCL_OK;
        }
        break;
      case '\\': {
        const char* seq = p - 1;
        int count = qx::backslash_length(seq);
        if (*p == '\n') {
          char space[qx::kBackslashBytes];
          qx::backslash_bytes(seq, &count, space);
          dst[-1] = space[0];  // a backslash-newline stands for a space
          p = seq + count;
          break;
        }
        for (int i = 1; i < count; ++i) {
          dst = make_room(pv, dst, 1, qx::kBraceGrowth);
          if (dst == nullptr) return qx::no_memory(interp);
          *dst++ = *p++;
        }
        break;
      }
      case '\0':
        pv->next = dst - 1;
        *termPtr = src - 1;
        return qx::return_error(interp, {qx::ErrorClass::kParse, "missing close-brace"});
      default:
        break;
    }
  }
}

QX_EXPORT int QxParseQuotes(Tcl_Interp* interp, const char* src, int term, int flags,
                            const char** termPtr, ParseValue* pv) {
  const char* unused;
  if (termPtr == nullptr) termPtr = &unused;
  qx::NestingGuard guard;
  if (guard.too_deep()) {
    *termPtr = src;
    return qx::return_error(interp, qx::kTooDeep);
  }
  const char* p = src;
  char* dst = pv->next;
  for (;;) {
    dst = make_room(pv, dst, 1, 1);
    if (dst == nullptr) return qx::no_memory(interp);
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == term) {
      *dst = '\0';
      pv->next = dst;
      *termPtr = p + 1;
      return TCL_OK;
    }
    if (qx::charTypes[c] == qx::CHAR_NORMAL) {
      *dst++ = static_cast<char>(c);
      ++p;
      continue;
    }
    switch (c) {
      case '$': {
        const char* v = Qx_ParseVar(interp, p, termPtr, pv->skip);
        if (v == nullptr) {
          pv->next = dst;
          return TCL_ERROR;
        }
        p = *termPtr;
        std::size_t n = std::strlen(v);
        dst = make_room(pv, dst, n + 1, 1);
        if (dst == nullptr) return qx::no_memory(interp);
        std::memcpy(dst, v, n + 1);
        dst += n;
        break;
      }
      case '[': {
        pv->next = dst;
        int code = QxParseNestedCmd(interp, p + 1, flags, termPtr, pv);
        if (code != TCL_OK) return code;
        p = *termPtr;
        dst = pv->next;
        break;
      }
      case '\\': {
        char bytes[qx::kBackslashBytes];
        int count = 1;
        int n = qx::backslash_bytes(p, &count, bytes);
        dst = make_room(pv, dst, static_cast<std::size_t>(n), 1);
        if (dst == nullptr) return qx::no_memory(interp);
        std::memcpy(dst, bytes, static_cast<std::size_t>(n));
        dst += n;
        p += count;
        break;
      }
      case '\0': {
        *dst = '\0';
        pv->next = dst;
        char message[16];
        std::snprintf(message, sizeof message, "missing %c", term);
        Tcl_SetResult(interp, message, TCL_VOLATILE);
        *termPtr = src - 1;
        return qx::return_error_of_result(interp, qx::ErrorClass::kParse);
      }
      default:
        *dst++ = static_cast<char>(c);
        ++p;
    }
  }
}

QX_EXPORT int QxParseNestedCmd(Tcl_Interp* interp, const char* src, int flags,
                               const char** termPtr, ParseValue* pv) {
  const int code = qx::run_nested_command(interp, src, flags, termPtr, pv->skip);
  if (code != TCL_OK || pv->skip) return code;
  const char* result = Tcl_GetStringResult(interp);
  std::size_t n = std::strlen(result);
  char* dst = make_room(pv, pv->next, n + 1, 1);
  if (dst == nullptr) return qx::no_memory(interp);
  std::memcpy(dst, result, n + 1);
  pv->next = dst + n;
  Tcl_ResetResult(interp);
  return TCL_OK;
}

QX_EXPORT const char* Qx_ParseVar(Tcl_Interp* interp, const char* src, const char** termPtr,
                                  int skip) {
  const qx::VarRead r = qx::parse_var(interp, src, termPtr, skip);
  return r.value != nullptr ? Tcl_GetString(r.value) : r.text;
}

}  // extern "C"

namespace qx {

int run_nested_command(Tcl_Interp* interp, const char* src, int flags, const char** termPtr,
                       int skip) {
  const char* unused;
  if (termPtr == nullptr) termPtr = &unused;
  const char* e;
  if (flags != 0) {
    bool tooDeep = false;
    e = scan_script_end(src, 1, &tooDeep);
    if (tooDeep) {
      *termPtr = e;
      return return_error(interp, kTooDeep);
    }
  } else {
    e = src + std::strlen(src);  // the script is the whole rest of the text
  }
  const char* after = *e == ']' ? e + 1 : e;  // an unclosed [ runs to the end
  *termPtr = after;
  if (skip) return TCL_OK;
  if (e - src > kMaxInt) return no_memory(interp);
  return Tcl_EvalEx(interp, src, static_cast<Tcl_Size>(e - src), 0);
}

VarRead parse_var(Tcl_Interp* interp, const char* src, const char** termPtr, int skip) {
  const char* unused;
  if (termPtr == nullptr) termPtr = &unused;
  NestingGuard guard;
  if (guard.too_deep()) {
    return_error(interp, kTooDeep);
    *termPtr = src;
    return VarRead{};
  }
  const char* p = src + 1;
  const char* name;
  std::size_t nameLength;
  LocalParseValue<200> index(skip);
  bool haveIndex = false;
  if (*p == '{') {
    name = ++p;
    while (*p != '\0' && *p != '}') ++p;
    if (*p == '\0') {
      return_error(interp, {ErrorClass::kParse, "missing close-brace for variable name"});
      *termPtr = p;
      return VarRead{};
    }
    nameLength = static_cast<std::size_t>(p - name);
    *termPtr = p + 1;
  } else {
    name = p;
    p = qx::var_name_end(p);
    nameLength = static_cast<std::size_t>(p - name);
    if (nameLength == 0) {
      *termPtr = src + 1;
      return VarRead{"$", nullptr};
    }
    *termPtr = p;
    if (*p == '(') {
      const char* end = p + 1;
      if (QxParseQuotes(interp, p + 1, ')', 1, &end, &index.pv) != TCL_OK) {
        char info[160];
        std::snprintf(info, sizeof info, "\n    (parsing index for array \"%.*s\")",
                      static_cast<int>(std::min<std::size_t>(nameLength, 100)), name);
        Tcl_AddErrorInfo(interp, info);
        *termPtr = end;
        return VarRead{};
      }
      Tcl_ResetResult(interp);
      haveIndex = true;
      *termPtr = end;
    }
  }
  if (skip) return VarRead{"", nullptr};
  TextCopy nameCopy(name, nameLength);
  if (nameCopy.get() == nullptr) {
    return_error(interp, kNoMemory);
    return VarRead{};
  }
  return VarRead{nullptr, Tcl_GetVar2Ex(interp, nameCopy.get(), haveIndex ? index.pv.buffer : nullptr,
                                        TCL_LEAVE_ERR_MSG)};
}

}  // namespace qx



