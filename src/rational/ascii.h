// Character classes of the "C" locale, whatever the process locale is:
// number texts, names and blanks never depend on it, and bytes of 128 and
// above (UTF-8 sequences) belong to none of the classes.
#pragma once

namespace qx {

// isspace: space, tab, newline, vertical tab, form feed, carriage return.
constexpr bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A letter, digit or underscore: the characters of function and variable names.
constexpr bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

}  // namespace qx
