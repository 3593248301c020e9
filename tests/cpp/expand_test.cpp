#include "expand.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <filesystem>
#else
#include <sys/wait.h>
#endif

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "items.hpp"
#include "support/rust_text.hpp"

namespace {

using calyxo::expand::expand_source;
using calyxo::expand::Expansion;
using calyxo::expand::line_column;

// Diagnostics as "LINE:COL: message".
std::vector<std::string> located(std::string_view source, const Expansion& e) {
  std::vector<std::string> out;
  for (const auto& d : e.errors) {
    auto lc = line_column(source, d.offset);
    out.push_back(std::to_string(lc.line) + ":" + std::to_string(lc.column) + ": " + d.message);
  }
  return out;
}

struct Case {
  const char* name;
  std::string input;
  std::string output;  // empty: same as input
  std::vector<std::string> errors;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Expansion e = expand_source(c.input);
    ASSERT_FALSE(e.lex_error) << c.name << ": " << e.lex_error->message;
    EXPECT_EQ(e.output, c.output.empty() ? c.input : c.output) << c.name;
    EXPECT_EQ(located(c.input, e), c.errors) << c.name;
  }
}

TEST(Expand, ItemsWithoutOurMacrosAreCopiedByteForByte) {
  check({
      {"plain items, comments and layout",
       "#!/usr/bin/env rustx\n"
       "//! crate doc\n"
       "use std::{fmt,  io};   // trailing\n"
       "/* block /* nested */ */\n"
       "#[derive(Debug)]\n"
       "struct   A { a : u8 ,}\n"
       "const X: S = S { a: 1 };\n"
       "macro_rules! m { ($x:expr) => { $x + 'a' as u8 }; }\n"
       "fn f<'a>(x: &'a str) -> &'a str { r#\"raw \"str\"\"#; x }\n"
       "mod inner {\n"
       "    #[other::serde_as]\n"
       "    #[::serde_as]\n"
       "    #[serde_as = \"not a macro use\"]\n"
       "    struct B;\n"
       "}\n",
       "",
       {}},
      {"the consume derive outputs nothing, at any depth",
       "#[derive(Debug, calyxo::__private_consume_serde_as_attributes)] // kept\n"
       "struct S {\n"
       "    #[serde_as(as = \"Vec<_>\")] #[calyxo(skip_apply)]\n"
       "    a: Vec<u8>,\n"
       "}\n"
       "pub(crate) mod a { mod b {\n"
       "    #[derive(::x::y::__private_consume_serde_as_attributes)]\n"
       "    enum E { #[serde_as] V(u8), W = 1 << 2 }\n"
       "} }\n",
       "",
       {}},
  });
}

TEST(Expand, AttributeMacrosReplaceTheirItem) {
  check({
      {"expanded item printed one field per line",
       "fn before() {}\n"
       "#[skip_serializing_none] struct S { a: Option<u8>, /* c */ b: u8 }\n"
       "fn after() {}\n",
       "fn before() {}\n"
       "struct S {\n"
       "    #[serde(skip_serializing_if = \"Option::is_none\")]\n"
       "    a: Option<u8>,\n"
       "    b: u8\n"
       "}\n"
       "fn after() {}\n",
       {}},
      {"inside a module the expansion keeps the item's indentation",
       "mod m {\n"
       "    #[::calyxo::skip_serializing_none]\n"
       "    pub struct T(Option<u8>);\n"
       "}\n",
       "mod m {\n"
       "    pub struct T(#[serde(skip_serializing_if = \"Option::is_none\")] Option<u8>);\n"
       "}\n",
       {}},
      {"the first attribute macro runs first, then the next on its output",
       "#[calyxo::serde_as]\n"
       "#[skip_serializing_none]\n"
       "struct S { a: Option<u8> }\n",
       "#[derive(::calyxo::__private_consume_serde_as_attributes)]\n"
       "struct S {\n"
       "    #[serde(skip_serializing_if = \"Option::is_none\")]\n"
       "    a: Option<u8>\n"
       "}\n",
       {}},
  });
}

