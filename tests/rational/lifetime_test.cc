// Rational records: constants, reference counts, free lists and the
// one-argument operations.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/escape.h"
#include "rational/rational.h"
#include "testing/rational.h"

namespace qx {
namespace {

using testing::error_of;
using testing::normal;
using testing::q_of;
using testing::str;

// Links and releases must leave a constant's count untouched: one link and two releases would take
// an ordinary record from 1 to 2, 1 and then 0, yet refs has to read 1 afterwards.
TEST(RationalConstants, ValuesAndCountsNeverChange) {
  struct Case {
    Rational* q;
    const char* value;
  } cases[] = {{qzero, "0"}, {qone, "1"}, {qnegone, "-1"}, {qtwo, "2"}, {qten, "10"}, {qonehalf, "1/2"}};
  for (const auto& c : cases) {
    EXPECT_EQ(str(c.q), c.value);
    EXPECT_TRUE(normal(c.q)) << c.value;
    EXPECT_TRUE(qis_const(c.q));
    EXPECT_EQ(qlink(c.q), c.q);
    qfree(c.q);
    qfree(c.q);  // more releases than links: still alive
    EXPECT_EQ(c.q->refs, 1) << c.value;
  }
  // 7 has no constant, so this record gives qis_const its negative case.
  QRef other(itoq(7));
  EXPECT_FALSE(qis_const(other));
}

TEST(RationalLifetime, ItoqSharesConstants) {
  struct Case {
    std::int32_t n;
    Rational* shared;  // null: a new record
  } cases[] = {{0, qzero}, {1, qone}, {-1, qnegone}, {2, qtwo}, {10, qten},
               {3, nullptr}, {9, nullptr}, {-2147483647 - 1, nullptr}};
  // A null shared demands a record that is not a constant, so 3 and 9 prove that the neighbours of
  // 2 and 10 are not folded in. The smallest int32 is written as a subtraction because 2147483648
  // does not fit in an int.
  for (const auto& c : cases) {
    QRef q(itoq(c.n));
    if (c.shared != nullptr) {
      EXPECT_EQ(q.get(), c.shared) << c.n;
    } else {
      EXPECT_FALSE(qis_const(q)) << c.n;
    }
    EXPECT_EQ(str(q), std::to_string(c.n));
    EXPECT_TRUE(normal(q));
  }
}

// The quotient must come out in lowest terms with the sign on the numerator: 6/-4 loses the common
// factor 2 and becomes -3/2. The rows with the smallest int32 need magnitudes wider than the
// arguments, since -2147483648/-1 is 2147483648, one above the int32 maximum.
TEST(RationalLifetime, Iitoq) {
  struct Case {
    std::int32_t a, b;
    const char* value;
    Rational* shared;
  } cases[] = {
      {6, -4, "-3/2", nullptr},
      {-6, -3, "2", qtwo},
      {0, 5, "0", qzero},
      {0, -5, "0", qzero},
      {7, 7, "1", qone},
      {-2147483647 - 1, -1, "2147483648", nullptr},
      {1, -2147483647 - 1, "-1/2147483648", nullptr},
      {-2147483647 - 1, 6, "-1073741824/3", nullptr},
      {65536 * 3, 65536 * 2, "3/2", nullptr},
  };
  for (const auto& c : cases) {
    QRef q(iitoq(c.a, c.b));
    EXPECT_EQ(str(q), c.value) << c.a << "/" << c.b;
    EXPECT_TRUE(normal(q));
    // Null only skips the identity check here; unlike in ItoqSharesConstants, it does not demand a
    // new record.
    if (c.shared != nullptr) {
      EXPECT_EQ(q.get(), c.shared);
    }
  }
  EXPECT_EQ(error_of([] { return iitoq(5, 0); }), "Division by zero");
}

// The int rows fix rounding toward zero: -7/2 gives -3, not -4, and -1/3 gives the plain constant
// zero. The longest row is -(2^128 + 1)/2^64, whose integer part is exactly -2^64. The square of
// 1/65537 has the denominator 2^32 + 2^17 + 1, which no longer fits in 32 bits.
TEST(RationalLifetime, OneArgumentOperations) {
  using Op = Rational* (*)(const Rational*);
  struct Case {
    const char* name;
    Op op;
    const char* in;
    const char* out;
    Rational* shared;  // the expected record, when it must be a constant
  } cases[] = {
      {"square", qsquare, "-1", "1", qone},
      {"square", qsquare, "-2/3", "4/9", nullptr},
      {"square", qsquare, "0", "0", qzero},
      {"square", qsquare, "1/65537", "1/4295098369", nullptr},
      {"neg", qneg, "0", "0", qzero},
      {"neg", qneg, "-1", "1", nullptr},
      {"neg", qneg, "2/3", "-2/3", nullptr},
      {"abs", qabs, "-7/2", "7/2", nullptr},
      {"inv", qinv, "-1", "-1", qnegone},
      {"inv", qinv, "1", "1", qone},
      {"inv", qinv, "-2/3", "-3/2", nullptr},
      {"inv", qinv, "5", "1/5", nullptr},
      {"inv", qinv, "-1/7", "-7", nullptr},
      {"int", qint, "-7/2", "-3", nullptr},
      {"int", qint, "7/2", "3", nullptr},
      {"int", qint, "1/3", "0", qzero},
      {"int", qint, "-1/3", "0", qzero},
      {"int", qint, "65541/65543", "0", nullptr},
      {"int", qint, "65543/65541", "1", nullptr},
      {"int", qint, "-340282366920938463463374607431768211457/18446744073709551616",
       "-18446744073709551616", nullptr},
      {"inc", qinc, "-1", "0", nullptr},
      {"inc", qinc, "-1/2", "1/2", nullptr},
      {"inc", qinc, "65535", "65536", nullptr},
      {"dec", qdec, "1/2", "-1/2", nullptr},
      {"dec", qdec, "0", "-1", nullptr},
      {"copy", qcopy, "-5/65536", "-5/65536", nullptr},
      {"copy", qcopy, "1/2", "1/2", nullptr},
  };
  for (const auto& c : cases) {
    QRef in(q_of(c.in));
    // The operation borrows its argument and returns a reference of its own, possibly to the same
    // record, so in and out each release exactly once.
    QRef out(c.op(in));
    EXPECT_EQ(str(out), c.out) << c.name << "(" << c.in << ")";
    EXPECT_TRUE(normal(out)) << c.name << "(" << c.in << ")";
    if (c.shared != nullptr) {
      EXPECT_EQ(out.get(), c.shared) << c.name << "(" << c.in << ")";
    }
  }
  EXPECT_EQ(error_of([] { return qinv(qzero); }), "Division by zero");
}

// Folding depends on the value after the sign is applied, so -1 with sign 0 must give qone and a
// zero marked negative must give qzero.
TEST(RationalLifetime, ConstructorFoldsZeroAndUnitsIntoTheConstants) {
  struct Case {
    const char* name;
    std::int32_t num, den;
    int sign;  // -1 num's own sign, 0 positive, 1 negative
    const char* value;
    Rational* shared;
  } cases[] = {
      {"zero", 0, 1, -1, "0", qzero},        {"negative zero", 0, 1, 1, "0", qzero},
      {"one", 1, 1, -1, "1", qone},          {"minus one", -1, 1, -1, "-1", qnegone},
      {"one made negative", 1, 1, 1, "-1", qnegone},
      {"minus one made positive", -1, 1, 0, "1", qone},
      {"half", 1, 2, -1, "1/2", nullptr},    {"minus two thirds", 2, 3, 1, "-2/3", nullptr},
      {"seven", 7, 1, -1, "7", nullptr},
  };
  for (const auto& c : cases) {
    ZOwner num, den;
    itoz(c.num, num.out());
    itoz(c.den, den.out());
    // The two-argument form takes the sign from num, while the flag of the three-argument form
    // replaces it.
    QRef q(c.sign < 0 ? qmake(num, den) : qmake(c.sign == 1, num, den));
    EXPECT_EQ(str(q), c.value) << c.name;
    EXPECT_TRUE(normal(q)) << c.name;
    if (c.shared != nullptr) {
      EXPECT_EQ(q.get(), c.shared) << c.name;
    } else {
      // Only 0, 1 and -1 fold here: 1/2 must be a new record although qonehalf has the same value.
      EXPECT_FALSE(qis_const(q)) << c.name;
    }
    // Both owners must be left at zero on every path, folded or not; digits still held here and
    // also reachable from the record would have two owners.
    EXPECT_TRUE(zis_zero(num.get()) && zis_zero(den.get())) << c.name;
  }
}

// ztoq and qmake_words keep parts of up to 128 bits in the record itself;
// releasing such a record frees nothing else, and a longer value still
// gets digits of its own.
TEST(RationalLifetime, SmallPartsLiveInTheRecord) {
  struct Case {
    const char* value;
    Rational* shared;
    // Read only when shared is null, as the rows that fold to a constant are checked by identity
    // instead.
    bool in_record;
  } cases[] = {
      {"0", qzero, false},
      {"-1", qnegone, false},
      {"1", qone, false},
      {"2", nullptr, true},
      {"-4294967296", nullptr, true},
      {"-340282366920938463463374607431768211455", nullptr, true},  // 2^128 - 1
      {"340282366920938463463374607431768211456", nullptr, false},  // 2^128
  };
  for (const auto& c : cases) {
    testing::Mpz m(c.value);
    ZOwner z(testing::to_big(m));
    QRef q(ztoq(z));
    EXPECT_EQ(str(q), c.value);
    EXPECT_TRUE(normal(q)) << c.value;
    if (c.shared != nullptr) {
      EXPECT_EQ(q.get(), c.shared) << c.value;
    } else {
      // Digits kept in the record are recognised by address: num.digits then points at place.
      // 2^128 - 1 is the last value that fits, and 2^128 is the first that does not.
      EXPECT_EQ(q->num.digits == q->place, c.in_record) << c.value;
    }
  }
  const UWide top = ~UWide{0};
  // Consecutive integers share no factor, so this fraction is already in lowest terms and both
  // parts keep their full 128 bits.
  QRef w(qmake_words(true, top, top - 1));
  EXPECT_EQ(str(w), "-340282366920938463463374607431768211455/340282366920938463463374607431768211454");
  EXPECT_TRUE(normal(w));
  // The denominator starts kU128Digits after the numerator, so two parts of full length do not
  // overlap.
  EXPECT_EQ(w->den.digits, w->place + kU128Digits);
  QRef one(qmake_words(false, 1, 1));
  EXPECT_EQ(one.get(), qone);
  // The negative flag is dropped for a zero numerator, and the denominator 7 with it.
  QRef zero(qmake_words(true, 0, 7));
  EXPECT_EQ(zero.get(), qzero);
}

TEST(RationalLifetime, UnchangedResultIsTheArgument) {
  QRef half(q_of("3/4"));
  QRef seven(itoq(7));
  // The count is read before the call so that the check below sees just the one reference qabs
  // adds.
  const long refs = half->refs;
  QRef a(qabs(half));
  EXPECT_EQ(a.get(), half.get());
  EXPECT_EQ(half->refs, refs + 1);
  QRef i(qint(seven));
  EXPECT_EQ(i.get(), seven.get());
  // A copy never shares a record or an allocated digit array.
  QRef c(qcopy(half));
  EXPECT_NE(c.get(), half.get());
  EXPECT_NE(c->den.digits, half->den.digits);
}

TEST(RationalLifetime, OperationsOnConstants) {
  // Results computed from constants are new records; the constants keep
  // their values.
  QRef n(qneg(qonehalf));
  EXPECT_EQ(str(n), "-1/2");
  QRef inv(qinv(qten));
  EXPECT_EQ(str(inv), "1/10");
  QRef sq(qsquare(qten));
  EXPECT_EQ(str(sq), "100");
  QRef inc(qinc(qtwo));
  EXPECT_EQ(str(inc), "3");
  EXPECT_EQ(str(qonehalf), "1/2");
  EXPECT_EQ(str(qten), "10");
  EXPECT_EQ(str(qtwo), "2");
}

// A new record has the value 1 and one reference. The thread's free records are taken last in,
// first out, which is why the next qalloc returns the address just released.
TEST(RationalLifetime, ReleasedRecordIsReusedFirst) {
  Rational* q = qalloc();
  EXPECT_EQ(str(q), "1");
  EXPECT_EQ(q->refs, 1);
  qlink(q);
  qfree(q);
  // Reading refs is valid here only because one of the two references is still held.
  EXPECT_EQ(q->refs, 1);  // still held once
  qfree(q);
  Rational* r = qalloc();
  // Only the addresses are compared; q may not be used as a record after its last release until
  // qalloc hands it out again.
  EXPECT_EQ(r, q);
  qfree(r);
  // Releasing null is allowed and does nothing.
  qfree(nullptr);
}

TEST(RationalLifetime, ThousandAndFirstRecordTakesASecondBlock) {
  std::thread([] {
    std::vector<Rational*> held;
    // Allocate until this thread cuts a new block (earlier threads' free
    // records are used up first); that record is the block's first.
    const int before = qblocks_made();
    while (qblocks_made() == before) held.push_back(qalloc());
    const int first = qblocks_made();
    // The count starts at 1 because the loop above already took the block's first record: 1 + 999
    // fills the block of 1000, and the next qalloc has to cut another.
    for (int i = 1; i < 1000; ++i) held.push_back(qalloc());
    EXPECT_EQ(qblocks_made(), first);
    held.push_back(qalloc());
    EXPECT_EQ(qblocks_made(), first + 1);
    for (Rational* q : held) qfree(q);
  }).join();
}

TEST(RationalLifetime, ThreadsRunningTogetherEachReuseRecordsOfEndedThreads) {
  // One thread ends with 4000 free records: four chains' worth at least.
  std::thread([] {
    std::vector<Rational*> held;
    for (int i = 0; i < 4000; ++i) held.push_back(qalloc());
    for (Rational* q : held) qfree(q);
  }).join();
  // Four threads that each hold 900 records at the same time all take
  // chains of ended threads: none cuts a block of its own.
  constexpr int kThreads = 4;
  // Acts as a barrier: no thread releases anything until all four hold their 900 records. Without
  // it an early thread could finish and pass its records on, and the test would no longer show
  // four threads supplied at once. Together they need 3600 of the 4000 records.
  std::atomic<int> arrived{0};
  // Each thread writes only its own slot and the slots are read after the joins, so no lock is
  // needed. A slot left at -1 would fail the check for 0.
  std::vector<int> blocks(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &arrived, &blocks] {
      std::vector<Rational*> held;
      for (int i = 0; i < 900; ++i) held.push_back(qalloc());
      arrived.fetch_add(1);
      while (arrived.load() < kThreads) std::this_thread::yield();
      // qblocks_made counts for the calling thread, so it has to be read inside the thread.
      blocks[t] = qblocks_made();
      for (Rational* q : held) qfree(q);
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(blocks[t], 0) << t;
}

TEST(RationalLifetime, ThreadsShareConstants) {
#ifdef QX_SYSTEM_ALLOC
  constexpr int kRounds = 2000;
#else
  constexpr int kRounds = 20000;
#endif
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      std::vector<Rational*> held;
      for (int i = 0; i < kRounds; ++i) {
        // Constants come back from many operations and are linked and
        // released by every thread at once.
        held.push_back(itoq(i % 3 - 1));
        held.push_back(qlink(qonehalf));
        held.push_back(qinv(qtwo));
        // The divisor runs from 2 to 9 and is never zero. Results mix constants with ordinary
        // records: i = 1 in thread 2 gives 4/4, which is qone, while i = 2 gives 5/4.
        held.push_back(iitoq(i + 3, t + 2));
        // Four references are added per round, so the batch is released after 17 rounds, at 68.
        if (held.size() > 64) {
          for (Rational* q : held) qfree(q);
          held.clear();
        }
        QRef sq(qsquare(qten));
        // Checked while other threads link and release the same constants; failures are counted
        // per thread and reported after the joins.
        if (!zis_unit(qonehalf->num) || sq->num.digits[0] != 100) ++failures[t];
      }
      for (Rational* q : held) qfree(q);
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
  // With all threads joined, a count other than 1 would mean that some link or release had written
  // to a shared constant.
  for (int i = 0; i < kQConstCount; ++i) EXPECT_EQ(qconst[i].refs, 1);
  EXPECT_EQ(str(qonehalf), "1/2");
  EXPECT_EQ(str(qnegone), "-1");
  // Records of the exited threads are handed on: this thread can use them.
  QRef after(itoq(12345));
  EXPECT_EQ(str(after), "12345");
}

}  // namespace
}  // namespace qx
