#include "expand.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <filesystem>
#else
#include <sys/wait.h>
#endif

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "items.hpp"
#include "support/rust_text.hpp"
#include "syntax/parse.hpp"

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
       "    #[serde_as::other]\n"
       "    #[serde_as_x]\n"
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
       "#[skip_serializing_none] #[derive(Serialize)] struct S { a: Option<u8>, /* c */ b: u8 }\n"
       "fn after() {}\n",
       "fn before() {}\n"
       "#[derive(Serialize)]\n"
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
       "    #[derive(Serialize)]\n"
       "    pub struct T(Option<u8>);\n"
       "}\n",
       "mod m {\n"
       "    #[derive(Serialize)]\n"
       "    pub struct T(#[serde(skip_serializing_if = \"Option::is_none\")] Option<u8>);\n"
       "}\n",
       {}},
      {"the first attribute macro runs first, then the next on its output",
       "#[calyxo::serde_as]\n"
       "#[skip_serializing_none]\n"
       "#[derive(Serialize)]\n"
       "struct S { a: Option<u8> }\n",
       "#[derive(Serialize)]\n"
       "#[derive(::calyxo::__private_consume_serde_as_attributes)]\n"
       "struct S {\n"
       "    #[serde(skip_serializing_if = \"Option::is_none\")]\n"
       "    a: Option<u8>\n"
       "}\n",
       {}},
  });
}

// A macro is known by the last segment of its path: a re-export or a
// renamed crate is written that way.
TEST(Expand, MacrosAreKnownByTheLastSegmentOfTheirPath) {
  const std::string expanded =
      "struct S {\n"
      "    #[serde(skip_serializing_if = \"Option::is_none\")]\n"
      "    a: Option<u8>\n"
      "}\n";
  for (const char* path : {"skip_serializing_none", "calyxo::skip_serializing_none", "::calyxo::skip_serializing_none",
                           "some_crate::skip_serializing_none", "a::b::c::skip_serializing_none"}) {
    check({{path, std::string("#[") + path + "]\nstruct S { a: Option<u8> }\n", expanded, {}}});
  }
  check({
      {"derives by any path; `derive` itself and non-paths are not ours",
       "#[derive(x::y::SerializeDisplay)] struct A;\n"
       "#[skip_serializing_none::x] #[skip_serializing_none = 1] #[skip_serializing_none::] struct B;\n",
       "struct A;\n\n"
       "#[automatically_derived]\n"
       "impl ::calyxo::serde::Serialize for A where Self: ::calyxo::__private__::Display {\n"
       "    fn serialize<__S>(&self, serializer: __S) -> ::calyxo::__private__::Result<__S::Ok, __S::Error> "
       "where __S: ::calyxo::serde::Serializer, {\n"
       "        serializer.collect_str(&self)\n"
       "    }\n"
       "}\n"
       "#[skip_serializing_none::x] #[skip_serializing_none = 1] #[skip_serializing_none::] struct B;\n",
       {}},
  });
}

// The compiler expands items in every block and body, not inside macro
// inputs, and never treats fields as items.
TEST(Expand, ItemsAreExpandedWhereverTheCompilerExpandsThem) {
  check({
      {"function body, nested block, closure, impl and trait bodies, nested modules",
       "fn f() {\n"
       "    let x = 1;\n"
       "    #[skip_serializing_none] struct A(Option<u8>);\n"
       "    if x > 0 { let g = || { #[skip_serializing_none] struct B(Option<u8>); }; }\n"
       "}\n"
       "impl T { fn m(&self) { #[skip_serializing_none] struct C(Option<u8>); } }\n"
       "trait U { fn d() { #![allow(x)] #[skip_serializing_none] struct D(Option<u8>); } }\n"
       "mod a { mod b { const _: () = { #[skip_serializing_none] struct E(Option<u8>); }; } }\n",
       "fn f() {\n"
       "    let x = 1;\n"
       "    struct A(#[serde(skip_serializing_if = \"Option::is_none\")] Option<u8>);\n"
       "    if x > 0 { let g = || { struct B(#[serde(skip_serializing_if = \"Option::is_none\")] Option<u8>); }; }\n"
       "}\n"
       "impl T { fn m(&self) { struct C(#[serde(skip_serializing_if = \"Option::is_none\")] Option<u8>); } }\n"
       "trait U { fn d() { #![allow(x)] struct D(#[serde(skip_serializing_if = \"Option::is_none\")] Option<u8>); } }\n"
       "mod a { mod b { const _: () = { struct E(#[serde(skip_serializing_if = \"Option::is_none\")] Option<u8>); }; "
       "} }\n",
       {}},
      {"macro inputs, fields and the helper attribute after the helper derive stay",
       "macro_rules! m { () => { #[skip_serializing_none] struct A(Option<u8>); } }\n"
       "fn f() { quote! { #[serde_as] struct B; }; a::b![#[serde_as] struct C;]; }\n"
       "struct D { #[serde_as(as = \"X\")] a: u8, b: [u8; { #[skip_serializing_none] struct E; 1 }] }\n"
       "#[derive(calyxo::__private_consume_serde_as_attributes)] #[serde_as(x)] struct F;\n",
       "",
       {}},
      {"an attribute macro on an impl's function errs as in the compiler",
       "impl T {\n    #[calyxo::serde_as]\n    fn f() {}\n}\n",
       "impl T {\n    \n}\n",
       {"2:5: The attribute can only be applied to struct or enum definitions."}},
  });
}

