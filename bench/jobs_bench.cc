// Whole jobs on large integers, each through the quorix command (parsing,
// evaluation and printing, as a user meets them) beside the same job in
// GMP (C), in Python's int and, where it has the operation, in Python's
// decimal (libmpdec, exact at the largest precision), measured in the same
// run. Counters: qx_s, gmp_s, py_s and dec_s, seconds per job, and the
// ratios x_gmp = qx_s / gmp_s, x_py = qx_s / py_s and x_dec = qx_s / dec_s;
// qx_again_s and x_gmp_again, the job repeated in the same process (below);
// x_gmp_child, the first runs of both in children forked for them.
// Python runs as a child process (python3 on the PATH) that times its own
// job, so its start-up is not counted; without python3 (or for a job that
// decimal does not run) its time is 0. GMP and Python take the best of a
// few runs; Quorix is timed on its first evaluation (qx_s), since the math
// functions keep their recent results and a repeated call would time the
// lookup, and as the best of as many runs with those results dropped
// (qx_again_s). Peak memory: qx_MB and gmp_MB, the most heap memory that one
// run of the job holds at once beyond what was held before it (counted by
// the allocator, support/heap_count.cc) and the stack it reaches
// (support/stack_use.cc: GMP keeps its shorter temporaries there), each in
// a child forked before the timed runs, so beyond the interpreter's own;
// x_mem is their ratio. Tcl
// hands out blocks of under 16 KB from pools it keeps, which take from
// malloc only when they run dry: a job on small values can show no growth.
#include <benchmark/benchmark.h>
#include <gmp.h>
#include <tcl.h>

#include "support/heap_count.h"
#include "support/stack_use.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <utility>

extern Tcl_Interp* bench_interp;
extern "C" int Quorix_Init(Tcl_Interp* interp);

namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(const std::function<void()>& job, int runs) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    job();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// The best of runs of a job that times itself (in seconds).
double best_of(const std::function<double()>& job, int runs) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) best = std::min(best, job());
  return best;
}

// The interpreter of the run, with the package loaded once.
Tcl_Interp* interp() {
  static bool loaded = false;
  if (!loaded) {
    if (Quorix_Init(bench_interp) != TCL_OK) std::fprintf(stderr, "quorix: %s\n", Tcl_GetStringResult(bench_interp));
    loaded = true;
  }
  return bench_interp;
}

// The Tcl variables a and b hold two decimal texts of n digits (fixed
// seed), which Python reads from the files text_file(name).
std::string text_file(const char* name) { return std::string("/tmp/quorix_jobs_bench_") + name + ".txt"; }

void set_decimal_operands(int n) {
  std::mt19937 gen(static_cast<unsigned>(n));
  for (const char* name : {"a", "b"}) {
    std::string text(static_cast<size_t>(n), '0');
    for (char& c : text) c = static_cast<char>('0' + gen() % 10);
    text[0] = static_cast<char>('1' + gen() % 9);
    Tcl_SetVar(interp(), name, text.c_str(), TCL_GLOBAL_ONLY);
    if (FILE* f = std::fopen(text_file(name).c_str(), "w")) {
      std::fputs(text.c_str(), f);
      std::fclose(f);
    }
  }
}

