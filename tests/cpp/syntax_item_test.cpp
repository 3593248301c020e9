// Items: struct, enum and union forms, fields, variants, visibilities,
// attributes, generics and where clauses; printing back and syntax errors.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "support/deep_nesting.hpp"
#include "support/rust_text.hpp"
#include "support/token_identity.hpp"
#include "syntax/ast.hpp"
#include "syntax/cursor.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "tokens/token.hpp"

namespace calyxo::syntax {
namespace {

using tokens::Delimiter;

// The host's printing of `text`, to compare printed nodes with.
std::string norm(std::string_view text) { return print_tokens(lex_text(text)); }
using test::token_difference;
using test::with_origins;

// Reports a parse failure without stopping the caller and then returns an empty `Item`, because
// the fatal gtest macros cannot be used in a function that returns a value. Tests therefore assert
// sizes before they index. The lexed stream dies on return, so the item has to own whatever tokens
// it keeps.
Item parse_ok(std::string_view text) {
  TokenStream s = lex_text(text);
  PResult<Item> r = parse_item(s);
  if (!r) {
    ADD_FAILURE() << text << ": " << r.error().message << " at " << line_col(text, r.error().span);
    return Item{};
  }
  return r.take();
}

// The rows favour punctuation that is easy to lose when printing: trailing commas, the empty `<>`,
// a `where` with no predicates, and a `where` list that ends in a comma before `;`. Whatever the
// item tree fails to store would show up as a difference, so a new piece of syntax deserves a row
// here.
const std::string_view kRoundTrip[] = {
    "struct S;",
    "struct S<T>(T) where T: X;",
    "struct S<T> where T: X { a: T }",
    "struct S<T> where T: X;",
    "struct S { }",
    "struct S();",
    "pub struct S(pub (u8, u16), pub(self) u8, pub(super) u8,);",
    "/// Docs.\n#[derive(Debug)]\npub(crate) struct S<'a, T: ?Sized + 'a = u8, const N: usize = 3> {\n"
    "    #[serde(rename = \"x\")] pub a: &'a T,\n    pub(in crate::m) b: [u8; N],\n}",
    "struct S<#[cfg(x)] 'a: 'b + 'c, #[a] T, #[b] const N: bool = true,> { r#type: u8, _x: () }",
    "struct S<T = Vec<u8>, const M: i32 = -1, const K: usize = { 1 + 2 }, const J: usize = N>(T);",
    "struct S<T> where for<'a> &'a T: Into<u8>, T: 'static, 'a: 'b + 'c, <T as X>::Y: Z, ;",
    "struct S<F> where F: Fn(u8) -> Result<(), E> + Send { f: F }",
    "struct S<> where;",
    "union U { a: u8, b: core::mem::ManuallyDrop<String> }",
    "pub union U<T: Copy> where T: Clone { a: T }",
    "enum E {}",
    "enum E<T> where T: Fn(u8) -> u8 { A = 1, B(u8, #[x] T), C { x: u8 }, }",
    "enum E { #[default] A = 1 + 2, B = { 3 }, C = -1, D = X::Y as isize }",
};

// Items print back to the very same tokens, spans and origins included;
// unchanged groups are handed back as they were.
TEST(SyntaxItem, RoundTrip) {
  for (std::string_view text : kRoundTrip) {
    TokenStream s = with_origins(lex_text(text));
    PResult<Item> r = parse_item(s);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error().message << " at " << line_col(text, r.error().span);
    // An empty string stands for no difference. Comparing the string and not a bool puts the
    // returned text into the failure output.
    EXPECT_EQ(token_difference(to_tokens(*r), s), "") << text;
  }
}

// The kind of the fields follows the delimiter: none gives `Unit`, parentheses give `Unnamed` and
// braces give `Named`. The closing `;` is stored for the first two and absent after braces.
TEST(SyntaxItem, StructForms) {
  Item unit = parse_ok("struct S;");
  EXPECT_EQ(unit.kind, ItemKind::Struct);
  EXPECT_EQ(unit.fields.kind, FieldsKind::Unit);
  EXPECT_TRUE(unit.semi.has_value());
  EXPECT_EQ(unit.ident.text, "S");

  Item tuple = parse_ok("struct S<T>(pub T, u8) where T: X;");
  EXPECT_EQ(tuple.fields.kind, FieldsKind::Unnamed);
  ASSERT_EQ(tuple.fields.fields.size(), 2u);
  EXPECT_FALSE(tuple.fields.fields[0].ident.has_value());
  EXPECT_EQ(print_tokens(tuple.fields.fields[0].vis.tokens), norm("pub"));
  // A field without `pub` still has a `vis` value; it is marked as inherited instead of being
  // missing.
  EXPECT_TRUE(tuple.fields.fields[1].vis.is_inherited());
  ASSERT_TRUE(tuple.generics.where_clause.has_value());
  ASSERT_EQ(tuple.generics.where_clause->predicates.size(), 1u);
  // Predicates are kept as plain token runs without their separating commas, so `T: X` is compared
  // by its printed text.
  EXPECT_EQ(print_tokens(tuple.generics.where_clause->predicates[0]), norm("T: X"));
  EXPECT_TRUE(tuple.semi.has_value());

  Item named = parse_ok("struct S<T> where T: X, { a: T, b: u8 }");
  EXPECT_EQ(named.fields.kind, FieldsKind::Named);
  ASSERT_EQ(named.fields.fields.size(), 2u);
  EXPECT_EQ(named.fields.fields[1].ident->text, "b");
  // `commas` runs parallel to `predicates`: entry 0 is the comma after `T: X`, present here
  // because the clause ends with one before the brace.
  EXPECT_TRUE(named.generics.where_clause->commas[0].has_value());
  EXPECT_FALSE(named.semi.has_value());

  Item empty = parse_ok("struct S { }");
  // Braces with nothing in them still count as `Named`, which keeps `struct S { }` apart from the
  // unit form `struct S;` when it is printed.
  EXPECT_EQ(empty.fields.kind, FieldsKind::Named);
  EXPECT_TRUE(empty.fields.fields.empty());

  Item u = parse_ok("union U { a: u8 }");
  EXPECT_EQ(u.kind, ItemKind::Union);
  EXPECT_EQ(u.fields.fields.size(), 1u);
}

// A discriminant is independent of the shape of the variant: `A = 1` has `Unit` fields, and `C {
// x: u8 } = 3` has both named fields and a value.
TEST(SyntaxItem, EnumVariants) {
  Item e = parse_ok("enum E { A = 1, B(u8), C { x: u8 } = 3, D }");
  EXPECT_EQ(e.kind, ItemKind::Enum);
  ASSERT_EQ(e.variants.size(), 4u);
  EXPECT_EQ(e.variants[0].fields.kind, FieldsKind::Unit);
  ASSERT_TRUE(e.variants[0].discriminant.has_value());
  EXPECT_EQ(print_tokens(e.variants[0].discriminant->expr.tokens), norm("1"));
  EXPECT_EQ(e.variants[1].fields.kind, FieldsKind::Unnamed);
  EXPECT_EQ(e.variants[2].fields.kind, FieldsKind::Named);
  EXPECT_TRUE(e.variants[2].discriminant.has_value());
  EXPECT_FALSE(e.variants[3].discriminant.has_value());
  // There is one comma slot per variant, the last one included. No comma follows `D`, so slot 3
  // exists but is empty; a trailing comma in the source would fill it.
  ASSERT_EQ(e.variant_commas.size(), 4u);
  EXPECT_FALSE(e.variant_commas[3].has_value());
  ASSERT_TRUE(e.brace.has_value());
}

// A parenthesis after `pub` belongs to the visibility only in forms such as `pub(crate)`,
// `pub(self)`, `pub(super)` and `pub(in a::b)`. In `pub (u8)` it must be left for the type, so the
// visibility is just `pub`.
TEST(SyntaxItem, Visibilities) {
  struct Case {
    std::string_view text;
    std::string_view vis;
  };
  const Case cases[] = {
      {"struct S(u8);", ""},
      {"struct S(pub u8);", "pub"},
      {"struct S(pub(crate) u8);", "pub(crate)"},
      {"struct S(pub(self) u8);", "pub(self)"},
      {"struct S(pub(super) u8);", "pub(super)"},
      {"struct S(pub(in a::b) u8);", "pub(in a::b)"},
      {"struct S(pub (u8));", "pub"},  // the parenthesis is the type
  };
  for (const Case& c : cases) {
    Item it = parse_ok(c.text);
    ASSERT_EQ(it.fields.fields.size(), 1u) << c.text;
    EXPECT_EQ(print_tokens(it.fields.fields[0].vis.tokens), norm(c.vis)) << c.text;
  }

  // `$vis` arrives as an invisible group, possibly empty.
  TokenStream fields;
  // Builds a struct body by hand with one group holding `pub(crate)` before `a` and an empty one
  // before `b`. Source text has no way to write such groups, so they cannot come from `lex_text`
  // alone.
  fields.push_back(tokens::make_group(Delimiter::None, lex_text("pub(crate)"), 20));
  for (const TokenTree& t : lex_text("a: u8, ")) fields.push_back(t);
  fields.push_back(tokens::make_group(Delimiter::None, {}, 30));
  for (const TokenTree& t : lex_text("b: u8")) fields.push_back(t);
  TokenStream item = lex_text("struct S");
  item.push_back(tokens::make_group(Delimiter::Brace, fields, 40));
  PResult<Item> r = parse_item(item);
  ASSERT_TRUE(r.ok()) << r.error().message;
  ASSERT_EQ(r->fields.fields.size(), 2u);
  EXPECT_EQ(r->fields.fields[0].vis.tokens.size(), 1u);
  // An empty group still counts as one visibility token. Dropping it would make the printed item
  // differ from the input, and leaving it in place would make the parser meet a group where it
  // wants the name `b`.
  EXPECT_EQ(r->fields.fields[1].vis.tokens.size(), 1u);
  EXPECT_EQ(r->fields.fields[1].ident->text, "b");
  EXPECT_EQ(token_difference(to_tokens(*r), item), "");
}

TEST(SyntaxItem, Attributes) {
  Item it =
      parse_ok("/// Doc line\n#[derive(Debug)] #[serde = \"x\"] #[inline] #[a::b(c)] #[unsafe(no_mangle)] struct S;");
  // The doc comment counts as an attribute of its own, so there are six in source order and the
  // derive sits at index 1.
  ASSERT_EQ(it.attrs.size(), 6u);
  EXPECT_TRUE(it.attrs[0].path_is("doc"));
  EXPECT_EQ(it.attrs[0].form, MetaForm::NameValue);
  // The value is a string literal that keeps the space after `///`.
  EXPECT_EQ(print_tokens(it.attrs[0].value()), norm("\" Doc line\""));
  EXPECT_EQ(it.attrs[1].form, MetaForm::List);
  // `list` gives the delimited group and `contents` the tokens inside it, so the parentheses are
  // not part of the comparison.
  EXPECT_EQ(print_tokens(it.attrs[1].list()->contents()), norm("Debug"));
  EXPECT_EQ(it.attrs[2].form, MetaForm::NameValue);
  EXPECT_EQ(it.attrs[3].form, MetaForm::Path);
  EXPECT_TRUE(it.attrs[3].path_is("inline"));
  // `path_is` has to match the whole path, so `a::b` is not accepted for its last segment `b`.
  EXPECT_FALSE(it.attrs[4].path_is("b"));
  EXPECT_EQ(it.attrs[4].path.segments.size(), 2u);
  // `unsafe(no_mangle)` is not unwrapped: the path is `unsafe`, and `no_mangle` stays in its list.
  // Code that searches for `no_mangle` by path will not find it here.
  EXPECT_TRUE(it.attrs[5].path_is("unsafe"));

  TokenStream one = lex_text("#[serde(default)]");
  PResult<Attribute> a = parse_outer_attribute(one);
  ASSERT_TRUE(a.ok());
  EXPECT_TRUE(a->path_is("serde"));

  // `#[$meta]` of a declarative macro: the meta sits in an invisible group.
  TokenStream g = lex_text("#");
  g.push_back(tokens::make_group(Delimiter::Bracket, {tokens::make_group(Delimiter::None, lex_text("serde(default)"))}));
  PResult<Attribute> ga = parse_outer_attribute(g);
  ASSERT_TRUE(ga.ok()) << ga.error().message;
  // The parser looks through the group to find the path and the form, but keeps the group, as the
  // check below wants the original tokens back.
  EXPECT_TRUE(ga->path_is("serde"));
  EXPECT_EQ(ga->form, MetaForm::List);
  EXPECT_EQ(token_difference(to_tokens(*ga), g), "");
}

// Rewriting a list rebuilds the bracket (same spans) around the new contents.
TEST(SyntaxItem, SetListTokens) {
  std::string_view text = "#[serde(rename = \"a\")]";
  // The original stream is kept beside the attribute so that the spans of the rebuilt tokens can
  // be compared with it further down.
  TokenStream s = with_origins(lex_text(text));
  Attribute a = parse_outer_attribute(s).take();
  a.set_list_tokens(lex_text("default, rename = \"a\""));
  TokenStream out = to_tokens(a);
  EXPECT_EQ(print_tokens(out), norm("#[serde(default, rename = \"a\")]"));
  // An outer attribute is two token trees: the `#` and the bracket group, which holds everything
  // else.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].span, s[1].span);
  EXPECT_EQ(out[1].group_span, s[1].group_span);
  // The bracket keeps its spans for error positions but loses its origin. Its contents have
  // changed, so it must no longer pass for the token it was parsed from.
  EXPECT_EQ(out[1].origin, -1);
  // Index 0 inside the bracket is the word `serde` and index 1 the list, whose span also survives
  // the rewrite.
  EXPECT_EQ(out[1].contents()[1].span, s[1].contents()[1].span);  // the list's `(`
  EXPECT_EQ(print_tokens(a.list()->contents()), norm("default, rename = \"a\""));

  // A word attribute becomes a list.
  TokenStream w = lex_text("#[serde]");
  Attribute b = parse_outer_attribute(w).take();
  // `#[serde]` has no parentheses to reuse, so the call must supply a new list as well as switch
  // `form` from `Path` to `List`.
  b.set_list_tokens(lex_text("x"));
  EXPECT_EQ(b.form, MetaForm::List);
  EXPECT_EQ(print_tokens(to_tokens(b)), norm("#[serde(x)]"));
}

TEST(SyntaxItem, GenericParams) {
  Item it = parse_ok(
      "struct S<'a: 'b, #[x] T: Clone + ?Sized = u8, U, const N: usize = 3, const M: u8 = { 1 }> "
      "where T: 'a;");
  const Generics& g = it.generics;
  ASSERT_EQ(g.params.size(), 5u);
  const auto& lt = get<LifetimeParam>(g.params[0].v);
  // `name` leaves out the apostrophe, so `'a` compares as `a`.
  EXPECT_EQ(lt.lifetime.name(), "a");
  EXPECT_EQ(print_tokens(lt.bounds), norm("'b"));
  const auto& t = get<TypeParam>(g.params[1].v);
  EXPECT_EQ(t.attrs.size(), 1u);
  // All bounds of a parameter form a single token run, with the `+` inside it and the leading `:`
  // stored apart.
  EXPECT_EQ(print_tokens(t.bounds), norm("Clone + ?Sized"));
  ASSERT_TRUE(t.default_type.has_value());
  EXPECT_EQ(print_tokens(to_tokens(*t.default_type)), norm("u8"));
  const auto& u = get<TypeParam>(g.params[2].v);
  // The colon is tracked separately because empty bounds alone could not tell `U` from `U:`, and
  // the two must print differently.
  EXPECT_FALSE(u.colon.has_value());
  EXPECT_TRUE(u.bounds.empty());
  const auto& n = get<ConstParam>(g.params[3].v);
  EXPECT_EQ(n.ident.text, "N");
  EXPECT_EQ(print_tokens(to_tokens(n.ty)), norm("usize"));
  ASSERT_TRUE(n.default_value.has_value());
  // Defaults are parsed as expressions, so the bare `3` is a `Lit` and the braced `{ 1 }` a
  // `Block`.
  EXPECT_EQ(n.default_value->kind, ExprKind::Lit);
  EXPECT_EQ(get<ConstParam>(g.params[4].v).default_value->kind, ExprKind::Block);
  EXPECT_FALSE(g.commas[4].has_value());

  // Printing `Generics` covers the angle-bracket list alone. The where clause is printed
  // separately, since in a tuple struct it comes after the fields, as in `struct S<T>(T) where T:
  // X;`.
  EXPECT_EQ(print_tokens(to_tokens(g)),
            norm("<'a: 'b, #[x]T: Clone + ?Sized = u8, U, const N: usize = 3, const M: u8 = { 1 }>"));
  EXPECT_EQ(print_tokens(to_tokens(*g.where_clause)), norm("where T: 'a"));
}

// `$lt` of a declarative macro arrives as an invisible group holding `'a`;
// it reads as a lifetime wherever one may stand and prints back as it came.
TEST(SyntaxItem, GroupedLifetimes) {
  // The counter gives each group a span of its own. The lambda captures it by reference so that it
  // advances from call to call, and a group printed in the wrong place then shows up in the final
  // comparison.
  std::int32_t next = 50;
  auto lt = [&next](std::string_view text) {
    // Nested once more for the second use: a fragment passed on again.
    TokenTree g = tokens::make_group(Delimiter::None, lex_text(text), static_cast<tokens::SpanId>(next++));
    if (text == "'b") g = tokens::make_group(Delimiter::None, {g}, static_cast<tokens::SpanId>(next++));
    return g;
  };
  auto add = [](TokenStream& s, std::string_view text) {
    for (const TokenTree& t : lex_text(text)) s.push_back(t);
  };
  // The field list spells `x: &'a T, y: Cow<'a, str>, z: Box<dyn X + 'a>`, which puts a grouped
  // lifetime into a reference, a generic argument and a trait object bound.
  TokenStream fields;
  add(fields, "x: &");
  fields.push_back(lt("'a"));
  add(fields, "T, y: Cow<");
  fields.push_back(lt("'a"));
  add(fields, ", str>, z: Box<dyn X + ");
  fields.push_back(lt("'a"));
  add(fields, ">");
  // The rest of the item spells `struct S<'a: 'b, 'b, T: 'a> where T: 'a, 'a: 'b`, covering
  // parameters, their bounds and both sides of a where predicate.
  TokenStream item = lex_text("struct S<");
  item.push_back(lt("'a"));
  add(item, ":");
  item.push_back(lt("'b"));
  add(item, ",");
  item.push_back(lt("'b"));
  add(item, ", T:");
  item.push_back(lt("'a"));
  add(item, "> where T:");
  item.push_back(lt("'a"));
  add(item, ",");
  item.push_back(lt("'a"));
  add(item, ":");
  item.push_back(lt("'b"));
  item.push_back(tokens::make_group(Delimiter::Brace, fields, 40));

  PResult<Item> r = parse_item(item);
  ASSERT_TRUE(r.ok()) << r.error().message;
  const Generics& g = r->generics;
  ASSERT_EQ(g.params.size(), 3u);
  EXPECT_EQ(get<LifetimeParam>(g.params[0].v).lifetime.name(), "a");
  EXPECT_EQ(get<LifetimeParam>(g.params[1].v).lifetime.name(), "b");
  // The lifetime remembers the group it came in. `name` reads through both layers of this doubly
  // wrapped `'b`, while printing needs the stored group to give back the same tokens.
  EXPECT_TRUE(get<LifetimeParam>(g.params[1].v).lifetime.group.has_value());
  EXPECT_EQ(print_tokens(get<LifetimeParam>(g.params[0].v).bounds), norm("'b"));
  ASSERT_EQ(r->fields.fields.size(), 3u);
  const auto& ref = get<TypeReference>(r->fields.fields[0].ty.v);
  ASSERT_TRUE(ref.lifetime.has_value());
  EXPECT_EQ(ref.lifetime->name(), "a");
  EXPECT_EQ(token_difference(to_tokens(*r), item), "");
}

// The piecewise parsers share one cursor, and each continues where the one before stopped. They
// have to be called in source order: generics first, then the where clause.
TEST(SyntaxItem, CursorLevelPieces) {
  TokenStream s = lex_text("<T> where T: A, U: B<C, D> { x }");
  Cursor c(s);
  PResult<Generics> g = parse_generics(c);
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(g->params.size(), 1u);
  PResult<WhereClause> w = parse_where_clause(c);
  ASSERT_TRUE(w.ok());
  ASSERT_EQ(w->predicates.size(), 2u);
  // The comma inside `B<C, D>` does not end the predicate; a plain split at commas would find
  // three pieces here instead of two.
  EXPECT_EQ(print_tokens(w->predicates[1]), norm("U: B<C, D>"));
  // The where clause ends before the brace and leaves it unread, so that a caller can go on to
  // parse the body.
  EXPECT_TRUE(c.peek() && c.peek()->is_group(Delimiter::Brace));

  // Absent generics and where clause parse as empty.
  TokenStream none = lex_text("{ x }");
  Cursor n(none);
  EXPECT_TRUE(parse_generics(n)->params.empty());
  PResult<WhereClause> nw = parse_where_clause(n);
  EXPECT_TRUE(nw->predicates.empty());
  EXPECT_TRUE(to_tokens(*nw).empty());
  // Neither call moved the cursor. A caller can therefore try both optional parts without saving
  // and restoring the position.
  EXPECT_EQ(n.pos(), 0u);

  TokenStream v = lex_text("pub(crate) x");
  Cursor cv(v);
  EXPECT_EQ(print_tokens(parse_visibility(cv)->tokens), norm("pub(crate)"));
  EXPECT_TRUE(cv.peek_ident("x"));

  TokenStream l = lex_text("'static");
  Cursor cl(l);
  EXPECT_EQ(parse_lifetime(cl)->name(), "static");
}

// The span starts at the first token the field has: the attribute at column 12, `pub` at column
// 28, the name `z` at column 39, and for a tuple field the type at column 10.
TEST(SyntaxItem, FieldSpan) {
  std::string_view first = "struct S { #[a] pub x: u8, pub y: u8, z: u8 }";
  TokenStream s1 = lex_text(first);
  Item it = parse_item(s1).take();
  EXPECT_EQ(line_col(first, it.fields.fields[0].span()), "1:12");
  EXPECT_EQ(line_col(first, it.fields.fields[1].span()), "1:28");
  EXPECT_EQ(line_col(first, it.fields.fields[2].span()), "1:39");
  std::string_view second = "struct T(u8);";
  TokenStream s2 = lex_text(second);
  Item t = parse_item(s2).take();
  EXPECT_EQ(line_col(second, t.fields.fields[0].span()), "1:10");
}

// Fields and variants added by hand get the separators they need.
TEST(SyntaxItem, EditedItemsPrint) {
  Item it = parse_ok("struct S { a: u8 }");
  Field f;
  // The test sets a name and a type and leaves punctuation alone. The comma list still has the
  // single slot from parsing, so the comma between the two fields has to come from the printer.
  f.ident = tokens::make_ident("b");
  TokenStream ty = lex_text("u16");
  f.ty = parse_type(ty).take();
  it.fields.fields.push_back(std::move(f));
  EXPECT_EQ(print_tokens(to_tokens(it)), norm("struct S { a: u8, b: u16 }"));

  // The attribute goes through the same printing path as parsed ones and comes out before
  // `struct`, even though it was added last.
  it.attrs.push_back(parse_outer_attribute(lex_text("#[x]")).take());
  EXPECT_EQ(print_tokens(to_tokens(it)), norm("#[x]struct S { a: u8, b: u16 }"));
}

// `at` is a line and column counted from 1, or `call-site` when the text ended outside any
// bracket. `message` must match in full, including the backquotes and the word `keyword` before
// reserved names.
struct ErrorCase {
  std::string_view text;
  std::string_view message;
  std::string_view at;
};

// Some rows fix limits of the grammar. The default of a const parameter is not a full expression,
// so `x + 1` fails at the `+`, whereas `{ 1 + 2 }` is accepted in the round-trip table. In `#[a
// =]` the missing value is reported at the opening bracket, column 2, as there is no later token
// inside it.
const ErrorCase kErrorCases[] = {
    {"", "unexpected end of input, expected `struct`, `enum` or `union`", "call-site"},
    {"fn f() {}", "expected `struct`, `enum` or `union`, found keyword `fn`", "1:1"},
    {"#![inner] struct S;", "expected `struct`, `enum` or `union`, found `#`", "1:1"},
    {"struct", "unexpected end of input, expected identifier", "call-site"},
    {"struct S", "unexpected end of input, expected `<`, `where`, `{`, `(` or `;`", "call-site"},
    {"struct S<T>(T) where T: X", "unexpected end of input, expected `,` or `;`", "call-site"},
    {"struct S(u8)", "unexpected end of input, expected `where` or `;`", "call-site"},
    {"struct S where T: X [u8];", "expected `,`, found `[`", "1:21"},
    {"struct S { a: u8 b: u8 }", "expected `,` or `}`, found `b`", "1:18"},
    {"struct S { a u8 }", "expected `:`, found `u8`", "1:14"},
    {"struct S {\n  type: u8 }", "expected field name, found keyword `type`", "2:3"},
    {"struct S(u8 u8);", "expected `,` or `)`, found `u8`", "1:13"},
    {"struct S; x", "unexpected token", "1:11"},
    {"struct S<T;", "expected `,` or `>`, found `;`", "1:11"},
    {"struct S<1>;", "expected generic parameter, found `1`", "1:10"},
    {"struct S<const N>;", "expected `:`, found `>`", "1:17"},
    {"struct S<const N: u8 = x + 1>;", "expected `,` or `>`, found `+`", "1:26"},
    {"enum E { A B }", "expected `,` or `}`, found `B`", "1:12"},
    {"enum E { 1 }", "expected variant name, found `1`", "1:10"},
    {"enum E;", "expected `{`, found `;`", "1:7"},
    {"union U(u8);", "expected `{`, found `(`", "1:8"},
    {"#[a b] struct S;", "expected `(`, `[`, `{`, `=` or `]`, found `b`", "1:5"},
    {"#[a(b) c] struct S;", "unexpected token", "1:8"},
    {"#[= 1] struct S;", "expected identifier, found `=`", "1:3"},
    {"#[a =] struct S;", "unexpected end of input, expected expression", "1:2"},
    {"struct S where 'a: 'b x;", "expected `,`, found `x`", "1:23"},
    {"struct S where T;", "expected `:`, found `;`", "1:17"},
};

// A row that parses by mistake ends the test, because the checks below need an error to read.
// Wrong messages or positions are collected for all rows reached.
TEST(SyntaxItem, Errors) {
  for (const ErrorCase& e : kErrorCases) {
    TokenStream s = lex_text(e.text);
    PResult<Item> r = parse_item(s);
    ASSERT_FALSE(r.ok()) << e.text;
    EXPECT_EQ(r.error().message, e.message) << e.text;
    EXPECT_EQ(line_col(e.text, r.error().span), e.at) << e.text;
  }
}

// Both parsers run on the same stream, so a failed attempt must leave it usable for the next one.
// For `pub struct S;` the error names `struct`, not `pub`, which shows that the visibility is read
// before the keyword is checked.
TEST(SyntaxItem, StructOrEnumOnly) {
  TokenStream e = lex_text("enum E {}");
  PResult<Item> as_struct = parse_item_struct(e);
  ASSERT_FALSE(as_struct.ok());
  EXPECT_EQ(as_struct.error().message, "expected `struct`, found keyword `enum`");
  EXPECT_TRUE(parse_item_enum(e).ok());
  TokenStream s = lex_text("pub struct S;");
  EXPECT_TRUE(parse_item_struct(s).ok());
  PResult<Item> as_enum = parse_item_enum(s);
  ASSERT_FALSE(as_enum.ok());
  EXPECT_EQ(as_enum.error().message, "expected `enum`, found keyword `struct`");
  TokenStream u = lex_text("union U { a: u8 }");
  // A union has named fields like a struct but does not count as one here, so callers that accept
  // unions need `parse_item`.
  EXPECT_FALSE(parse_item_struct(u).ok());
}

// A field type nested as deep as the compiler accepts.
TEST(SyntaxItem, DeepFieldType) {
  SKIP_DEEP_IF_SANITIZED();
  std::string text = "struct S { f: ";
  // The field type becomes `u8` inside 10000 pairs of parentheses. Parsing, printing, comparing
  // and finally destroying the item all have to get through that depth.
  for (int i = 0; i < 10000; ++i) text += "(";
  text += "u8";
  for (int i = 0; i < 10000; ++i) text += ")";
  text += " }";
  TokenStream s = lex_text(text);
  PResult<Item> r = parse_item(s);
  ASSERT_TRUE(r.ok()) << r.error().message;
  // Success in parsing is not enough: every pair of parentheses has to be printed again for the
  // streams to be equal.
  EXPECT_TRUE(tokens::tokens_equal(to_tokens(*r), s));
}

}  // namespace
}  // namespace calyxo::syntax