// The derives that were expanded leave the derive list (the generated
// impls would clash with a second expansion); the helper derive stays, and
// `#[calyxo(..)]` goes with the last derive that declared it.
TEST(Expand, ExpandedDerivesLeaveTheDeriveList) {
  const std::string impl =
      "\n\n#[automatically_derived]\n"
      "impl ::calyxo::serde::Serialize for A where Self: ::calyxo::__private__::Display {\n"
      "    fn serialize<__S>(&self, serializer: __S) -> ::calyxo::__private__::Result<__S::Ok, __S::Error> "
      "where __S: ::calyxo::serde::Serializer, {\n"
      "        serializer.collect_str(&self)\n"
      "    }\n"
      "}";
  check({
      {"others stay in place and layout",
       "#[derive(Debug,  SerializeDisplay, Clone)] // c\nstruct A;\n",
       "#[derive(Debug, Clone)] // c\nstruct A;" + impl + "\n",
       {}},
      {"an emptied list goes, and the helper attributes with it",
       "#[derive(SerializeDisplay)]\n#[calyxo(crate = \"::calyxo\")]\nstruct A { #[calyxo(x)] a: u8 }\n",
       "struct A { a: u8 }" + impl + "\n",
       {}},
      {"beside the helper derive the helper attributes stay",
       "#[derive(SerializeDisplay, calyxo::__private_consume_serde_as_attributes)]\n"
       "#[calyxo(crate = \"::calyxo\")]\nstruct A;\n",
       "#[derive(calyxo::__private_consume_serde_as_attributes)]\n#[calyxo(crate = \"::calyxo\")]\nstruct A;" + impl +
           "\n",
       {}},
      {"in an attribute macro's output",
       "#[skip_serializing_none]\n#[derive(SerializeDisplay, Debug)]\nstruct A;\n",
       "#[derive(Debug)]\nstruct A;\n" + impl.substr(2) + "\n",
       {}},
  });
}

// Below a serde derive, `serde_as` and `skip_serializing_none` reach an item
// that serde has already read: the item stays as written, with the warning
// the compiler gives.
TEST(Expand, MacroBelowTheSerdeDeriveIsLeftWithAWarning) {
  const char* below =
      "mod m {\n"
      "    #[derive(Debug, serde::Serialize)]\n"
      "    #[calyxo::serde_as]\n"
      "    struct A { #[serde_as(as = \"X\")] a: u8 }\n"
      "    #[derive(Deserialize)] #[skip_serializing_none] struct B(Option<u8>);\n"
      "}\n";
  Expansion e = expand_source(below);
  EXPECT_EQ(e.output, below);
  EXPECT_TRUE(e.errors.empty());
  ASSERT_EQ(e.warnings.size(), 2u);
  EXPECT_EQ(calyxo::expand::format_diagnostic("f.rs", below, e.warnings[0].message, e.warnings[0].offset, "warning"),
            "warning: `serde_as` has no effect here: it must come before `#[derive(Serialize, Deserialize)]`\n"
            " --> f.rs:3:5\n");
  EXPECT_EQ(line_column(below, e.warnings[1].offset).column, 28u);
  EXPECT_EQ(e.warnings[1].message,
            "`skip_serializing_none` has no effect here: it must come before `#[derive(Serialize, Deserialize)]`");
  // Above the derive, or below a derive that is not serde's, it works.
  Expansion above =
      expand_source("#[derive(Debug)]\n#[skip_serializing_none]\n#[derive(Serialize)]\nstruct B(Option<u8>);\n");
  EXPECT_TRUE(above.warnings.empty());
  EXPECT_EQ(above.output,
            "#[derive(Debug)]\n#[derive(Serialize)]\nstruct B(#[serde(skip_serializing_if = \"Option::is_none\")] "
            "Option<u8>);\n");
}

