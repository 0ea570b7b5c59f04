// The quorix program: options, loading the package, and the order in which
// expressions, files and the prompt are run.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calculator.h"

#ifndef QX_VERSION
#error "QX_VERSION must name the package version"
#endif
#ifndef QX_PACKAGE_RELDIR
#error "QX_PACKAGE_RELDIR must name the installed package folder relative to the program's"
#endif

namespace calc {
namespace {

constexpr const char* kUsage = "usage: quorix [-p N] [-r MODE] [-i] [-e EXPR]... [FILE]...";

constexpr const char* kOptionsHelp =
    "Quorix, an exact calculator: integers of any size, exact fractions, and\n"
    "real functions to as many decimals as asked.\n"
    "\n"
    "  -p N        print real results to N decimals (0 to 10000, default 17)\n"
    "  -r MODE, --rounding MODE\n"
    "              how real functions round: bound (the default) gives a value\n"
    "              within 10^-N of the true one, whose last digit may be one off;\n"
    "              nearest gives the N-decimal number nearest the true value\n"
    "              (every digit right, ties to even), at some extra cost\n"
    "  -e EXPR     evaluate EXPR and print its value; may be repeated\n"
    "  -i          open the prompt after -e and FILE, or without a terminal\n"
    "  FILE        evaluate the lines of FILE (- for standard input)\n"
    "  -h, --help  show this help;  --version  show the version\n"
    "\n";

// The version of the Tcl library running the program.
std::string tcl_version() {
  int major = 0, minor = 0, patch = 0, type = 0;
  Tcl_GetVersion(&major, &minor, &patch, &type);
  // Tcl joins the patch number with a letter in pre-releases: 8, 6, 13 as a final release gives
  // "8.6.13", while 9, 0, 3 as a beta gives "9.0b3".
  const char* separator = type == TCL_FINAL_RELEASE ? "." : type == TCL_BETA_RELEASE ? "b" : "a";
  return std::to_string(major) + "." + std::to_string(minor) + separator + std::to_string(patch);
}

// The pointers refer to argv's own strings, so nothing here is copied or freed. A null precision
// or rounding means the option was not given and the package's setting is left alone. Expressions
// and files are kept apart, so their order relative to each other on the command line is lost.
struct Options {
  const char* precision = nullptr;
  const char* rounding = nullptr;
  std::vector<const char*> expressions;
  std::vector<const char*> files;
  bool interactive = false;
};

// Exits with status 2, which keeps a bad command line distinct from the 1 that run returns for a
// failed evaluation or package load.
[[noreturn]] void usage_error(const std::string& problem) {
  std::fprintf(stderr, "quorix: %s\n%s\nTry 'quorix --help' for more.\n", problem.c_str(), kUsage);
  std::exit(2);
}

Options parse_options(int argc, char** argv) {
  Options options;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // The size test makes a lone "-" a file name, which run_file takes as standard input. After
    // "--" even "-p" is a file.
    if (only_files || arg.size() < 2 || arg[0] != '-') {
      // Stores argv[i] and not arg.c_str(), because arg is destroyed at the end of each pass.
      options.files.push_back(argv[i]);
    } else if (arg == "--") {
      only_files = true;
    } else if (arg == "-h" || arg == "--help") {
      // Acts as soon as it is met: "-h --bogus" prints the help and exits 0, while "--bogus -h"
      // stops at the unknown option with 2.
      std::fputs(kOptionsHelp, stdout);
      std::fputs(kInputHelp, stdout);
      std::printf("\n%s\n", kUsage);
      std::exit(0);
    } else if (arg == "--version") {
      const char* editing = line_editing_library();
      std::printf("quorix %s (Tcl %s, %s%s)\n", QX_VERSION, tcl_version().c_str(),
                  editing != nullptr ? editing : "no line editing",
                  editing != nullptr ? " line editing" : "");
      std::exit(0);
    } else if (arg == "-i") {
      options.interactive = true;
    } else if (arg == "-p" || arg == "-e" || arg == "-r" || arg == "--rounding") {
      // The next argument is taken as the value whatever it looks like, so "-e -5" evaluates -5.
      // Only a missing one is an error here; run finds out whether a precision or mode is
      // acceptable.
      if (i + 1 == argc) {
        usage_error(arg == "-p"   ? "-p needs a precision from 0 to 10000"
                    : arg == "-e" ? "-e needs an expression"
                                  : arg + " needs a rounding mode: bound or nearest");
      }
      if (arg == "-p") {
        options.precision = argv[++i];
      } else if (arg == "-e") {
        options.expressions.push_back(argv[++i]);
      } else {
        options.rounding = argv[++i];
      }
    } else {
      usage_error("unknown option \"" + arg + "\"");
    }
  }
  return options;
}

// The folder of the running program, symbolic links resolved, so that a
// link to it finds the files installed beside it.
std::string program_folder() {
  std::string found = program_path();
  if (found.empty()) found = resolved(Tcl_GetNameOfExecutable());
  if (found.empty()) return ".";
  return found.substr(0, found.rfind('/'));
}

// The package of this build: beside the program in a build tree, in the
// package folder of an installed one, and anywhere Tcl looks otherwise.
bool load_package(Tcl_Interp* interp) {
  std::string here = program_folder();
  std::string reldir = QX_PACKAGE_RELDIR;
  // With the program in /opt/bin, a relative "../lib/q" resolves to /opt/lib/q. A folder that does
  // not exist resolves to an empty string, which the loop skips.
  std::string folders[] = {here, resolved(Tcl_GetPathType(reldir.c_str()) == TCL_PATH_ABSOLUTE ? reldir : here + "/" + reldir)};
  for (const std::string& folder : folders) {
    if (folder.empty() || !is_readable(folder + "/pkgIndex.tcl")) continue;
    // Building the command as a list keeps a folder name with spaces or brackets one word. The
    // lambda gives the index script the variable dir it expects without leaving a global behind.
    Tcl_Obj* words[] = {Tcl_NewStringObj("apply", -1),
                        Tcl_NewStringObj("dir {source [file join $dir pkgIndex.tcl]}", -1),
                        Tcl_NewStringObj(folder.c_str(), -1)};
    Tcl_Obj* source = Tcl_NewListObj(3, words);
    Tcl_IncrRefCount(source);
    // The return code is not examined: if the index fails to register the package, Tcl_PkgRequire
    // below still searches and reports.
    Tcl_EvalObjEx(interp, source, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(source);
    // Only the first folder with an index is sourced, so a build tree takes precedence over an
    // installed package.
    break;
  }
  // The final 1 asks for exactly QX_VERSION; a newer compatible package is refused.
  if (Tcl_PkgRequire(interp, "Quorix", QX_VERSION, 1) != nullptr) return true;
  std::fprintf(stderr, "quorix: cannot load the Quorix package: %s\n", Tcl_GetStringResult(interp));
  return false;
}

std::string history_file() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  return std::string(home) + "/.quorix_history";
}

// The editor needs a terminal on both sides that can move its cursor.
bool terminal_can_edit() {
  const char* term = std::getenv("TERM");
  return is_terminal(0) && is_terminal(1) && term != nullptr && *term != '\0' &&
         std::strcmp(term, "dumb") != 0;
}

void run_file(Session& session, const char* name) {
  if (std::strcmp(name, "-") == 0) {
    Input input;
    run_input(session, input, "stdin");
    return;
  }
  int fd = open_for_reading(name);
  if (fd < 0) {
    // Saved first, since the output calls that follow may change errno.
    int error = errno;
    std::fprintf(stderr, "quorix: cannot open \"%s\": %s", name, std::strerror(error));
    // A bare expression such as "1+2" is parsed as a file name, so a missing file gets a hint to
    // use -e.
    if (error == ENOENT) std::fprintf(stderr, "; to evaluate it: quorix -e '%s'", name);
    std::fputc('\n', stderr);
    session.failed = true;
    return;
  }
  Input input;
  input.fd = fd;
  run_input(session, input, name);
  close_file(fd);
  // Checked only after run_input returns, so entries read before the failure have already been
  // evaluated and printed.
  if (input.error != 0) {
    std::fprintf(stderr, "quorix: cannot read \"%s\": %s\n", name, std::strerror(input.error));
    session.failed = true;
  }
}

void run_prompt(Session& session) {
  // Must be set before run_input: it drops the source and line prefix from errors, flushes output
  // after each entry and discards an entry left open at the end of input.
  session.interactive = true;
  Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT);
  Tcl_Obj* banner = Tcl_ObjPrintf(
      "Quorix %s, exact arithmetic on Tcl %s. Try  (1<<200) / 7 %% 1000  or  sqrt(2)\n"
      ":cmd runs a Tcl command, $_ is the last value, help explains, Ctrl-D leaves.\n",
      QX_VERSION, tcl_version().c_str());
  Tcl_IncrRefCount(banner);
  if (out != nullptr) Tcl_WriteObj(out, banner);
  Tcl_DecrRefCount(banner);
  // Installed only for the prompt. While -e expressions and files run, Ctrl-C keeps its default
  // effect and ends the program.
  catch_interrupts(session.interp);
  Input input;
  input.prompts = true;
  if (terminal_can_edit()) open_editor(input, history_file());
  run_input(session, input, "stdin");
}

