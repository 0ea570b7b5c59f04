// Values as Tcl objects: the references an object holds on its Rational
// through duplication, sharing, shimmering and release (the sanitizer build
// checks that nothing leaks), and that the shared constants are never
// counted.
#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include "base/tclcompat.h"
#include "expr/expr.h"
#include "testing/rational.h"

namespace qx {
namespace {

using testing::q_of;

// An exact-mode object made from q: it holds q itself, one reference more.
Tcl_Obj* exact_obj(Rational* q) {
  ExprContext ctx{17, nullptr, nullptr, nullptr};
  ctx.exact = true;
  ValueScope v;
  value_set_rational(v.get(), qlink(q));
  Tcl_Obj* obj = value_obj(v.get(), &ctx);
  Tcl_IncrRefCount(obj);
  return obj;
}

TEST(ValueObj, DuplicatesShareTheRecordAndReleaseIt) {
  QRef q(q_of("1/3"));
  ASSERT_EQ(q->refs, 1);
  Tcl_Obj* obj = exact_obj(q);
  EXPECT_EQ(q->refs, 2);
  Tcl_Obj* dup = Tcl_DuplicateObj(obj);
  Tcl_IncrRefCount(dup);
  EXPECT_EQ(q->refs, 3);
  EXPECT_TRUE(is_value_obj(dup));
  EXPECT_STREQ(Tcl_GetString(dup), "1/3");
  EXPECT_EQ(obj->bytes, nullptr);  // the original's text is still not made
  Tcl_DecrRefCount(obj);
  EXPECT_EQ(q->refs, 2);
  // Reading the value takes a reference for the operand, given back with it.
  {
    ValueScope v;
    ASSERT_TRUE(value_from_obj(dup, v.get()));
    EXPECT_EQ(v->rational, q.get());
    EXPECT_EQ(q->refs, 3);
  }
  EXPECT_EQ(q->refs, 2);
  Tcl_DecrRefCount(dup);
  EXPECT_EQ(q->refs, 1);
}

TEST(ValueObj, ShimmeringToAnotherTypeReleasesTheRecord) {
  QRef q(q_of("-7/2"));
  Tcl_Obj* obj = exact_obj(q);
  EXPECT_EQ(q->refs, 2);
  Tcl_Size length = 0;
  ASSERT_EQ(Tcl_ListObjLength(nullptr, obj, &length), TCL_OK);
  EXPECT_EQ(length, 1);
  EXPECT_FALSE(is_value_obj(obj));
  EXPECT_EQ(q->refs, 1);
  EXPECT_STREQ(Tcl_GetString(obj), "-7/2");
  Tcl_DecrRefCount(obj);
}

TEST(ValueObj, ConstantsAreNeverCounted) {
  for (Rational* c : {qzero, qone, qnegone}) {
    const long refs = c->refs;
    Tcl_Obj* obj = exact_obj(c);
    Tcl_Obj* dup = Tcl_DuplicateObj(obj);
    Tcl_IncrRefCount(dup);
    EXPECT_EQ(c->refs, refs);
    Tcl_DecrRefCount(obj);
    Tcl_DecrRefCount(dup);
    EXPECT_EQ(c->refs, refs);
  }
}

TEST(ValueObj, IntegerTakenOutOfTheValue) {
  ExprContext ctx{17, nullptr, nullptr, nullptr};
  ValueScope v;
  ZOwner z;
  zshift(zconst_one, 200, z.out());
  value_set_int(v.get(), z.release());
  Tcl_Obj* obj = value_obj(v.get(), &ctx);
  Tcl_IncrRefCount(obj);
  EXPECT_TRUE(zis_zero(v->integer));
  ValueScope back;
  ASSERT_TRUE(value_from_obj(obj, back.get()));
  EXPECT_EQ(back->type, TYPE_INT);
  EXPECT_EQ(std::string(Tcl_GetString(obj)),
            "1606938044258990275541962092341162602522202993782792835301376");
  Tcl_DecrRefCount(obj);
}

}  // namespace
}  // namespace qx