TEST(Expand, CompileErrorsAreReportedAtTheirSpans) {
  check({
      {"an error at the call site: the attribute's `#`",
       "fn a() {}\n"
       "  #[skip_serializing_none]\n"
       "fn f() {}\n",
       "fn a() {}\n"
       "  \n",
       {"2:3: The attribute can only be applied to struct or enum definitions."}},
      {"every field error, in order, at the field; the item is gone",
       "mod m {\n"
       "    #[calyxo::skip_serializing_none]\n"
       "    struct S {\n"
       "        #[serialize_always] a: u8,\n"
       "        b: Option<u8>,\n"
       "        /* \xc3\xa9 */ #[serialize_always]\n"
       "        c: u16,\n"
       "    }\n"
       "}\n",
       "mod m {\n"
       "    \n"
       "}\n",
       {"4:9: `serialize_always` may only be used on fields of type `Option`.",
        "6:17: `serialize_always` may only be used on fields of type `Option`."}},
  });
}

TEST(Expand, SourceThatDoesNotLexIsRefused) {
  const std::string src = "struct S {\n  a: \"open\n";
  Expansion e = expand_source(src);
  ASSERT_TRUE(e.lex_error);
  EXPECT_EQ(e.lex_error->message, "unterminated double quote string");
  EXPECT_EQ(calyxo::expand::format_diagnostic("f.rs", src, e.lex_error->message, e.lex_error->offset),
            "error: unterminated double quote string\n --> f.rs:2:6\n");
  // Offsets count from the file's start, also behind a shebang line.
  const std::string shebang = "#!/bin/x\n)";
  Expansion s = expand_source(shebang);
  ASSERT_TRUE(s.lex_error);
  EXPECT_EQ(s.lex_error->offset, 9u);
}

TEST(Expand, PrintedTokensLexBackToTheSameTokens) {
  const std::vector<std::string> sources = {
      "impl ::a::B for C where T: ?Sized + 'a, for<'b> F: Fn(&'b u8) -> ::std::X {}",
      "fn f() -> Vec<Vec<u8>> { if a >= b && c != d { x.0.1; y?.z } else { -1 } }",
      "fn g(&self, p: *const T, q: &mut [u8; 1 << 3]) { 'outer: loop { break 'outer; } m!{}; n![1] }",
      "#![inner] #[a::b(c = \"d\")] pub(in crate::x) struct r#type<T: Into<u8>>(T) where T: Copy;",
      "macro_rules! m { ($x:ident, $($y:tt)*) => { $x ..= 1. .max(2) } }",
      "const X: u8 = 1 as u8 < 2 as u8; static Y: &str = \"a\"suffix; use a::{b, c::*};",
      "enum E { A = 1 << 2, B { x: HashMap<K, V>, y: fn(u8) -> u8 }, C(u8, Box<dyn Fn() -> u8>) }",
      "let c = |x| x + 1; let d = move || { *x -= 1 }; let e = a @ 1..=2;",
  };
  for (const std::string& src : sources) {
    calyxo::tokens::TokenStream first = lex_text(src);
    std::string printed;
    calyxo::expand::print_items(first, 0, printed);
    calyxo::tokens::TokenStream second = lex_text(printed);
    EXPECT_TRUE(calyxo::tokens::tokens_equal(first, second)) << src << "\nprinted:\n" << printed;
  }
  // Generated tokens carry no layout: two slashes must not become a comment.
  calyxo::tokens::TokenStream slashes = {calyxo::tokens::make_punct('/', true), calyxo::tokens::make_punct('/'),
                                       calyxo::tokens::make_ident("x")};
  std::string printed;
  calyxo::expand::print_inline(slashes, 0, slashes.size(), printed);
  EXPECT_TRUE(calyxo::tokens::tokens_equal(slashes, lex_text(printed))) << printed;
}

// A `>` before `::` is followed by a space only where it closes the
// generics of `impl<..>` or `for<..>`, found by matching the angle brackets
// backward past nested ones and past the `>` of `->`.
TEST(Expand, SpaceAfterClosingAngleBeforePath) {
  const struct {
    const char* source;
    const char* printed;
  } cases[] = {
      {"impl<T> ::a::B for C {}", "impl<T> ::a::B for C {}"},
      {"impl<T: Fn() -> u8> ::a::B for C {}", "impl<T: Fn() -> u8> ::a::B for C {}"},
      {"impl<T: X<Y<u8>>> ::a::B for C {}", "impl<T: X<Y<u8>>> ::a::B for C {}"},
      {"where for<'a> ::a::F<'a>: G", "where for<'a> ::a::F<'a>: G"},
      {"<T as A>::B", "<T as A>::B"},
      {"HashMap<K, <T as A>::B>::new()", "HashMap<K, <T as A>::B>::new()"},
      {"impl<T> X for Y<T, <T as A>::B>::C {}", "impl<T> X for Y<T, <T as A>::B>::C {}"},
  };
  for (const auto& c : cases) {
    calyxo::tokens::TokenStream ts = lex_text(c.source);
    std::string printed;
    calyxo::expand::print_inline(ts, 0, ts.size(), printed);
    EXPECT_EQ(printed, c.printed) << c.source;
  }
}