// A macro makes the compiler warn through a deprecated function it calls;
// the tool reports the note as a warning and prints nothing for the item.
TEST(Expand, TheMacrosWarningItemIsRecognised) {
  const struct {
    const char* text;
    const char* message;  // null: not the warning item
  } cases[] = {
      {"const _: () = { #[deprecated(note = \"`serde_as` has no effect here\")] const fn serde_as() {} serde_as() };",
       "`serde_as` has no effect here"},
      {"const _: () = { #[deprecated(note = \"a \\\"b\\\"\")] const fn f() {} f() }", "a \"b\""},
      {"const _: () = { #[deprecated] const fn f() {} f() };", nullptr},
      {"const _: () = { fn __calyxo_check() {} };", nullptr},
      {"const X: () = { #[deprecated(note = \"m\")] const fn f() {} f() };", nullptr},
      {"const _: u8 = { #[deprecated(note = \"m\")] const fn f() {} f() };", nullptr},
  };
  for (const auto& c : cases) {
    calyxo::tokens::TokenStream ts = lex_text(c.text);
    std::string message;
    EXPECT_EQ(calyxo::expand::is_warning_item(ts, 0, ts.size(), message), c.message != nullptr) << c.text;
    if (c.message) {
      EXPECT_EQ(message, c.message) << c.text;
    }
  }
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

// The tool lays out whole items with the spacing of source code; the core's
// readable text (tokens::to_string, what generated attribute strings hold)
// is compact. Both print types, the tool in fields and the macros in
// strings: there they agree, except in the few forms listed second, where
// each keeps its style. A change to either rule set shows here.
TEST(Expand, TypesSpaceAsTheCoreWritesThem) {
  const char* same[] = {
      "u8",
      "_",
      "!",
      "()",
      "(u8,)",
      "((u8,),)",
      "Vec<Option<Vec<_>>>",
      "BTreeMap<String, Vec<u32>>",
      "::std::collections::BTreeSet<(i64, bool)>",
      "::calyxo::As::<Vec<::calyxo::Same>>",
      "(_, (_, _), [_; 2])",
      "[u16; 2]",
      "[u8; N + 1]",
      "[u8; { N }]",
      "[u8; -1]",
      "&'a mut [u8]",
      "&&str",
      "&'a str",
      "*const T",
      "<T as Trait>::Assoc",
      "<Vec<T>>::Item",
      "Iterator<Item = Vec<u8>>",
      "A<-1, 'a, {N}, true>",
      "unsafe extern \"C\" fn(*const u8, ...)",
      "impl Iterator<Item = u8> + Send + 'static",
      "dyn for<'a> Tr<'a>",
      "Box<dyn Error + Send + Sync>",
      "mac!(a => b, c::d)",
      "mac![x; 2]",
      "mac! { x }",
      "r#type::r#struct<r#as>",
      "Self",
      "crate::S<T>",
      "X<<T as Tr>::A>",
      "X<&'static str>",
      "A<B<C<D<E>>>>",
      "[(); 0]",
      "(dyn A)",
      "Cow<'a, str>",
      "Option<DisplayFromStr>",
      "TimestampSeconds<i64, Flexible>",
  };
  for (const char* text : same) {
    calyxo::tokens::TokenStream ts = lex_text(text);
    std::string printed;
    calyxo::expand::print_inline(ts, 0, ts.size(), printed);
    EXPECT_EQ(printed, calyxo::tokens::to_string(ts)) << text;
  }
  const struct {
    const char* source;
    const char* tool;
    const char* core;
  } differ[] = {
      {"Fn(u8) -> u8", "Fn(u8) -> u8", "Fn(u8)-> u8"},
      {"fn() -> !", "fn() -> !", "fn()->!"},
      {"X<Item: Clone>", "X<Item: Clone>", "X<Item:Clone>"},
      {"<T as ::a::B>::C", "<T as ::a::B>::C", "<T as::a::B>::C"},
      {"[u8; 1 << 3]", "[u8; 1 << 3]", "[u8; 1<<3]"},
      {"*mut *const T", "*mut *const T", "*mut*const T"},
      {"&mut &mut u8", "&mut &mut u8", "&mut&mut u8"},
  };
  for (const auto& d : differ) {
    calyxo::tokens::TokenStream ts = lex_text(d.source);
    std::string printed;
    calyxo::expand::print_inline(ts, 0, ts.size(), printed);
    EXPECT_EQ(printed, d.tool) << d.source;
    EXPECT_EQ(calyxo::tokens::to_string(ts), d.core) << d.source;
  }
}

// The tool finds where an item ends and where its fields part by counting
// angle brackets; the core's item parser reads the same items by the
// grammar. On every shape below both must agree: the range the tool takes
// parses as one item, and the tool prints one line per field or variant.
TEST(Expand, ItemShapesAgreeWithTheCoreParser) {
  const char* items[] = {
      "struct A;",
      "pub(crate) struct A(u8, Vec<u8>);",
      "struct A<T>(T) where T: Fn(u8) -> Vec<u8>;",
      "struct A<T: Fn() -> u8, const N: usize = { 3 }> { a: [T; N], b: Option<Vec<Vec<u8>>> }",
      "struct A<'a, T: ?Sized + 'a> where T: Into<Vec<u8>>, { a: &'a T, b: fn(u8, u16) -> (u8, u16), }",
      "#[derive(Debug)] #[serde(x = \"y\")] pub struct A { #[serde(with = \"a::<b>\")] pub a: HashMap<K, V>, b: u8 }",
      "enum E { A = 1 << 2, B(u8, Vec<(u8, u16)>), C { x: BTreeMap<u8, u8>, y: fn() -> u8 }, D = (1 < 2) as isize }",
      "enum E<T> where T: Clone { #[a] A(T), B { t: T } }",
      "union U { a: u32, b: [u8; 4] }",
      "pub(in crate::m) struct A { a: <T as Tr<u8>>::Out, b: dyn Fn(&u8) -> bool + Send }",
  };
  for (const char* text : items) {
    const std::string source = std::string(text) + " fn after() {}";
    calyxo::tokens::TokenStream ts = lex_text(source);
    const calyxo::expand::ItemRange r = calyxo::expand::next_item(ts, 0);
    ASSERT_LT(r.end, ts.size()) << text;
    EXPECT_TRUE(ts[r.end].is_ident("fn")) << text;
    const calyxo::tokens::TokenStream item(ts.begin(), ts.begin() + static_cast<std::ptrdiff_t>(r.end));
    auto parsed = calyxo::syntax::parse_item(item);
    ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error().message;
    const calyxo::syntax::Item& it = parsed.value();
    if (!item.back().is_group(calyxo::tokens::Delimiter::Brace)) continue;  // tuple and unit structs print inline
    const std::size_t parts = it.kind == calyxo::syntax::ItemKind::Enum ? it.variants.size() : it.fields.fields.size();
    std::string printed;
    calyxo::expand::print_items(item, 0, printed);
    std::size_t lines = 0;  // lines of fields and variants: one level in, not attributes or a closing brace
    for (std::size_t at = 0; (at = printed.find("\n    ", at)) != std::string::npos; ++at) {
      const char next = printed[at + 5];
      lines += next != ' ' && next != '}' && printed.compare(at + 5, 2, "#[") != 0 ? 1 : 0;
    }
    EXPECT_EQ(lines, parts) << text << "\nprinted:\n" << printed;
  }
}

// "" when `a` and `b` are the same tokens (and, with `spacing`, the same
// joint flags); else the first difference.
std::string token_shape_difference(const calyxo::tokens::TokenStream& a, const calyxo::tokens::TokenStream& b,
                                   bool spacing) {
  if (a.size() != b.size()) return std::to_string(a.size()) + " vs " + std::to_string(b.size()) + " trees";
  for (std::size_t i = 0; i < a.size(); ++i) {
    const calyxo::tokens::TokenTree& x = a[i];
    const calyxo::tokens::TokenTree& y = b[i];
    if (x.kind != y.kind || x.delim != y.delim || x.text != y.text || x.raw != y.raw)
      return "tree " + std::to_string(i) + ": `" + calyxo::tokens::to_string(x) + "` vs `" +
             calyxo::tokens::to_string(y) + "`";
    if (spacing && x.is_punct() && x.joint != y.joint)
      return "spacing of tree " + std::to_string(i) + " `" + x.text + "`";
    if (x.is_group()) {
      std::string d = token_shape_difference(x.contents(), y.contents(), spacing);
      if (!d.empty()) return "in tree " + std::to_string(i) + ": " + d;
    }
  }
  return "";
}

// Three printers space tokens by rules of their own: the tool lays out
// source for people, the core's readable text is the host's to_string (what
// generated attribute strings hold) and its exact text is what a Text record
// hands the host to lex. Their styles differ by design; what they share is
// that none may join two tokens into something else. One table of such
// neighbours, run through all three: every text lexes back to the same
// tokens, the exact one also to the same spacing.
TEST(Expand, EveryPrinterKeepsApartWhatWouldFuse) {
  namespace tk = calyxo::tokens;
  std::vector<tk::TokenStream> streams;
  // Each text strings together neighbours of one kind.
  const char* sources[] = {
      // words: identifiers, raw identifiers, literals and their prefixes
      "a b r#c d r#e 1 u8 1 .x 1. .y 1.0 .z x.0 .1",
      "\"a\" b c 'd' e \"f\" c \"g\" r \"h\" br \"i\" x #y r #z",
      "'a 'b 'c d &'e T",
      // punctuation that glues when written together, and that does
      "a - > b = > c = = d ! = e < = f > = g + = h - = i * = j / = k % = l ^ = m & = n | = o",
      "a & & b | | c < < d > > e : : f . . g . . . h . . = i < - j / / k / * l * / m",
      "a -> b => c == d != e <= f >= g += h && i || j << k >> l <<= m >>= n :: o .. p ..= q ... r <- s",
      // prefix operators and what follows them
      "& & a - - b ! ! c * * d - 1 & mut e * const f g - -1 # ! [x] $ y $z",
      // groups next to everything
      "a (b) [c] {d} e f! (x) g! [y] h! {z} () () [] [] {} {} x = {y} 'a {} 1 {2}",
  };
  for (const char* source : sources) streams.push_back(lex_text(source));
  // Tokens a macro built, with spacing no source gives them. (A joint `/`
  // before `/` or `*` the core writes together, as the compiler's to_string
  // does; no Text record holds one: bridge/buffer.cpp ends its runs there.)
  streams.push_back({tk::make_ident("a"), tk::make_punct('-', true), tk::make_punct('>'), tk::make_punct('>')});
  streams.push_back({tk::make_ident("a"), tk::make_group(tk::Delimiter::None, lex_text("b c")), tk::make_ident("d")});
  streams.push_back({tk::make_literal("1"), tk::make_punct('.'), tk::make_ident("x")});

  for (const tk::TokenStream& ts : streams) {
    const std::string source = tk::to_string(ts);
    std::string tool;
    calyxo::expand::print_inline(ts, 0, ts.size(), tool);
    std::string exact;
    tk::TextWriter w(exact, tk::TextWriter::Spacing::Exact);
    for (const tk::TokenTree& t : ts) w.token(t);
    // Invisible groups have no text of their own: compare their contents.
    tk::TokenStream flat;
    for (const tk::TokenTree& t : ts) {
      if (t.is_group(tk::Delimiter::None))
        flat.insert(flat.end(), t.contents().begin(), t.contents().end());
      else
        flat.push_back(t);
    }
    EXPECT_EQ(token_shape_difference(flat, lex_text(tool), false), "") << "tool: " << source << " as " << tool;
    EXPECT_EQ(token_shape_difference(flat, lex_text(source), false), "") << "readable: " << source;
    EXPECT_EQ(token_shape_difference(flat, lex_text(exact), true), "") << "exact: " << source << " as " << exact;
  }
}

// The tree holding an item's fields or variants, as three implementations
// find it: the core's item parser (the truth), the tool's item splitter
// (whose item ends with it when it is a brace group) and the macro
// adapter's body_index, which runs the same table in its unit tests.
TEST(Expand, ItemBodiesOfTheSharedShapeTable) {
  std::ifstream file(std::string(CALYXO_SOURCE_DIR) + "/tests/item_shapes.txt");
  ASSERT_TRUE(file) << "tests/item_shapes.txt";
  std::size_t rows = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    const std::size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << line;
    const std::string index = line.substr(0, space);
    const std::string text = line.substr(space + 1);
    const std::optional<std::size_t> expected =
        index == "-" ? std::nullopt : std::optional<std::size_t>(std::stoul(index));
    ++rows;

    const calyxo::tokens::TokenStream ts = lex_text(text);
    auto parsed = calyxo::syntax::parse_item(ts);
    ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error().message;
    const calyxo::syntax::Item& it = parsed.value();
    const std::optional<calyxo::tokens::TokenTree>& body =
        it.kind == calyxo::syntax::ItemKind::Enum ? it.brace : it.fields.group;
    std::optional<std::size_t> core;
    for (std::size_t i = 0; body && i < ts.size(); ++i)
      if (ts[i].is_group() && ts[i].span == body->span) core = i;
    EXPECT_EQ(core, expected) << "core parser: " << text;

    const calyxo::expand::ItemRange r = calyxo::expand::next_item(ts, 0);
    EXPECT_EQ(r.end, ts.size()) << "tool: " << text;
    const bool brace_body = expected && ts[*expected].is_group(calyxo::tokens::Delimiter::Brace);
    EXPECT_EQ(r.has_body, brace_body) << "tool: " << text;
    if (brace_body) {
      EXPECT_EQ(r.end - 1, *expected) << "tool: " << text;
    }
  }
  EXPECT_GT(rows, 0u);
}

