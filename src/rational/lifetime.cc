// Rational records: the shared constants, the per-thread free lists and the
// one-argument operations.
#include <atomic>
#include <cassert>
#include <cstdint>
#include <mutex>

#include "base/escape.h"
#include "rational/rational.h"

namespace qx {

Rational qconst[kQConstCount] = {
    {{digits_zero, 1, 0}, {digits_one, 1, 0}, 1},  // 0
    {{digits_one, 1, 0}, {digits_one, 1, 0}, 1},   // 1
    {{digits_one, 1, 1}, {digits_one, 1, 0}, 1},   // -1
    {{digits_two, 1, 0}, {digits_one, 1, 0}, 1},   // 2
    {{digits_ten, 1, 0}, {digits_one, 1, 0}, 1},   // 10
    {{digits_one, 1, 0}, {digits_two, 1, 0}, 1},   // 1/2
};
Rational* const qzero = &qconst[0];
Rational* const qone = &qconst[1];
Rational* const qnegone = &qconst[2];
Rational* const qtwo = &qconst[3];
Rational* const qten = &qconst[4];
Rational* const qonehalf = &qconst[5];

namespace {

// Records are handed out from blocks of this many, so that nearly every
// allocation is a pop from the thread's own list.
constexpr int kRecordsPerBlock = 1000;

struct RecordBlock {
  RecordBlock* next;  // chain of every block ever made (the registry)
  Rational records[kRecordsPerBlock];
};

// The registry keeps every block reachable for the life of the process:
// records of a thread that has exited stay valid memory, and the leak
// checker sees the blocks as in use rather than lost.
std::atomic<RecordBlock*> all_blocks{nullptr};

// A free record's link to the next one is kept in num's digit pointer (a
// pointer converted to Digit* and back is unchanged: Digit's alignment is
// no stricter than Rational's).
static_assert(alignof(Rational) >= alignof(Digit));
Rational* next_free(const Rational* q) noexcept { return reinterpret_cast<Rational*>(q->num.digits); }
void set_next_free(Rational* q, Rational* next) noexcept {
  q->num.digits = reinterpret_cast<Digit*>(next);
}

// Free records left by threads that have exited, as chains of at most one
// block's worth of records; a thread whose list runs dry takes one chain.
// Handing over a whole list instead would let threads that run at the same
// time each make a new block while one of them holds every orphan, and the
// blocks would grow with every generation of threads. The first record of a
// chain holds the link to the next chain in den's digit pointer.
std::mutex orphans_mutex;
Rational* orphan_chains = nullptr;

Rational* next_chain(const Rational* q) noexcept { return reinterpret_cast<Rational*>(q->den.digits); }
void set_next_chain(Rational* q, Rational* next) noexcept {
  q->den.digits = reinterpret_cast<Digit*>(next);
}

// Trivially destructible, so a release made by another thread-exit
// destructor after FreeListGuard has run still finds valid storage.
thread_local Rational* free_head = nullptr;
thread_local int blocks_made = 0;

// Gives the thread's free records to the orphan chains when the thread ends.
struct FreeListGuard {
  FreeListGuard() = default;
  FreeListGuard(const FreeListGuard&) = delete;
  FreeListGuard& operator=(const FreeListGuard&) = delete;
  ~FreeListGuard() {
    Rational* head = free_head;
    free_head = nullptr;
    while (head != nullptr) {
      Rational* tail = head;
      for (int n = 1; n < kRecordsPerBlock && next_free(tail) != nullptr; ++n) tail = next_free(tail);
      Rational* rest = next_free(tail);
      set_next_free(tail, nullptr);
      {
        std::lock_guard<std::mutex> lock(orphans_mutex);
        set_next_chain(head, orphan_chains);
        orphan_chains = head;
      }
      head = rest;
    }
  }
};
thread_local FreeListGuard free_list_guard;

Rational* take_orphans() noexcept {
  std::lock_guard<std::mutex> lock(orphans_mutex);
  Rational* chain = orphan_chains;
  if (chain != nullptr) orphan_chains = next_chain(chain);
  return chain;
}

// Fills the empty free list: the orphans if there are any, else a new block
// chained in address order.
void refill() {
  (void)&free_list_guard;  // odr-use: constructs the guard on this thread
  watch_thread_exit();
  if (Rational* head = take_orphans()) {
    free_head = head;
    return;
  }
  auto* block = static_cast<RecordBlock*>(qx_alloc(sizeof(RecordBlock)));
  for (int i = 0; i < kRecordsPerBlock - 1; ++i)
    set_next_free(&block->records[i], &block->records[i + 1]);
  set_next_free(&block->records[kRecordsPerBlock - 1], nullptr);
  block->next = all_blocks.load(std::memory_order_relaxed);
  while (!all_blocks.compare_exchange_weak(block->next, block, std::memory_order_release,
                                           std::memory_order_relaxed)) {
  }
  ++blocks_made;
  free_head = &block->records[0];
}

// The one place a record's fields are written: 0 and +-1 are the shared
// constants, anything else a fresh record taking over both parts.
Rational* from_parts(ZOwner& num, ZOwner& den) {
  const BigInt& n = num.get();
  if (zis_zero(n) || (zis_unit(n) && zis_one(den.get()))) {
    Rational* c = zis_zero(n) ? qzero : zis_neg(n) ? qnegone : qone;
    num.out();
    den.out();
    return qlink(c);
  }
  Rational* r = qalloc();
  r->num = num.release();
  if (zis_one(den.get())) {
    den.out();  // the record keeps the shared one
  } else {
    r->den = den.release();
  }
  return r;
}

Rational* from_num(ZOwner& num) {
  ZOwner one(zconst_one);
  return from_parts(num, one);
}

// num/den with the sign negative (a zero stays non-negative).
Rational* signed_parts(bool negative, ZOwner& num, ZOwner& den) {
  BigInt n = num.release();
  n.sign = negative && !zis_zero(n) ? 1 : 0;
  num.assign(n);
  return from_parts(num, den);
}

// A copy of z sharing the constant one array when |z| is one.
void copy_part(BigInt z, BigInt* res) {
  if (zis_unit(z))
    *res = BigInt{digits_one, 1, z.sign};
  else
    zcopy(z, res);
}

// Where a record keeps parts of at most 128 bits.
Digit* num_place(Rational* q) noexcept { return q->place; }
Digit* den_place(Rational* q) noexcept { return q->place + kU128Digits; }

// An int32 magnitude of at most 2^31 with a sign, as a BigInt.
void mag_to_z(std::uint32_t mag, bool neg, BigInt* res) {
  if (mag <= static_cast<std::uint32_t>(kMaxInt)) {
    itoz(static_cast<std::int32_t>(mag), res);
  } else {
    itoz(INT32_MIN, res);  // the only larger magnitude: 2^31
  }
  if (!zis_zero(*res)) res->sign = neg ? 1 : 0;
}

}  // namespace

int qblocks_made() noexcept { return blocks_made; }

Rational* qalloc() {
  Rational*& head = free_head;  // one look-up of the thread's list
  if (head == nullptr) refill();
  Rational* r = head;
  head = next_free(r);
  r->num = zconst_one;
  r->den = zconst_one;
  r->refs = 1;
  return r;
}

// The constants' counts are never touched (qfree, qlink): every thread uses
// them, and an unchanging count needs no synchronisation and can never
// reach 0.
void qrelease(Rational* q) noexcept {
  if (q->num.digits != num_place(q)) zfree(q->num);
  if (q->den.digits != den_place(q)) zfree(q->den);
  Rational*& head = free_head;
  set_next_free(q, head);
  head = q;
}

Rational* qmake_words(bool negative, UWide num, UWide den) {
  if (num == 0) return qlink(qzero);
  if (num == 1 && den == 1) return qlink(negative ? qnegone : qone);
  Rational* r = qalloc();
  r->num = BigInt{num_place(r), zput_u128(num, num_place(r)), negative ? 1 : 0};
  if (den != 1) r->den = BigInt{den_place(r), zput_u128(den, den_place(r)), 0};
  return r;
}

Rational* ztoq(BigInt z) {
  UWide mag;
  if (zmag_u128(z, &mag)) return qmake_words(zis_neg(z), mag, 1);
  ZOwner num;
  zcopy(z, num.out());
  return from_num(num);
}

Rational* qcopy(const Rational* q) {
  ZOwner num, den;
  copy_part(q->num, num.out());
  copy_part(q->den, den.out());
  return from_parts(num, den);
}

Rational* itoq(std::int32_t n) {
  switch (n) {
    case -1: return qlink(qnegone);
    case 0: return qlink(qzero);
    case 1: return qlink(qone);
    case 2: return qlink(qtwo);
    case 10: return qlink(qten);
    default: break;
  }
  ZOwner num;
  itoz(n, num.out());
  return from_num(num);
}

Rational* iitoq(std::int32_t a, std::int32_t b) {
  if (b == 0) raise_error(ErrorClass::kDivZero, "Division by zero");
  if (a == 0) return qlink(qzero);
  const bool neg = (a < 0) != (b < 0);
  std::uint32_t ma = a < 0 ? 0u - static_cast<std::uint32_t>(a) : static_cast<std::uint32_t>(a);
  std::uint32_t mb = b < 0 ? 0u - static_cast<std::uint32_t>(b) : static_cast<std::uint32_t>(b);
  const auto g = static_cast<std::uint32_t>(iigcd(a, b));
  ma /= g;
  mb /= g;
  if (mb == 1 && ma <= static_cast<std::uint32_t>(kMaxInt)) {
    const auto n = static_cast<std::int32_t>(ma);
    return itoq(neg ? -n : n);
  }
  ZOwner num, den;
  mag_to_z(ma, neg, num.out());
  mag_to_z(mb, false, den.out());
  return from_parts(num, den);
}

Rational* qsquare(const Rational* q) {
  if (qis_zero(q)) return qlink(qzero);
  if (qis_unit_mag(q) && qis_int(q)) return qlink(qone);
  ZOwner num, den;
  if (!qis_unit_mag(q)) zsquare(q->num, num.out()); else num.assign(zconst_one);
  if (!qis_int(q)) zsquare(q->den, den.out()); else den.assign(zconst_one);
  return from_parts(num, den);
}

Rational* qneg(const Rational* q) {
  if (qis_zero(q)) return qlink(qzero);
  ZOwner num, den;
  copy_part(q->num, num.out());
  copy_part(q->den, den.out());
  return signed_parts(!qis_neg(q), num, den);
}

Rational* qabs(const Rational* q) {
  if (!qis_neg(q)) return qlink(q);
  return qneg(q);
}

Rational* qinv(const Rational* q) {
  if (qis_unit_mag(q) && qis_int(q)) return qlink(qis_neg(q) ? qnegone : qone);
  if (qis_zero(q)) raise_error(ErrorClass::kDivZero, "Division by zero");
  ZOwner num, den;
  copy_part(q->den, num.out());
  copy_part(q->num, den.out());
  den.assign(zmag(den.release()));
  return signed_parts(qis_neg(q), num, den);
}

Rational* qint(const Rational* q) {
  if (qis_int(q)) return qlink(q);
  const BigInt& n = q->num;
  const BigInt& d = q->den;
  if (n.len < d.len || (n.len == d.len && n.digits[n.len - 1] < d.digits[d.len - 1]))
    return qlink(qzero);
  ZOwner num;
  zquo(n, d, num.out());
  return from_num(num);
}

namespace {
// q + step for step = +1 or -1; (n +- d)/d needs no reduction.
Rational* qstep(const Rational* q, bool up) {
  ZOwner num, den;
  const BigInt by = qis_int(q) ? zconst_one : q->den;
  if (up) zadd(q->num, by, num.out()); else zsub(q->num, by, num.out());
  if (!qis_int(q)) copy_part(q->den, den.out()); else den.assign(zconst_one);
  return from_parts(num, den);
}
}  // namespace

Rational* qinc(const Rational* q) { return qstep(q, true); }
Rational* qdec(const Rational* q) { return qstep(q, false); }

Rational* qmake(ZOwner& num, ZOwner& den) { return from_parts(num, den); }
Rational* qmake(ZOwner& num) { return from_num(num); }
Rational* qmake(bool negative, ZOwner& num, ZOwner& den) { return signed_parts(negative, num, den); }
Rational* qmake(bool negative, ZOwner& num) {
  ZOwner one(zconst_one);
  return signed_parts(negative, num, one);
}

#ifndef NDEBUG
void qcheck(const Rational* q) {
  assert(q != nullptr);
  assert(q->refs >= 1);
  zcheck(q->num);
  zcheck(q->den);
  assert(q->den.sign == 0 && !zis_zero(q->den));
  if (zis_zero(q->num)) {
    assert(zis_one(q->den));
  } else if (!zis_unit(q->num) && !zis_one(q->den)) {
    ZOwner g;
    zgcd(q->num, q->den, g.out());
    assert(zis_one(g));
  }
}
#endif

}  // namespace qx
