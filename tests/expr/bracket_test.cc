// The scripts a compiled bracket takes, and those it leaves to the one-pass
// evaluator: its words must be literal or simple variables, it must parse,
// it must not show frames, and it must fit the compiled limits.
#include <gtest/gtest.h>

#include <string>

#include "expr/expr.h"

namespace {

// Hands scripts to qx::bracket_compile and checks whether it returns a compiled script or null,
// null being the refusal. The limits are tested from both sides, with scripts built by repeated:
// eight commands are taken and nine refused, sixteen words are taken and seventeen refused.
struct Case {
  const char* name;
  std::string script;
  bool compiled;
};

// The separator goes before a piece unless it is the first, so "set x" three times with "; " gives
// "set x; set x; set x". Zero times gives an empty string.
std::string repeated(const std::string& piece, int times, const std::string& between) {
  std::string out;
  for (int i = 0; i < times; ++i) out += (i ? between : "") + piece;
  return out;
}

TEST(BracketCompile, TakesLiteralAndSimpleVariableWordsOnly) {
  // Under a Tcl release the replay was not checked against (or without
  // Tcl's private header) every script takes the one-pass path.
  if (!qx::brackets_compiled()) GTEST_SKIP() << "no bracket is compiled under this Tcl";
  const Case cases[] = {
      {"one command", "set x", true},
      {"several commands", "set y 1; set x", true},
      {"empty", "", true},
      {"blank", "  ", true},
      {"comment", "# just a comment\nset x", true},
      {"braced word", "expr {$x + 1}", true},
      {"quoted literal", "set y \"a b\"", true},
      {"simple variable", "set y $x", true},
      {"braced variable name", "set y ${a b}", true},
      {"namespace variable", "set y $::x", true},
      {"variable command", "$cmd a", false},
      {"info through a variable", "info $what", false},
      {"info frame", "info frame", false},
      {"a script naming frames", "eval {info frame}", false},
      {"array element", "set y $a(1)", false},
      {"two variables in a word", "set y $x$x", false},
      {"nested command", "set y [set x]", false},
      {"backslash", "set y a\\ b", false},
      {"expansion", "list {*}$x", false},
      {"unterminated quote", "set x \"abc", false},
      {"unterminated brace", "set x {abc", false},
      {"eight commands", repeated("set x", 8, "; "), true},
      {"nine commands", repeated("set x", 9, "; "), false},
      {"sixteen words", "list" + repeated(" a", 15, ""), true},
      {"seventeen words", "list" + repeated(" a", 16, ""), false},
  };
  for (const Case& c : cases) {
    qx::BracketScript* script =
        qx::bracket_compile(c.script.c_str(), static_cast<int>(c.script.size()));
    EXPECT_EQ(script != nullptr, c.compiled) << c.name << ": " << c.script;
    qx::bracket_free(script);
  }
}

}  // namespace
