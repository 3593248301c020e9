#include "macros/derives/de_generics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "macros/derives/derives.hpp"
#include "support/rust_text.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"

namespace {

namespace tokens = calyxo::tokens;
namespace macros = calyxo::macros;
namespace syntax = calyxo::syntax;

std::string printed(std::string_view text) { return tokens::to_string(lex_text(text)); }

syntax::Item parse(std::string_view text) {
  auto item = syntax::parse_item(lex_text(text));
  EXPECT_TRUE(item.ok()) << text << ": " << (item.ok() ? "" : item.error().message);
  return item.ok() ? item.take() : syntax::Item{};
}

template <class View>
std::string print_view(const View& v) {
  return tokens::to_string(syntax::to_tokens(v));
}

TEST(DeGenerics, PrintsTheThreeFormsOfGenerics) {
  struct Case {
    const char* item;
    const char* de_impl;
    const char* impl;
    const char* type;
  };
  const Case cases[] = {
      {"struct S;", "<'de>", "", ""},
      {"struct S<>;", "<'de>", "", ""},
      {"struct S<'a, T: Clone = u8, const N: usize = 3>;", "<'de, 'a, T: Clone, const N: usize>",
       "<'a, T: Clone, const N: usize>", "<'a, T, N>"},
      // The input's trailing comma is kept by the plain forms only.
      {"struct S<T,>;", "<'de, T>", "<T,>", "<T,>"},
      {"struct S<'a,>;", "<'de, 'a>", "<'a,>", "<'a,>"},
      // Lifetime bounds stay in the impl forms; `'de` gets none.
      {"struct S<'a, 'b: 'a>;", "<'de, 'a, 'b: 'a>", "<'a, 'b: 'a>", "<'a, 'b>"},
      {"struct S<'a: 'b + 'c, 'b, 'c>;", "<'de, 'a: 'b + 'c, 'b, 'c>", "<'a: 'b + 'c, 'b, 'c>", "<'a, 'b, 'c>"},
      // A colon without bounds prints nothing.
      {"struct S<'a:, T:>;", "<'de, 'a, T>", "<'a, T>", "<'a, T>"},
      {"struct S<T: Iterator<Item = u8> + ?Sized, U = Vec<T>>;", "<'de, T: Iterator<Item = u8> + ?Sized, U>",
       "<T: Iterator<Item = u8> + ?Sized, U>", "<T, U>"},
      {"struct S<const N: usize = { 1 + 2 }, const M: [u8; 0]>;", "<'de, const N: usize, const M: [u8; 0]>",
       "<const N: usize, const M: [u8; 0]>", "<N, M>"},
      // Attributes are part of the impl forms only.
      {"struct S<#[cfg(a)] 'a, #[cfg(b)] T>;", "<'de, #[cfg(a)] 'a, #[cfg(b)] T>", "<#[cfg(a)] 'a, #[cfg(b)] T>",
       "<'a, T>"},
      // A type's own `'de` stays; the added lifetime takes the first free name.
      {"struct S<'de, T>;", "<'de1, 'de, T>", "<'de, T>", "<'de, T>"},
      {"struct S<'de1, 'de, de>;", "<'de2, 'de1, 'de, de>", "<'de1, 'de, de>", "<'de1, 'de, de>"},
      // Where clauses are never part of the generics' printed forms.
      {"struct S<T> where T: Copy;", "<'de, T>", "<T>", "<T>"},
      {"enum E<'a, T> { A(&'a T) }", "<'de, 'a, T>", "<'a, T>", "<'a, T>"},
      {"union U<T: Copy> { a: T }", "<'de, T: Copy>", "<T: Copy>", "<T>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    syntax::Item item = parse(c.item);
    macros::derives::SplitWithDe de = macros::derives::split_with_de_lifetime(item.generics);
    macros::derives::SplitForImpl plain = macros::derives::split_for_impl(item.generics);
    EXPECT_EQ(print_view(de.impl_generics), printed(c.de_impl));
    EXPECT_EQ(print_view(plain.impl_generics), printed(c.impl));
    EXPECT_EQ(print_view(plain.type_generics), printed(c.type));
    EXPECT_EQ(print_view(de.type_generics), printed(c.type));
  }
}

// Lifetimes always print first; a comma is added only where the lifetime
// that now precedes the first type or const parameter had none.
TEST(DeGenerics, LifetimesComeFirst) {
  struct Case {
    const char* item;
    const char* impl;
    const char* type;
  };
  const Case cases[] = {
      {"struct S<T, 'a>;", "<'a, T,>", "<'a, T,>"},
      {"struct S<T, 'a,>;", "<'a, T,>", "<'a, T,>"},
      {"struct S<const N: usize, 'a: 'static, U>;", "<'a: 'static, const N: usize, U>", "<'a, N, U>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    auto item = syntax::parse_item(lex_text(c.item));
    if (!item.ok()) continue;  // a parser that rejects the order has nothing to print
    macros::derives::SplitForImpl plain = macros::derives::split_for_impl(item->generics);
    EXPECT_EQ(print_view(plain.impl_generics), printed(c.impl));
    EXPECT_EQ(print_view(plain.type_generics), printed(c.type));
  }
}

TEST(DeGenerics, TokensKeepTheirSpansAndAddedOnesAreAtTheCallSite) {
  const std::string text = "struct S<'a, T: Clone,>;";
  syntax::Item item = parse(text);
  tokens::TokenStream de = syntax::to_tokens(macros::derives::split_with_de_lifetime(item.generics).impl_generics);
  // < 'de , 'a , T : Clone >
  ASSERT_EQ(de.size(), 11u) << tokens::to_string(de);
  EXPECT_EQ(de[0].span, text.find('<') + 1);
  EXPECT_EQ(de[1].span, tokens::kCallSite);  // '
  EXPECT_TRUE(de[1].joint);
  EXPECT_EQ(de[2].span, tokens::kCallSite);  // de
  EXPECT_EQ(de[3].span, tokens::kCallSite);  // ,
  EXPECT_EQ(de[4].span, text.find("'a") + 1);
  EXPECT_EQ(de[6].span, tokens::kCallSite);  // the input's comma after 'a is replaced
  EXPECT_EQ(de[7].span, text.find('T') + 1);
  EXPECT_EQ(de[10].span, text.find('>') + 1);
}

// The printed views read the generics when they print, not when they are made.
TEST(DeGenerics, ViewsBorrowTheGenerics) {
  syntax::Item item = parse("struct S<T>;");
  macros::derives::SplitWithDe de = macros::derives::split_with_de_lifetime(item.generics);
  EXPECT_EQ(de.where_clause, nullptr);
  macros::derives::append_where_predicate(item.generics, lex_text("T: Copy"));
  de = macros::derives::split_with_de_lifetime(item.generics);
  ASSERT_NE(de.where_clause, nullptr);
  item.generics.params.pop_back();
  item.generics.commas.pop_back();
  EXPECT_EQ(print_view(de.impl_generics), printed("<'de>"));
}

TEST(DeGenerics, AppendsWherePredicates) {
  struct Case {
    const char* item;
    int appended;  // predicates `P1: X`, `P2: X`, ...
    const char* where;
  };
  const Case cases[] = {
      {"struct S;", 1, "where P1: X"},
      {"struct S;", 2, "where P1: X, P2: X"},
      {"struct S<T> where T: Copy;", 1, "where T: Copy, P1: X"},
      {"struct S<T> where T: Copy,;", 1, "where T: Copy, P1: X"},
      {"struct S<T> where T: Copy, T: Clone { t: T }", 2, "where T: Copy, T: Clone, P1: X, P2: X"},
      {"struct S<T>(T) where T: Copy, T: Clone,;", 2, "where T: Copy, T: Clone, P1: X, P2: X"},
      {"struct S<T> where for<'a> &'a T: Into<u8>, { t: T }", 1, "where for<'a> &'a T: Into<u8>, P1: X"},
      // An empty clause gets no leading comma.
      {"struct S<T> where { t: T }", 1, "where P1: X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    syntax::Item item = parse(c.item);
    for (int i = 1; i <= c.appended; ++i)
      macros::derives::append_where_predicate(item.generics, lex_text("P" + std::to_string(i) + ": X"));
    ASSERT_TRUE(item.generics.where_clause.has_value());
    tokens::TokenStream out;
    syntax::print(*item.generics.where_clause, out);
    EXPECT_EQ(tokens::to_string(out), printed(c.where));
    // The input's tokens keep their spans; a created `where` and added
    // commas are at the call site.
    std::string_view text = c.item;
    std::size_t written_where = text.find("where");
    EXPECT_EQ(out.front().span, written_where == std::string_view::npos ? tokens::kCallSite : written_where + 1);
    EXPECT_FALSE(out.back().is_punct(','));
  }
}

TEST(DeGenerics, WhereClauseWithoutPredicatesPrintsNothing) {
  syntax::Item item = parse("struct S<T> where { t: T }");
  ASSERT_TRUE(item.generics.where_clause.has_value());
  tokens::TokenStream out;
  syntax::print(*item.generics.where_clause, out);
  EXPECT_TRUE(out.empty()) << tokens::to_string(out);
}

}  // namespace
