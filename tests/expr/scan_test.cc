// The pure scanners that find where a quoted text, a variable reference, a
// word or a script ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expr/expr.h"

namespace qx {
namespace {

// Expected positions are offsets into the text; kNul means the terminating
// NUL (an unterminated construct).
constexpr int kNul = -1;

// Checks where the scanners stop, as offsets into the scanned text. A result points at the last
// character that belongs to the construct rather than one past it, and at the terminating NUL when
// the construct is not closed. The tables go through offset, which folds that NUL into kNul, and
// the last test nests brackets far deeper than the scanner accepts.
int offset(const char* text, const char* p) {
  // The NUL lies at offset strlen, so it is tested first; otherwise the unclosed "set a b" would
  // give 7 instead of kNul.
  return p == text + std::strlen(text) ? kNul : static_cast<int>(p - text);
}

struct Case {
  const char* name;
  const char* text;
  int expected;
};

TEST(ScanTest, ScriptEndNested) {
  // With the nested argument set to 1 the result is the closing bracket itself: in "x\\]]" the
  // escaped one at 2 is passed over and the one at 3 ends the script.
  const Case cases[] = {
      {"nested brackets", "a [b] c]", 7},
      {"comment holding ]", "# c ]\ny]", 7},
      {"braced ]", "set a {]}]", 9},
      {"quoted ]", "set a \"]\"]", 9},
      {"escaped ]", "x\\]]", 3},
      {"two commands", "a; b]", 4},
      {"a comment after ;", "a ;# ]\n]", 7},
      {"unclosed", "set a b", kNul},
      {"unclosed brace", "set a {]", kNul},
      {"final backslash", "a \\", kNul},
      {"variable with index", "set $a(]) x]", 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(offset(c.text, find_script_end(c.text, 1)), c.expected) << c.name;
  }
}

TEST(ScanTest, ScriptEndTopLevel) {
  // At top level the end of the text closes the script, so the result is the last character, a
  // trailing blank included.
  const Case cases[] = {
      {"words", "a b c", 4},
      {"trailing blank", "a b ", 3},
      {"] is ordinary", "a ] b", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(offset(c.text, find_script_end(c.text, 0)), c.expected) << c.name;
  }
}

TEST(ScanTest, QuoteEnd) {
  // The result is the character before the closing quote: "abc\"" gives 2, although the quote is
  // at 3.
  const Case cases[] = {
      {"plain", "abc\"", 2},
      {"escaped quote", "a\\\"b\"", 3},
      {"quote inside a command", "[x \"]\"]\"", 6},
      {"variable", "$a\"", 1},
      {"empty", "\"", -1},
      {"unterminated", "no end", kNul},
      {"final backslash", "ab\\", kNul},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(offset(c.text, find_quote_end(c.text, '"')), c.expected) << c.name;
  }
}

TEST(ScanTest, VarEnd) {
  // A lone $ ends at itself, offset 0, while a braced name or an index ends at its closing brace
  // or parenthesis.
  const Case cases[] = {
      {"name", "$abc+", 3},
      {"lone $", "$+", 0},
      {"braced name", "${a b}x", 5},
      {"element", "$a(1)", 4},
      {"element with a command", "$a([x)])", 7},
      {"unclosed brace", "${ab", kNul},
      {"unclosed index", "$a(1", kNul},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(offset(c.text, find_var_end(c.text)), c.expected) << c.name;
  }
}

TEST(ScanTest, WordEnd) {
  struct WordCase {
    const char* name;
    const char* text;
    int nested;
    int expected;
    int semicolon;
  };
  // The same "a" is unterminated when nested, where a bracket must still follow, but complete at
  // top level. A semicolon directly after the word is included in it, so "a;b" gives 1 and sets
  // the flag.
  const WordCase cases[] = {
      {"plain", "abc def", 0, 2, 0},
      {"leading blanks", "  ab", 0, 3, 0},
      {"quoted with a tail", "\"a b\"c d", 0, 5, 0},
      {"braced", "{a {b}} c", 0, 6, 0},
      {"escaped brace", "{a \\} b} c", 0, 7, 0},
      {"semicolon", "a;b", 0, 1, 1},
      {"] when nested", "a]", 1, 0, 0},
      {"end when nested", "a", 1, kNul, 0},
      {"end at top level", "a", 0, 0, 0},
      {"backslash-newline ends a word", "a\\\nb", 0, 0, 0},
      {"nested command", "a[b c]d e", 0, 6, 0},
  };
  for (const WordCase& c : cases) {
    // No row expects -1, so a scanner that leaves the flag unset fails.
    int semicolon = -1;
    EXPECT_EQ(offset(c.text, find_word_end(c.text, c.nested, &semicolon)), c.expected) << c.name;
    EXPECT_EQ(semicolon, c.semicolon) << c.name;
  }
}

TEST(ScanTest, DeepNestingIsUnterminated) {
  for (const char* unit : {"[", "[a ", "\"[", "$a("}) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += unit;
    bool tooDeep = false;
    const char* e = scan_script_end(text.c_str(), 1, &tooDeep);
    EXPECT_EQ(*e, '\0') << unit;
    EXPECT_TRUE(tooDeep) << unit;
  }
  // Starting from true shows that the scanner clears the flag itself.
  bool tooDeep = true;
  // One more bracket closes than opens, because the scan already starts inside one; the last of
  // the 201 characters is at offset 200.
  std::string shallow = std::string(100, '[') + std::string(101, ']');
  EXPECT_EQ(offset(shallow.c_str(), scan_script_end(shallow.c_str(), 1, &tooDeep)), 200);
  EXPECT_FALSE(tooDeep);
}

}  // namespace
}  // namespace qx
