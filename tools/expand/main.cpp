// calyxo-expand [FILE|-]: prints a Rust source file with the uses of the
// calyxo macros expanded; the macros' compile errors go to standard error.
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "diagnostics/stack_guard.hpp"
#include "expand.hpp"

namespace {

constexpr std::size_t kStackBytes = std::size_t{1} << 30;  // nesting depth is bounded only by the input

int usage(std::ostream& os, int status) {
  os << "usage: calyxo-expand [FILE|-]\n"
        "Expands the calyxo macros in a Rust source file (standard input if FILE is - or missing).\n";
  return status;
}

bool read_all(const std::string& path, std::string& text, std::string& problem) {
  if (path == "-") {
    std::ostringstream ss;
    ss << std::cin.rdbuf();
    if (std::cin.bad()) {
      problem = "cannot read standard input";
      return false;
    }
    text = ss.str();
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = "cannot read `" + path + "`: " + std::strerror(errno);
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    problem = "cannot read `" + path + "`: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The C runtime's text mode would turn "\n" into "\r\n" on output and
  // drop "\r" (and stop at ^Z) on input: the tool passes bytes through.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  std::string path = "-";
  if (argc > 2) return usage(std::cerr, 2);
  if (argc == 2) {
    path = argv[1];
    if (path == "-h" || path == "--help") return usage(std::cout, 0);
  }
  const std::string file_name = path == "-" ? "<stdin>" : path;
  std::string source;
  std::string problem;
  if (!read_all(path, source, problem)) {
    std::cerr << "error: " << problem << '\n';
    return 2;
  }
  calyxo::expand::Expansion result;
  try {
    calyxo::expand::run_with_stack(kStackBytes, [&] {
      // Deep input is bounded by this thread's large stack, not by a fixed depth.
      calyxo::diagnostics::StackGuardScope guard;
      result = calyxo::expand::expand_source(source);
    });
  } catch (const std::exception& e) {
    std::cerr << "error: internal error in calyxo-expand: " << e.what() << '\n';
    return 2;
  }
  if (result.lex_error) {
    std::cerr << calyxo::expand::format_diagnostic(file_name, source, result.lex_error->message,
                                                   result.lex_error->offset);
    return 2;
  }
  std::cout << result.output;
  std::cout.flush();
  for (const calyxo::expand::Diagnostic& d : result.errors)
    std::cerr << calyxo::expand::format_diagnostic(file_name, source, d.message, d.offset);
  return result.errors.empty() ? 0 : 1;
}
