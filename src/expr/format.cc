// The qxformat command: a printf-like formatter that reads every value word
// exactly as a rational.
#include <cstdlib>

#include "expr/expr.h"
#include "rational/ascii.h"

namespace qx {
namespace {

constexpr long kDefaultPlaces = 8;
// Bounds on one directive, since a few characters of format (or a * word)
// could otherwise ask for gigabytes of padding, or for a power of ten whose
// division and printing cost grows with the square of the places (a quarter
// of a second at the bound, twenty seconds at a million). Beyond them the
// directive fails.
constexpr long kMaxWidth = 1000000;
constexpr long kMaxPlaces = 100000;


// The value words of one call, handed out left to right while any is left.
class Words {
 public:
  Words(int count, const char* const* words) noexcept
      : next_(words + 1), left_(count > 1 ? count - 1 : 0) {}
  // A null entry (from a foreign caller) ends the words like their count.
  const char* take() noexcept {
    if (left_ == 0 || *next_ == nullptr) return nullptr;
    --left_;
    return *next_++;
  }

 private:
  const char* const* next_;
  int left_;
};

// A word read as a decimal integer the way atoi reads it (blanks, a sign,
// digits, anything after ignored), saturating instead of overflowing.
long word_number(const char* word) {
  long v = std::strtol(word, nullptr, 10);
  if (v > kMaxInt) return kMaxInt;
  if (v < -kMaxInt) return -kMaxInt;
  return v;
}

// A run of digits of the format, saturating at kMaxInt; p ends after it.
long digit_run(const char*& p) {
  long v = 0;
  for (; is_digit(*p); ++p) {
    if (v < kMaxInt) v = v * 10 + (*p - '0');
    if (v > kMaxInt) v = kMaxInt;
  }
  return v;
}

char backslash_char(char c) {
  switch (c) {
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    default: return c;  // \\ gives \, \% gives %
  }
}

bool is_conversion(char c) {
  switch (c) {
    case 'd': case 'f': case 'e': case 'r': case 'R': case 'N': case 'D':
    case 'x': case 'b': case 'o': case 's': case 'c':
      return true;
    default:
      return false;
  }
}

void check_width(long width) {
  if (width > kMaxWidth || width < -kMaxWidth) raise_error(ErrorClass::kOverflow, "Format width too large");
}

void check_places(long places) {
  if (places > kMaxPlaces) raise_error(ErrorClass::kOverflow, "Too many decimal places");
}

// A value word: the fraction num/den that exact results and %r print
// (whose numerator alone atoq would read), otherwise the number atoq reads
// at its start, 0 for a word that is no number (the position where atoq
// stops is not looked at). "divide by zero" for a zero denominator.
Rational* value_of_word(const char* word) {
  if (Rational* q = fraction_of_text(word)) return q;
  const char* end = nullptr;
  return atoq(word, &end);
}

// One conversion with the directive's width and places. Missing values
// print as 0 (or nothing for s and c).
void convert(char c, Words& words, long width, long places) {
  if (c == 's' || c == 'c') {
    const char* word = words.take();
    if (word == nullptr) return;
    if (c == 's') {
      out_str(word);
    } else if (word[0] == '\0') {
      out_chr(0);  // an empty word gives a NUL, where the result then ends
    } else {
      // The first character, with every byte of its UTF-8 sequence.
      for (const char* p = word; p < Tcl_UtfNext(word); ++p) out_chr(static_cast<unsigned char>(*p));
    }
    return;
  }
  if (c != 'e') check_width(width);
  const char* word = words.take();
  QRef x(word != nullptr ? value_of_word(word) : qlink(qzero));
  const int w = static_cast<int>(width);
  const int p = static_cast<int>(places);
  switch (c) {
    case 'd': qprintfd(x, w); break;
    case 'f': {
      check_places(places);
      QRef rounded(qround(x, p));
      qprintff0(rounded, w, p);
      break;
    }
    case 'e':
      check_places(places);
      qprintfe(x, w, p);
      break;
    case 'r': qprintfr(x, w, 0); break;
    case 'R': qprintfr(x, w, 1); break;
    case 'N': zprintval(x->num, 0, w); break;
    case 'D': zprintval(x->den, 0, w); break;
    case 'x': qprintfx(x, w); break;
    case 'b': qprintfb(x, w); break;
    case 'o': qprintfo(x, w); break;
    default: break;
  }
}

// One directive; p is just after its %. Width, places and the sign of the
// width start afresh here. Returns false when the format ends inside the
// directive (which ends the output).
bool directive(const char*& p, Words& words) {
  long width = 0;
  long places = kDefaultPlaces;
  long sign = 1;
  for (;;) {
    char c = *p;
    if (c == '\0') return false;
    if (c == '%') {
      ++p;
      out_chr('%');
      return true;
    }
    if (c == '-') {
      sign = -1;
      c = *++p;
      if (c == '\0') return false;
    } else if (is_conversion(c)) {
      ++p;
      convert(c, words, width, places);
      return true;
    }
    if (c != '*' && c != '.' && !is_digit(c)) {
      ++p;  // an unknown directive is dropped with its letter
      return true;
    }
    if (c == '*') {
      const char* word = words.take();
      width = sign * (word != nullptr ? word_number(word) : 0);
      ++p;
    } else if (is_digit(c)) {
      width = sign * digit_run(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        const char* word = words.take();
        places = word != nullptr ? word_number(word) : kDefaultPlaces;
        ++p;
      } else if (is_digit(*p)) {
        places = digit_run(p);
      }
    }
    // A later -, digit run or . in the same directive is taken again.
  }
}

}  // namespace

void qprintf(int count, const char* const* words) {
  if (count < 1 || words == nullptr || words[0] == nullptr) return;
  Words values(count, words);
  const char* p = words[0];
  for (;;) {
    const char c = *p++;
    if (c == '\0') return;
    if (c == '\\') {
      const char next = *p++;
      if (next == '\0') return;
      out_chr(static_cast<unsigned char>(backslash_char(next)));
    } else if (c == '%') {
      if (!directive(p, values)) return;
    } else {
      out_chr(static_cast<unsigned char>(c));
    }
  }
}

}  // namespace qx