int run(int argc, char** argv) {
  // Parsed before any interpreter exists, so --help and usage errors work even when the package
  // cannot be loaded.
  Options options = parse_options(argc, argv);
  Tcl_Interp* interp = Tcl_CreateInterp();
  if (Tcl_Init(interp) != TCL_OK) Tcl_ResetResult(interp);  // the package loads without it
  // Tcl writes "\r\n" to a terminal, which the terminal's own "\n" to
  // "\r\n" then doubles.
  for (int which : {TCL_STDOUT, TCL_STDERR}) {
    if (Tcl_Channel channel = Tcl_GetStdChannel(which)) {
      Tcl_SetChannelOption(nullptr, channel, "-translation", "lf");
    }
  }
  Tcl_SetVar2Ex(interp, "argv0", nullptr, Tcl_NewStringObj(argv[0], -1), TCL_GLOBAL_ONLY);
  if (!load_package(interp)) return 1;
  // Has to follow load_package, because it is the package that refuses a bad value, making
  // Tcl_SetVar2 return null. Setting it before the expressions run makes it apply to all of them,
  // wherever -p stood.
  if (options.precision != nullptr &&
      Tcl_SetVar2(interp, "qx_precision", nullptr, options.precision, TCL_GLOBAL_ONLY) == nullptr) {
    usage_error(std::string("improper precision value \"") + options.precision + "\" (0 to 10000)");
  }
  if (options.rounding != nullptr &&
      Tcl_SetVar2(interp, "qx_rounding", nullptr, options.rounding, TCL_GLOBAL_ONLY) == nullptr) {
    usage_error(std::string("improper rounding mode \"") + options.rounding + "\" (bound or nearest)");
  }

  Session session;
  session.interp = interp;
  for (std::size_t i = 0; i < options.expressions.size() && !session.quit; ++i) {
    // The position stands in for a line number: an error in the second -e is prefixed "-e:2: ".
    run_entry(session, options.expressions[i], "-e", static_cast<int>(i + 1));
  }
  for (const char* file : options.files) {
    if (session.quit) break;
    run_file(session, file);
  }
  bool given = !options.expressions.empty() || !options.files.empty();
  // An exit or quit entered in an expression or file also skips the prompt, even with -i.
  if (session.quit) {
    // nothing more
  } else if (options.interactive || (!given && is_terminal(0))) {
    bool failed = session.failed;
    run_prompt(session);
    session.failed = failed;  // mistakes at the prompt are not the run's failure
  } else if (!given) {
    // With no arguments and input from a pipe or file, standard input is evaluated without banner
    // or prompts.
    run_file(session, "-");
  }
  return session.failed ? 1 : 0;
}

}  // namespace
}  // namespace calc

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");  // the terminal's encoding, for the line editor
  // Must precede creating the interpreter: it initialises the Tcl library and records the
  // executable name that program_folder falls back on.
  Tcl_FindExecutable(argv[0]);
  Tcl_Exit(calc::run(argc, argv));
}