// Python's time for its job: setup runs first, then job is timed (best of
// runs), and its result converted to decimal text is part of it.
double python_seconds(const std::string& setup, const std::string& job, int runs) {
  const std::string program =
      "import sys, time, math\n"
      "sys.set_int_max_str_digits(0)\n"
      "sys.setrecursionlimit(100000)\n" +
      setup +
      "\n"
      "best = 1e30\n"
      "for _ in range(" +
      std::to_string(runs) +
      "):\n"
      "    t = time.perf_counter()\n"
      "    s = str(" +
      job +
      ")\n"
      "    best = min(best, time.perf_counter() - t)\n"
      "print(best)\n";
  const std::string path = "/tmp/quorix_jobs_bench.py";
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs(program.c_str(), f);
    std::fclose(f);
  } else {
    return 0;
  }
  FILE* p = popen(("python3 " + path + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return 0;
  double t = 0;
  if (std::fscanf(p, "%lf", &t) != 1) t = 0;
  pclose(p);
  return t;
}

// Python's decimal with room for every exact integer result.
const std::string kPyDecimal =
    "import decimal\n"
    "decimal.setcontext(decimal.Context(prec=decimal.MAX_PREC, Emax=decimal.MAX_EMAX, Emin=decimal.MIN_EMIN))\n"
    "D = decimal.Decimal\n";

struct Job {
  std::string quorix;  // the expression given to the quorix command
  std::function<void()> gmp;
  std::string py_setup, py_job;
  std::function<void()> prepare = [] {};
  int runs = 3;
  std::string dec_setup, dec_job;  // none when empty
};

// One run of a job in a child forked for it: its peak memory in MB (the
// heap it held at once and the stack it reached) and its time in seconds,
// that of a first run in a process that has run nothing like it.
struct ChildRun {
  double mb = 0;
  double seconds = 0;
};

ChildRun run_in_child(const std::function<void()>& job) {
  int fd[2];
  ChildRun run;
  if (pipe(fd) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    stack_use::area(true);
    heap_count::start();
    const auto start = Clock::now();
    job();
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long long heap = heap_count::peak_bytes();
    run.mb = static_cast<double>(heap + stack_use::area(false)) / (1024.0 * 1024.0);
    if (write(fd[1], &run, sizeof run) != sizeof run) _exit(1);
    _exit(0);
  }
  close(fd[1]);
  if (pid < 0 || read(fd[0], &run, sizeof run) != sizeof run) run = ChildRun{};
  close(fd[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return run;
}

void run_job(benchmark::State& state, const Job& job) {
  job.prepare();
  Tcl_Obj* script = Tcl_NewStringObj(("quorix " + job.quorix).c_str(), -1);
  Tcl_IncrRefCount(script);
  // A result keeps its value and makes its text only when asked: the job
  // asks, as printing it does.
  const auto evaluate = [&] {
    const int code = Tcl_EvalObjEx(interp(), script, TCL_EVAL_GLOBAL);
    benchmark::DoNotOptimize(Tcl_GetString(Tcl_GetObjResult(interp())));
    return code;
  };
  const ChildRun qx_child = run_in_child([&] { evaluate(); });
  const ChildRun gmp_child = run_in_child(job.gmp);
  const double qx_mb = qx_child.mb;
  const double gmp_mb = gmp_child.mb;
  double qx = 0;
  for (auto _ : state) {
    qx = seconds_of(
        [&] {
          if (evaluate() != TCL_OK) state.SkipWithError(Tcl_GetStringResult(interp()));
          Tcl_ResetResult(interp());
        },
        1);
  }
  // Repeated: the job again, its results computed afresh (setting
  // qx_precision drops the results that the functions and the words keep),
  // with the process's own tables (the powers of five and their
  // reciprocals, the transform's roots) made already and its memory taken.
  const double qx_again = best_of(
      [&] {
        Tcl_Eval(interp(), "set qx_precision [set qx_precision]");
        const auto start = Clock::now();
        evaluate();
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        Tcl_ResetResult(interp());
        return t;
      },
      job.runs);
  Tcl_DecrRefCount(script);
  const double gmp = seconds_of(job.gmp, job.runs);
  const double py = python_seconds(job.py_setup, job.py_job, job.runs);
  const double dec = job.dec_job.empty() ? 0 : python_seconds(job.dec_setup, job.dec_job, job.runs);
  state.counters["qx_s"] = qx;
  state.counters["gmp_s"] = gmp;
  state.counters["py_s"] = py;
  state.counters["dec_s"] = dec;
  state.counters["x_gmp"] = qx / gmp;
  state.counters["qx_again_s"] = qx_again;
  state.counters["x_gmp_again"] = qx_again / gmp;
  state.counters["x_py"] = py > 0 ? qx / py : 0;
  state.counters["x_dec"] = dec > 0 ? qx / dec : 0;
  state.counters["x_gmp_child"] = gmp_child.seconds > 0 ? qx_child.seconds / gmp_child.seconds : 0;
  state.counters["qx_MB"] = qx_mb;
  state.counters["gmp_MB"] = gmp_mb;
  state.counters["x_mem"] = gmp_mb > 0 ? qx_mb / gmp_mb : 0;
}

// Decimal text of m, as every job ends.
void gmp_print(mpz_srcptr m) {
  char* s = mpz_get_str(nullptr, 10, m);
  benchmark::DoNotOptimize(s);
  void (*release)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &release);
  release(s, std::char_traits<char>::length(s) + 1);
}

void gmp_power(unsigned long e) {
  mpz_t m;
  mpz_init(m);
  mpz_ui_pow_ui(m, 3, e);
  gmp_print(m);
  mpz_clear(m);
}

void gmp_fact(unsigned long n) {
  mpz_t m;
  mpz_init(m);
  mpz_fac_ui(m, n);
  gmp_print(m);
  mpz_clear(m);
}

void gmp_fib(unsigned long n) {
  mpz_t m;
  mpz_init(m);
  mpz_fib_ui(m, n);
  gmp_print(m);
  mpz_clear(m);
}

void gmp_product_of_texts() {
  mpz_t x, y;
  mpz_inits(x, y, nullptr);
  mpz_set_str(x, Tcl_GetVar(interp(), "a", TCL_GLOBAL_ONLY), 10);
  mpz_set_str(y, Tcl_GetVar(interp(), "b", TCL_GLOBAL_ONLY), 10);
  mpz_mul(x, x, y);
  gmp_print(x);
  mpz_clears(x, y, nullptr);
}

void gmp_isqrt() {
  mpz_t m;
  mpz_init(m);
  mpz_ui_pow_ui(m, 10, 200000);
  mpz_mul_ui(m, m, 2);
  mpz_sqrt(m, m);
  gmp_print(m);
  mpz_clear(m);
}

// 3^(m - 1) mod m, m = base^e + add (base 2 with add -1 for 2^e - 1).
void gmp_powmod(unsigned long base, unsigned long e, long add) {
  mpz_t m, x, three;
  mpz_inits(m, x, three, nullptr);
  mpz_ui_pow_ui(m, base, e);
  if (add < 0)
    mpz_sub_ui(m, m, static_cast<unsigned long>(-add));
  else
    mpz_add_ui(m, m, static_cast<unsigned long>(add));
  mpz_sub_ui(x, m, 1);
  mpz_set_ui(three, 3);
  mpz_powm(x, three, x, m);
  gmp_print(x);
  mpz_clears(m, x, three, nullptr);
}

const char* kPyFib =
    "def fib(n, a=0, b=1):\n"
    "    for bit in bin(n)[2:]:\n"
    "        a, b = a * (2 * b - a), a * a + b * b\n"
    "        if bit == '1':\n"
    "            a, b = b, a + b\n"
    "    return a\n";

void BM_pow3_1e5(benchmark::State& s) {
  run_job(s, {"pow(3,100000)", [] { gmp_power(100000); }, "", "3**100000", [] {}, 3, kPyDecimal, "D(3)**100000"});
}
void BM_pow3_1e6(benchmark::State& s) {
  run_job(s, {"pow(3,1000000)", [] { gmp_power(1000000); }, "", "3**1000000", [] {}, 1, kPyDecimal, "D(3)**1000000"});
}
void BM_fact_20000(benchmark::State& s) {
  run_job(s, {"fact(20000)", [] { gmp_fact(20000); }, "", "math.factorial(20000)"});
}
void BM_fact_100000(benchmark::State& s) {
  run_job(s, {"fact(100000)", [] { gmp_fact(100000); }, "", "math.factorial(100000)", [] {}, 1});
}
void product_job(benchmark::State& s, int n, int runs) {
  const std::string py_setup =
      "a = open('" + text_file("a") + "').read()\nb = open('" + text_file("b") + "').read()\n";
  run_job(s, {"$a*$b", gmp_product_of_texts, py_setup, "int(a) * int(b)", [n] { set_decimal_operands(n); }, runs,
              kPyDecimal + py_setup, "D(a) * D(b)"});
}
void BM_texts_1e4(benchmark::State& s) { product_job(s, 10000, 3); }
void BM_texts_1e5(benchmark::State& s) { product_job(s, 100000, 1); }
void BM_fib_1e5(benchmark::State& s) { run_job(s, {"fib(100000)", [] { gmp_fib(100000); }, kPyFib, "fib(100000)"}); }
void BM_fib_1e6(benchmark::State& s) {
  run_job(s, {"fib(1000000)", [] { gmp_fib(1000000); }, kPyFib, "fib(1000000)", [] {}, 1, kPyDecimal + kPyFib,
              "fib(1000000, D(0), D(1))"});
}
void BM_isqrt_2e200000(benchmark::State& s) {
  run_job(s, {"iroot(2*pow(10,200000),2)", gmp_isqrt, "", "math.isqrt(2 * 10**200000)", [] {}, 1,
              kPyDecimal + "decimal.getcontext().prec = 100001\n", "D(2).sqrt()"});
}
void BM_powmod_mersenne_4423(benchmark::State& s) {
  run_job(s, {"pmod(3,(1<<4423)-2,(1<<4423)-1)", [] { gmp_powmod(2, 4423, -1); }, "m = 2**4423 - 1",
              "pow(3, m - 1, m)"});
}
void BM_powmod_5_861_plus_2(benchmark::State& s) {
  run_job(s, {"pmod(3,pow(5,861)+1,pow(5,861)+2)", [] { gmp_powmod(5, 861, 2); }, "m = 5**861 + 2",
              "pow(3, m - 1, m)"});
}

// H(2000) = 1 + 1/2 + ... + 1/2000 as an exact rational sum, printed to
// 17 places (Quorix's default precision): GMP sums in mpq_t and prints
// floor(H 10^17), Python sums Fractions and takes the same floor.
void gmp_harmonic(unsigned long n) {
  mpq_t h, t;
  mpq_inits(h, t, nullptr);
  for (unsigned long k = 1; k <= n; ++k) {
    mpq_set_ui(t, 1, k);
    mpq_add(h, h, t);
  }
  mpz_t x;
  mpz_init(x);
  mpz_ui_pow_ui(x, 10, 17);
  mpz_mul(x, x, mpq_numref(h));
  mpz_fdiv_q(x, x, mpq_denref(h));
  gmp_print(x);
  mpz_clear(x);
  mpq_clears(h, t, nullptr);
}
void BM_harmonic_2000(benchmark::State& s) {
  std::string sum = "1./1";
  for (int k = 2; k <= 2000; ++k) sum += "+1./" + std::to_string(k);
  run_job(s, {sum, [] { gmp_harmonic(2000); }, "from fractions import Fraction",
              "(sum(Fraction(1, k) for k in range(1, 2001)) * 10**17).__floor__()"});
}

#define JOB(f) BENCHMARK(f)->Iterations(1)->Unit(benchmark::kMillisecond)
JOB(BM_pow3_1e5);
JOB(BM_pow3_1e6);
JOB(BM_fact_20000);
JOB(BM_fact_100000);
JOB(BM_texts_1e4);
JOB(BM_texts_1e5);
JOB(BM_fib_1e5);
JOB(BM_fib_1e6);
JOB(BM_isqrt_2e200000);
JOB(BM_powmod_mersenne_4423);
JOB(BM_powmod_5_861_plus_2);
JOB(BM_harmonic_2000);

}  // namespace
