// Shared by the printing tests: Rational records made from text, and the
// text a printing call leaves in a fresh buffer.
#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <string>

#include "base/escape.h"
#include "rational/rational.h"
#include "testing/bigint.h"

namespace qx::print_test {

// What the printers called by f append to a fresh buffer.
template <class F>
std::string printed(F f) {
  out_divert();
  f();
  OutText text(out_getdiverted());
  return text.get();
}

// A Rational record in lowest terms (the printers only borrow it).
struct TestQ {
  TestQ(const std::string& num, const std::string& den = "1") {
    mpq_t m;
    mpq_init(m);
    EXPECT_EQ(mpq_set_str(m, (num + "/" + den).c_str(), 10), 0);
    mpq_canonicalize(m);
    n.assign(testing::to_big(mpq_numref(m)));
    d.assign(testing::to_big(mpq_denref(m)));
    mpq_clear(m);
    q = {n, d, 1};
  }
  operator const Rational*() const { return &q; }  // NOLINT
  ZOwner n;
  ZOwner d;
  Rational q;
};

// A fixture whose tests leave the thread's buffer stack empty.
class BufferTest : public ::testing::Test {
 protected:
  void TearDown() override { out_cleardiversions(); }
};

// The text zprintval0 must give, made from GMP's digits.
inline std::string fixed_text(std::string digits, int places, int width) {
  std::string sign;
  if (digits[0] == '-') {
    sign = "-";
    digits.erase(0, 1);
  }
  if (places > 0) {
    if (static_cast<int>(digits.size()) <= places)
      digits = std::string(places + 1 - digits.size(), '0') + digits;
    digits.insert(digits.size() - places, ".");
  }
  std::string text = sign + digits;
  if (static_cast<int>(text.size()) < width) text = std::string(width - text.size(), ' ') + text;
  return text;
}

}  // namespace qx::print_test
