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

#include "support/rust_text.hpp"
#include "support/token_identity.hpp"
#include "syntax/lexer.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "tokens/token.hpp"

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
    return after.is_punct('<') || after.is_ident("where") || after.is_group(tokens::Delimiter::Brace);
  }

  // The first token of the item whose keyword is at `k`: its outer attributes
  // and visibility; npos when the keyword is not at an item position.
  std::size_t item_start(const TokenStream& s, std::size_t k) const {
    std::size_t b = k;
    if (b >= 2 && s[b - 1].is_group(tokens::Delimiter::Parenthesis) && s[b - 2].is_ident("pub"))
      b -= 2;
    else if (b >= 1 && s[b - 1].is_ident("pub"))
      b -= 1;
    while (b >= 2 && s[b - 1].is_group(tokens::Delimiter::Bracket) && s[b - 2].is_punct('#')) b -= 2;
    if (b == 0) return b;
    const TokenTree& prev = s[b - 1];
    if (prev.is_punct(';') || prev.is_group(tokens::Delimiter::Brace)) return b;
    if (prev.is_group(tokens::Delimiter::Bracket) && b >= 2 && s[b - 2].is_punct('!')) return b;  // `#![..]`
    return std::string::npos;
  }

  void check_item(const TokenStream& s, std::size_t start, std::size_t k, bool in_macro) {
    ++(in_macro ? stats.macro_items : stats.items);
    std::string first_error;
    int candidates = 0;
    // The item ends at a `;` or a brace group; braces may also occur before
    // the end (`{ N }` const defaults), so try the first few candidates.
    for (std::size_t j = k + 1; j < s.size() && candidates < 4; ++j) {
      if (!s[j].is_punct(';') && !s[j].is_group(tokens::Delimiter::Brace)) continue;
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
        while (i + 1 < s.size() && !s[i + 1].is_group(tokens::Delimiter::Brace)) ++i;
        ++i;
        continue;
      }
      if (t.is_punct('#') && i + 1 < s.size() && s[i + 1].is_group(tokens::Delimiter::Bracket)) {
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

// Calls `f(name, text, lexed)` for every Rust source file of the registry in
// a fixed order; `lexed` is null for a file that does not lex.
template <class F>
void for_each_source(F f) {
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
  for (const fs::path& p : files) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    LexResult lr = lex(text, 1);
    std::string name = p.string().substr(std::string(kRegistry).size() + 1);
    f(name, text, lr.error ? nullptr : &lr);
  }
}

TEST(RegistryRoundTrip, EveryDefinitionPrintsBack) {
  if (!fs::is_directory(kRegistry)) GTEST_SKIP() << kRegistry << " is not installed";
  Stats stats;
  for_each_source([&](const std::string& name, const std::string& text, const LexResult* lr) {
    ++stats.files;
    if (!lr) {
      ++stats.unlexable;
      return;
    }
    Scanner sc{name, text, stats};
    sc.scan(lr->tokens, 0, false);
  });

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

// Every type written outside macros: in function signatures, impl headers,
// type aliases, consts and statics, `let` annotations, casts, closure and
// `Fn(..)` return types and where clauses, found by a token-level skim of
// item and statement heads. Each type parses from its first token, ends
// where the surrounding syntax says it must, and prints back to the same
// tokens; the generics and where clauses met on the way parse and print back
// as well.
struct TypeStats {
  std::size_t files = 0;
  std::size_t types = 0;
  std::size_t clauses = 0;  // generics and where clauses
  std::vector<std::string> failures;
};

struct TypeScanner {
  const std::string& file;
  const std::string& text;
  TypeStats& stats;

  using Follow = bool (*)(const TokenStream& s, std::size_t j);

  static bool is_p(const TokenStream& s, std::size_t j, char c) { return j < s.size() && s[j].is_punct(c); }
  // A single `:` (not part of `::`; `a: ::b` has one before a `::`).
  static bool is_colon(const TokenStream& s, std::size_t j) {
    return is_p(s, j, ':') && !(s[j].joint && is_p(s, j + 1, ':')) &&
           !(j > 0 && s[j - 1].is_punct(':') && s[j - 1].joint);
  }
  static bool is_arrow(const TokenStream& s, std::size_t j) {
    return is_p(s, j, '-') && s[j].joint && is_p(s, j + 1, '>');
  }
  static bool is_eq(const TokenStream& s, std::size_t j) {
    return is_p(s, j, '=') && !(s[j].joint && (is_p(s, j + 1, '=') || is_p(s, j + 1, '>')));
  }
  static bool is_brace(const TokenStream& s, std::size_t j) {
    return j < s.size() && s[j].is_group(tokens::Delimiter::Brace);
  }

  void fail(const TokenTree& at, const std::string& what) {
    stats.failures.push_back(file + ":" + test::line_col(text, at.span) + ": " + what);
  }

  // Parses a type at `j`; checks where it ends and that it prints back.
  // Returns the index after it (or `j` when it did not parse).
  std::size_t check_type(const TokenStream& s, std::size_t j, bool allow_plus, Follow follow) {
    if (j >= s.size()) return j;
    ++stats.types;
    Cursor c(s);
    c.advance(j);
    PResult<Type> t = parse_type(c, allow_plus);
    if (!t) {
      fail(s[j], "type: " + t.error().message + " at " + test::line_col(text, t.error().span));
      return j;
    }
    TokenStream written = c.slice(j, c.pos());
    std::string diff = test::token_difference(to_tokens(*t), written);
    if (!diff.empty()) fail(s[j], "type printed differently: " + diff);
    if (follow && !follow(s, c.pos()))
      fail(s[j], "type `" + tokens::to_string(written) + "` ends before " +
                     (c.pos() < s.size() ? "`" + tokens::to_string(s[c.pos()]) + "`" : std::string("the end")));
    return c.pos();
  }

  std::size_t check_generics(const TokenStream& s, std::size_t j) {
    if (!is_p(s, j, '<')) return j;
    ++stats.clauses;
    Cursor c(s);
    c.advance(j);
    PResult<Generics> g = parse_generics(c);
    if (!g) {
      fail(s[j], "generics: " + g.error().message + " at " + test::line_col(text, g.error().span));
      return j;
    }
    std::string diff = test::token_difference(to_tokens(*g), c.slice(j, c.pos()));
    if (!diff.empty()) fail(s[j], "generics printed differently: " + diff);
    return c.pos();
  }

  // Skips bounds (or a lifetime's bounds) to the `,` that ends a where
  // predicate, or to the end of the clause.
  static std::size_t skip_bounds(const TokenStream& s, std::size_t j) {
    int depth = 0;
    for (; j < s.size(); ++j) {
      if (is_arrow(s, j)) {
        ++j;
        continue;
      }
      if (s[j].is_punct('<')) ++depth;
      if (s[j].is_punct('>')) --depth;
      if (depth <= 0 && (s[j].is_punct(',') || s[j].is_punct(';') || is_brace(s, j) || is_eq(s, j))) break;
    }
    return j;
  }

  // `where` at `j`: the clause as a whole, then each bounded type.
  std::size_t check_where(const TokenStream& s, std::size_t j) {
    if (j >= s.size() || !s[j].is_ident("where")) return j;
    ++stats.clauses;
    {
      Cursor c(s);
      c.advance(j);
      PResult<WhereClause> w = parse_where_clause(c);
      if (!w) {
        fail(s[j], "where clause: " + w.error().message + " at " + test::line_col(text, w.error().span));
        return j + 1;
      }
      // A clause without predicates prints nothing (the item printer keeps
      // a written `where` on its own).
      TokenStream printed = to_tokens(*w);
      if (w->predicates.empty()) printed.push_back(w->where_kw);
      std::string diff = test::token_difference(printed, c.slice(j, c.pos()));
      if (!diff.empty()) fail(s[j], "where clause printed differently: " + diff);
    }
    ++j;
    while (j < s.size() && !s[j].is_punct(';') && !is_brace(s, j) && !is_eq(s, j)) {
      if (s[j].is_ident("for") && is_p(s, j + 1, '<')) j = check_generics(s, j + 1);
      if (is_p(s, j, '\'')) {
        j = skip_bounds(s, j);
      } else {
        std::size_t end = check_type(s, j, true, [](const TokenStream& t, std::size_t k) { return is_colon(t, k); });
        if (end == j) return skip_bounds(s, j);
        j = skip_bounds(s, end + 1);
      }
      if (j < s.size() && s[j].is_punct(',')) ++j;
    }
    return j;
  }

  static bool ends_param(const TokenStream& s, std::size_t j) { return j >= s.size() || s[j].is_punct(','); }

  // The parameters of a function: `pattern: Type`, `self` forms, and the
  // bare types of 2015-edition trait methods.
  void check_params(const TokenStream& s) {
    std::size_t j = 0;
    while (j < s.size()) {
      while (is_p(s, j, '#') && j + 1 < s.size() && s[j + 1].is_group(tokens::Delimiter::Bracket)) j += 2;
      std::size_t start = j;
      std::size_t colon = std::string::npos;
      int depth = 0;
      std::size_t k = j;
      for (; k < s.size(); ++k) {
        if (s[k].is_punct('<')) ++depth;
        if (s[k].is_punct('>') && !(k > 0 && is_arrow(s, k - 1))) --depth;
        if (depth == 0 && s[k].is_punct(',')) break;
        if (depth == 0 && is_colon(s, k)) {
          colon = k;
          break;
        }
      }
      bool is_self = false;
      for (std::size_t m = start; m < k; ++m) is_self = is_self || s[m].is_ident("self");
      std::size_t end;
      if (colon != std::string::npos) {
        if (is_p(s, colon + 1, '.')) return;  // C variadics
        end = check_type(s, colon + 1, true, &ends_param);
        if (end == colon + 1) return;
      } else if (is_self || is_p(s, start, '.')) {
        end = k;
      } else {
        end = check_type(s, start, true, &ends_param);
        if (end == start) return;
      }
      j = end + 1;
    }
  }

  static bool after_fn_return(const TokenStream& s, std::size_t j) {
    return j >= s.size() || s[j].is_ident("where") || is_brace(s, j) || s[j].is_punct(';');
  }

  // `fn name<..>(..) -> T where ..`; returns where the body or `;` starts.
  std::size_t check_fn(const TokenStream& s, std::size_t i) {
    std::size_t j = check_generics(s, i + 2);
    if (j >= s.size() || !s[j].is_group(tokens::Delimiter::Parenthesis)) return i + 1;
    check_params(s[j].contents());
    ++j;
    if (is_arrow(s, j)) j = check_type(s, j + 2, true, &after_fn_return);
    return check_where(s, j);
  }

  static bool impl_generics_follow(const TokenStream& s, std::size_t j) {
    // `impl<T>` rather than `impl <T as Tr>::X`.
    if (!is_p(s, j, '<')) return false;
    if (is_p(s, j + 1, '>') || is_p(s, j + 1, '\'') || is_p(s, j + 1, '#')) return true;
    if (j + 1 < s.size() && s[j + 1].is_ident("const")) return true;
    return j + 2 < s.size() && s[j + 1].is_ident() &&
           (is_colon(s, j + 2) || is_p(s, j + 2, ',') || is_p(s, j + 2, '>') || is_eq(s, j + 2));
  }

  static bool at_item_start(const TokenStream& s, std::size_t i) {
    if (i == 0) return true;
    const TokenTree& p = s[i - 1];
    return p.is_punct(';') || p.is_group(tokens::Delimiter::Brace) || p.is_group(tokens::Delimiter::Bracket) ||
           p.is_ident("unsafe") || p.is_ident("default");
  }

  std::size_t check_impl(const TokenStream& s, std::size_t i) {
    std::size_t j = i + 1;
    if (impl_generics_follow(s, j)) j = check_generics(s, j);
    if (j < s.size() && s[j].is_ident("const")) ++j;
    if (is_p(s, j, '!') && !is_brace(s, j + 1)) ++j;  // `impl !Send for T`, not `impl ! {}`
    auto header_end = [](const TokenStream& t, std::size_t k) {
      return k < t.size() && (t[k].is_ident("for") || t[k].is_ident("where") || is_brace(t, k));
    };
    std::size_t end = check_type(s, j, true, header_end);
    if (end == j) return i + 1;
    j = end;
    if (j < s.size() && s[j].is_ident("for")) {
      end = check_type(s, j + 1, true, [](const TokenStream& t, std::size_t k) {
        return k < t.size() && (t[k].is_ident("where") || is_brace(t, k));
      });
      if (end == j + 1) return i + 1;
      j = end;
    }
    return check_where(s, j);
  }

  // `type Name<..>: Bounds where .. = T where ..;`
  std::size_t check_type_alias(const TokenStream& s, std::size_t i) {
    std::size_t j = check_generics(s, i + 2);
    if (is_colon(s, j)) j = skip_bounds(s, j + 1);
    j = check_where(s, j);
    if (!is_eq(s, j)) return j;
    j = check_type(s, j + 1, true, [](const TokenStream& t, std::size_t k) {
      return k >= t.size() || t[k].is_punct(';') || t[k].is_ident("where");
    });
    return check_where(s, j);
  }

  static bool after_const_type(const TokenStream& s, std::size_t j) {
    return j >= s.size() || is_eq(s, j) || s[j].is_punct(';') || s[j].is_punct(',') || s[j].is_punct('>');
  }

  // `let pattern: T`: the first single `:` before the `=` or `;`.
  std::size_t check_let(const TokenStream& s, std::size_t i) {
    for (std::size_t j = i + 1; j < s.size(); ++j) {
      if (s[j].is_punct(';') || is_eq(s, j) || is_brace(s, j) || s[j].is_ident("let")) return i + 1;
      if (is_colon(s, j)) {
        return check_type(s, j + 1, true, [](const TokenStream& t, std::size_t k) {
          return k >= t.size() || t[k].is_punct(';') || is_eq(t, k);
        });
      }
    }
    return i + 1;
  }

  void scan(const TokenStream& s, int depth) {
    if (depth > 500) return;
    std::size_t i = 0;
    while (i < s.size()) {
      const TokenTree& t = s[i];
      std::size_t next = i + 1;
      if (t.is_ident("macro_rules") && i + 3 < s.size() && s[i + 1].is_punct('!')) {
        next = i + 4;  // patterns and templates, not Rust
      } else if (t.is_punct('!') && i > 0 && s[i - 1].is_ident() && i + 1 < s.size() && s[i + 1].is_group()) {
        next = i + 2;  // a macro invocation's tokens need not be Rust
      } else if (t.is_ident("macro") && i + 1 < s.size() && s[i + 1].is_ident()) {
        next = i + 2;
        while (next < s.size() && !is_brace(s, next)) ++next;
        ++next;
      } else if (t.is_punct('#') && i + 1 < s.size() && s[i + 1].is_group(tokens::Delimiter::Bracket)) {
        next = i + 2;
      } else if (t.is_group()) {
        scan(t.contents(), depth + 1);
      } else if (t.is_ident("fn") && i + 1 < s.size() && s[i + 1].is_ident()) {
        next = check_fn(s, i);
      } else if (t.is_ident("impl") && at_item_start(s, i)) {
        next = check_impl(s, i);
      } else if (t.is_ident("type") && i + 1 < s.size() && s[i + 1].is_ident()) {
        next = check_type_alias(s, i);
      } else if ((t.is_ident("const") || t.is_ident("static")) && i + 2 < s.size()) {
        std::size_t j = i + 1;
        if (t.is_ident("static") && s[j].is_ident("mut")) ++j;
        if (j + 1 < s.size() && s[j].is_ident() && is_colon(s, j + 1))
          next = check_type(s, j + 2, true, &after_const_type);
      } else if (t.is_ident("let")) {
        next = check_let(s, i);
      } else if (t.is_ident("as") && i > 0) {
        next = check_type(s, i + 1, false, nullptr);
      } else if (is_arrow(s, i)) {
        next = check_type(s, i + 2, false, nullptr);
      } else if (t.is_ident("where")) {
        next = check_where(s, i);
      }
      i = std::max(next, i + 1);
    }
  }
};

TEST(RegistryRoundTrip, EveryTypePrintsBack) {
  if (!fs::is_directory(kRegistry)) GTEST_SKIP() << kRegistry << " is not installed";
  TypeStats stats;
  for_each_source([&](const std::string& name, const std::string& text, const LexResult* lr) {
    if (!lr) return;
    ++stats.files;
    TypeScanner sc{name, text, stats};
    sc.scan(lr->tokens, 0);
  });
  std::cout << "registry type round trip: " << stats.types << " types and " << stats.clauses
            << " generics and where clauses checked in " << stats.files << " files, " << stats.failures.size()
            << " failures\n";
  RecordProperty("types", static_cast<int>(stats.types));
  EXPECT_GT(stats.types, 100000u);
  std::string list;
  for (std::size_t k = 0; k < stats.failures.size() && k < 100000; ++k) list += "  " + stats.failures[k] + "\n";
  EXPECT_TRUE(stats.failures.empty()) << stats.failures.size() << " types failed (first 200):\n" << list;
}

}  // namespace
}  // namespace calyxo::syntax