TEST(Expand, FiftyThousandNestingLevels) {
  constexpr std::size_t kDepth = 50000;
  std::string nested = std::string(kDepth, '(') + "u8" + std::string(kDepth, ')');
  const std::string consume = "#[derive(__private_consume_serde_as_attributes)]\nstruct S { a: " + nested + " }\n";
  const std::string skip = "#[skip_serializing_none]\nstruct S { a: " + nested + " }\n";
  // An item at the bottom of as many nested blocks.
  const std::string blocks = "fn f() " + std::string(kDepth, '{') + " #[skip_serializing_none] struct B(Option<u8>); " +
                             std::string(kDepth, '}') + "\n";
  Expansion consumed;
  Expansion skipped;
  Expansion in_blocks;
  calyxo::expand::run_with_stack(std::size_t{1} << 30, [&] {
    consumed = expand_source(consume);
    skipped = expand_source(skip);
    in_blocks = expand_source(blocks);
  });
  ASSERT_FALSE(in_blocks.lex_error);
  EXPECT_TRUE(in_blocks.errors.empty());
  EXPECT_NE(in_blocks.output.find("{ struct B(#[serde(skip_serializing_if = \"Option::is_none\")] Option<u8>); }"),
            std::string::npos);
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
    // The edition decides how `#a#b` lexes; warnings do not fail the run.
    const std::string quoted = "fn f() { quote! { #a#b } }\n#[derive(Serialize)] #[serde_as] struct S;\n";
    ToolRun r2018 = run_tool("--edition 2018 -", quoted);
    EXPECT_EQ(r2018.status, 0);
    EXPECT_EQ(r2018.out, quoted);
    EXPECT_EQ(r2018.err,
              "warning: `serde_as` has no effect here: it must come before `#[derive(Serialize, Deserialize)]`\n"
              " --> <stdin>:2:22\n");
    ToolRun r2021 = run_tool("--edition=2021", quoted);
    EXPECT_EQ(r2021.status, 2);
    EXPECT_EQ(r2021.err, "error: prefix `a` is unknown\n --> <stdin>:1:20\n");
    EXPECT_EQ(run_tool("", quoted).status, 2);  // 2021 by default
    ToolRun bad = run_tool("--edition 2019", "");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "error: unknown edition `2019` (expected 2015, 2018, 2021 or 2024)\n");
    EXPECT_EQ(run_tool("--edition", "").status, 2);
    EXPECT_EQ(run_tool("a.rs b.rs", "").status, 2);
  }
  {
    ToolRun r = run_tool("/nonexistent/calyxo/x.rs", "");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot read `/nonexistent/calyxo/x.rs`"), std::string::npos) << r.err;
  }
}

}  // namespace