TEST(Expand, FiftyThousandNestingLevels) {
  constexpr std::size_t kDepth = 50000;
  std::string nested = std::string(kDepth, '(') + "u8" + std::string(kDepth, ')');
  const std::string consume = "#[derive(__private_consume_serde_as_attributes)]\nstruct S { a: " + nested + " }\n";
  const std::string skip = "#[skip_serializing_none]\nstruct S { a: " + nested + " }\n";
  Expansion consumed;
  Expansion skipped;
  calyxo::expand::run_with_stack(std::size_t{1} << 30, [&] {
    consumed = expand_source(consume);
    skipped = expand_source(skip);
  });
  ASSERT_FALSE(consumed.lex_error);
  EXPECT_EQ(consumed.output, consume);
  EXPECT_TRUE(consumed.errors.empty());
  ASSERT_FALSE(skipped.lex_error);
  // Either the expansion or a clear error; never a crash.
  if (skipped.errors.empty()) {
    EXPECT_NE(skipped.output.find(nested), std::string::npos);
  }
}

TEST(Expand, LineAndColumnCountCharacters) {
  const std::string text = "ab\n\xc3\xa9\xc3\xa9x\n";
  EXPECT_EQ(line_column(text, 0).line, 1u);
  EXPECT_EQ(line_column(text, 1).column, 2u);
  auto x = line_column(text, 7);
  EXPECT_EQ(x.line, 2u);
  EXPECT_EQ(x.column, 3u);
}

// The command-line tool itself: exit status, standard output and error.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A path as one word of std::system's shell (cmd.exe on Windows).
std::string quoted(const std::string& path) {
#ifdef _WIN32
  return "\"" + path + "\"";
#else
  return "'" + path + "'";
#endif
}

ToolRun run_tool(const std::string& args, const std::string& stdin_text) {
  const std::string dir = ::testing::TempDir();
  const std::string in = dir + "calyxo_expand_in.rs";
  const std::string out = dir + "calyxo_expand_out.txt";
  const std::string err = dir + "calyxo_expand_err.txt";
  std::ofstream(in, std::ios::binary) << stdin_text;
#ifdef _WIN32
  // cmd.exe strips the outermost quotes of the whole line; the program's path
  // is made absolute with its drive letter.
  const std::string bin = std::filesystem::absolute(CALYXO_EXPAND_BIN).make_preferred().string();
  const std::string cmd =
      "\"" + quoted(bin) + " " + args + " <" + quoted(in) + " >" + quoted(out) + " 2>" + quoted(err) + "\"";
#else
  const std::string cmd =
      quoted(CALYXO_EXPAND_BIN) + " " + args + " <" + quoted(in) + " >" + quoted(out) + " 2>" + quoted(err);
#endif
  ToolRun r;
  int raw = std::system(cmd.c_str());
#ifdef _WIN32
  r.status = raw;
#else
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

TEST(ExpandTool, ExitStatusAndReports) {
  {
    ToolRun r = run_tool("-", "struct A; // as is\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "struct A; // as is\n");
    EXPECT_EQ(r.err, "");
  }
  {
    ToolRun r = run_tool("", "\n  #[skip_serializing_none] fn f() {}\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: The attribute can only be applied to struct or enum definitions.\n --> <stdin>:2:3\n");
  }
  {
    const std::string file = ::testing::TempDir() + "calyxo_expand_named.rs";
    std::ofstream(file, std::ios::binary) << "fn f() {\n  x ` y\n}\n";
    ToolRun r = run_tool(quoted(file), "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: unknown start of token: `\n --> " + file + ":2:5\n");
  }
  {
    ToolRun r = run_tool("/nonexistent/calyxo/x.rs", "");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot read `/nonexistent/calyxo/x.rs`"), std::string::npos) << r.err;
  }
}

}  // namespace
