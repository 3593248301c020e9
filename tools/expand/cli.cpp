// calyxo-expand [--edition E] [FILE|-]: prints a Rust source file with the
// uses of the calyxo macros expanded; the macros' compile errors and
// warnings go to standard error.
#include "cli.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "diagnostics/stack_guard.hpp"
#include "expand.hpp"

namespace {

constexpr std::size_t kStackBytes = std::size_t{1} << 30;  // nesting depth is bounded only by the input

int usage(std::ostream& os, int status) {
  os << "usage: calyxo-expand [--edition 2015|2018|2021|2024] [FILE|-]\n"
        "Expands the calyxo macros in a Rust source file (standard input if FILE is - or missing).\n"
        "The edition chooses the lexing rules (default 2021).\n";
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

bool parse_edition(std::string_view text, calyxo::syntax::Edition& edition) {
  using calyxo::syntax::Edition;
  if (text == "2015")
    edition = Edition::E2015;
  else if (text == "2018")
    edition = Edition::E2018;
  else if (text == "2021")
    edition = Edition::E2021;
  else if (text == "2024")
    edition = Edition::E2024;
  else
    return false;
  return true;
}

int run(int argc, char** argv) {
#ifdef _WIN32
  // The C runtime's text mode would turn "\n" into "\r\n" on output and
  // drop "\r" (and stop at ^Z) on input: the tool passes bytes through.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  std::string path = "-";
  bool have_path = false;
  calyxo::syntax::Edition edition = calyxo::syntax::Edition::E2021;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") return usage(std::cout, 0);
    if (arg == "--edition" || arg.substr(0, 10) == "--edition=") {
      std::string_view value;
      if (arg == "--edition") {
        if (++i == argc) return usage(std::cerr, 2);
        value = argv[i];
      } else {
        value = arg.substr(10);
      }
      if (!parse_edition(value, edition)) {
        std::cerr << "error: unknown edition `" << value << "` (expected 2015, 2018, 2021 or 2024)\n";
        return 2;
      }
      continue;
    }
    if (have_path || (arg.size() > 1 && arg[0] == '-')) return usage(std::cerr, 2);
    path = std::string(arg);
    have_path = true;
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
      result = calyxo::expand::expand_source(source, edition);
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
  // Warnings and errors together, in source order.
  std::vector<std::pair<const calyxo::expand::Diagnostic*, const char*>> all;
  for (const calyxo::expand::Diagnostic& d : result.warnings) all.emplace_back(&d, "warning");
  for (const calyxo::expand::Diagnostic& d : result.errors) all.emplace_back(&d, "error");
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a.first->offset < b.first->offset; });
  for (const auto& [d, level] : all)
    std::cerr << calyxo::expand::format_diagnostic(file_name, source, d->message, d->offset, level);
  return result.errors.empty() ? 0 : 1;
}

}  // namespace

extern "C" int calyxo_expand_main(int argc, char** argv) {
  // Nothing may unwind into the caller, a C or Rust main.
  try {
    return run(argc, argv);
  } catch (...) {
    std::cerr << "error: internal error in calyxo-expand\n";
    return 2;
  }
}
