// Round trip over real-world code: every struct, enum and union definition
// in the Rust sources under /usr/share/cargo/registry (Debian's packaged
// crates) parses and prints back to the same tokens. The sources are only
// read as text, never built or run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/token.hpp"
#include "support/rust_text.hpp"
#include "support/token_identity.hpp"
#include "syntax/lexer.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"

namespace calyxo::syntax {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRegistry = "/usr/share/cargo/registry";

// Directories of inputs that are meant not to compile.
bool is_compile_fail_dir(const std::string& name) {
  static const char* const kDirs[] = {"ui", "ui-fail", "ui_fail", "compile-fail", "compile_fail", "compile-fail-tests"};
  return std::any_of(std::begin(kDirs), std::end(kDirs), [&](const char* d) { return name == d; });
}

struct Stats {
  std::size_t files = 0;
  std::size_t unlexable = 0;
  std::size_t items = 0;
  // Inside macro invocations the tokens need not be Rust (`quote!` templates,
  // DSLs): what parses there must print back, what does not is only counted.
  std::size_t macro_items = 0;
  std::size_t macro_unparsed = 0;
  std::vector<std::string> failures;
};

struct Scanner {
  const std::string& file;
  const std::string& text;
  Stats& stats;

  bool is_item_keyword(const TokenStream& s, std::size_t k) const {
    const TokenTree& t = s[k];
    if (k + 1 >= s.size() || !s[k + 1].is_ident()) return false;
    if (t.is_ident("struct") || t.is_ident("enum")) return true;
    // `union` is a keyword only in front of an item name.
    if (!t.is_ident("union") || k + 2 >= s.size()) return false;
    const TokenTree& after = s[k + 2];
    return after.is_punct('<') || after.is_ident("where") || after.is_group(host::Delimiter::Brace);
  }

  // The first token of the item whose keyword is at `k`: its outer attributes
  // and visibility; npos when the keyword is not at an item position.
  std::size_t item_start(const TokenStream& s, std::size_t k) const {
    std::size_t b = k;
    if (b >= 2 && s[b - 1].is_group(host::Delimiter::Parenthesis) && s[b - 2].is_ident("pub"))
      b -= 2;
    else if (b >= 1 && s[b - 1].is_ident("pub"))
      b -= 1;
    while (b >= 2 && s[b - 1].is_group(host::Delimiter::Bracket) && s[b - 2].is_punct('#')) b -= 2;
    if (b == 0) return b;
    const TokenTree& prev = s[b - 1];
    if (prev.is_punct(';') || prev.is_group(host::Delimiter::Brace)) return b;
    if (prev.is_group(host::Delimiter::Bracket) && b >= 2 && s[b - 2].is_punct('!')) return b;  // `#![..]`
    return std::string::npos;
  }

  void check_item(const TokenStream& s, std::size_t start, std::size_t k, bool in_macro) {
    ++(in_macro ? stats.macro_items : stats.items);
    std::string first_error;
    int candidates = 0;
    // The item ends at a `;` or a brace group; braces may also occur before
    // the end (`{ N }` const defaults), so try the first few candidates.
    for (std::size_t j = k + 1; j < s.size() && candidates < 4; ++j) {
      if (!s[j].is_punct(';') && !s[j].is_group(host::Delimiter::Brace)) continue;
      ++candidates;
      TokenStream item(s.begin() + static_cast<std::ptrdiff_t>(start), s.begin() + static_cast<std::ptrdiff_t>(j + 1));
      PResult<Item> r = parse_item(item);
      if (!r) {
        if (first_error.empty()) first_error = r.error().message + " at " + test::line_col(text, r.error().span);
        continue;
      }
      std::string diff = test::token_difference(to_tokens(*r), item);
      if (!diff.empty()) {
        record(s[k], "printed differently: " + diff);
      }
      return;
    }
    if (in_macro)
      ++stats.macro_unparsed;
    else
      record(s[k], first_error.empty() ? "no end found" : first_error);
  }

  void record(const TokenTree& keyword, const std::string& what) {
    stats.failures.push_back(file + ":" + test::line_col(text, keyword.span) + ": " + what);
  }

  void scan(const TokenStream& s, int depth, bool in_macro) {
    if (depth > 500) return;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const TokenTree& t = s[i];
      // Macro definitions hold patterns and templates, not items.
      if (t.is_ident("macro_rules") && i + 3 < s.size() && s[i + 1].is_punct('!') && s[i + 2].is_ident() &&
          s[i + 3].is_group()) {
        i += 3;
        continue;
      }
      if (t.is_punct('!') && i > 0 && s[i - 1].is_ident() && i + 1 < s.size() && s[i + 1].is_group()) {
        scan(s[i + 1].contents(), depth + 1, true);
        ++i;
        continue;
      }
      if (t.is_ident("macro") && i + 1 < s.size() && s[i + 1].is_ident()) {
        while (i + 1 < s.size() && !s[i + 1].is_group(host::Delimiter::Brace)) ++i;
        ++i;
        continue;
      }
      if (t.is_punct('#') && i + 1 < s.size() && s[i + 1].is_group(host::Delimiter::Bracket)) {
        ++i;
        continue;
      }
      if (t.is_group()) {
        scan(t.contents(), depth + 1, in_macro);
        continue;
      }
      if (t.is_ident() && is_item_keyword(s, i)) {
        std::size_t start = item_start(s, i);
        if (start != std::string::npos) check_item(s, start, i, in_macro);
      }
    }
  }
};

TEST(RegistryRoundTrip, EveryDefinitionPrintsBack) {
  if (!fs::is_directory(kRegistry)) GTEST_SKIP() << kRegistry << " is not installed";
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(kRegistry, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    if (it->is_directory()) {
      if (is_compile_fail_dir(p.filename().string())) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && p.extension() == ".rs") files.push_back(p);
  }
  std::sort(files.begin(), files.end());

  Stats stats;
  for (const fs::path& p : files) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    ++stats.files;
    LexResult lr = lex(text, 1);
    if (lr.error) {
      ++stats.unlexable;
      continue;
    }
    std::string name = p.string().substr(std::string(kRegistry).size() + 1);
    Scanner sc{name, text, stats};
    sc.scan(lr.tokens, 0, false);
  }

  std::cout << "registry round trip: " << stats.items << " definitions checked in " << stats.files << " files ("
            << stats.unlexable << " files skipped: they do not lex), " << stats.failures.size() << " failures; "
            << stats.macro_items << " more inside macro invocations, " << stats.macro_unparsed
            << " of them not Rust syntax\n";
  RecordProperty("definitions", static_cast<int>(stats.items));
  EXPECT_GT(stats.items, 1000u);
  std::string list;
  for (const std::string& f : stats.failures) list += "  " + f + "\n";
  EXPECT_TRUE(stats.failures.empty()) << stats.failures.size() << " definitions failed:\n" << list;
}

}  // namespace
}  // namespace calyxo::syntax
