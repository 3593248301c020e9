// Types and paths: every kind, generic-argument forms, printing back with
// spans and origins kept, syntax errors, deep nesting.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "diagnostics/stack_guard.hpp"
#include "support/compiler_thread.hpp"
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

// Turns the active alternative's index into a name, so the table has to list the alternatives in
// the same order as the variant in Type, with one entry for each. Index 8, for example, reads
// "path". An alternative inserted in the middle shifts the names behind it, and KindsAndRoundTrip
// then reports wrong kinds.
const char* kind_name(const Type& t) {
  static const char* const kNames[] = {"array",     "bare_fn", "group",        "impl_trait", "infer",
                                       "macro",     "never",   "paren",        "path",       "ptr",
                                       "reference", "slice",   "trait_object", "tuple",      "verbatim"};
  return kNames[t.v.index()];
}

// Parses text that the calling test expects to be valid. A parse error is recorded as a non-fatal
// failure with its line and column, and a default Type comes back, so the caller keeps running.
// gtest's fatal ASSERT macros cannot be used here because they need a function that returns void.
Type parse_ok(std::string_view text) {
  TokenStream s = lex_text(text);
  PResult<Type> r = parse_type(s);
  if (!r) {
    ADD_FAILURE() << text << ": " << r.error().message << " at " << line_col(text, r.error().span);
    return Type{};
  }
  return r.take();
}

// Views a type as one particular kind. The result refers into `t`, so the Type must outlive it;
// that is why the tests below store a parse result in a local variable before they call this. A
// kind mismatch is recorded as a failure that names the actual kind.
template <class T>
const T& as(const Type& t) {
  const T* p = get_if<T>(&t.v);
  EXPECT_NE(p, nullptr) << "kind is " << kind_name(t);
  // Static, so that the reference returned on a mismatch stays valid after the call. The caller
  // then reads empty fields instead of going through a null pointer.
  static const T empty{};
  return p ? *p : empty;
}

// Source text of a type and the name kind_name must give for its parse.
struct KindCase {
  std::string_view text;
  std::string_view kind;
};

// Near neighbours show where the kinds divide: `(u8)` is a paren but `(u8,)` a tuple, `[T]` a
// slice but `[u8; 4]` an array, and bounds joined by `+` make a trait object even without `dyn`.
// The kinds "group" and "verbatim" are absent here; InvisibleGroups and NodesBuiltFromScratch
// cover them.
const KindCase kKindCases[] = {
    {"[u8; 4]", "array"},
    {"[[u8; N]; 2 * M]", "array"},
    {"fn()", "bare_fn"},
    {"fn(u8, &str) -> Vec<u8>", "bare_fn"},
    {"unsafe extern \"C\" fn(*const u8, ...) -> !", "bare_fn"},
    {"extern fn(u8)", "bare_fn"},
    {"for<'a> fn(&'a u8) -> &'a u8", "bare_fn"},
    {"impl Iterator<Item = u8> + Send + 'a", "impl_trait"},
    {"impl Fn(u8) -> u8", "impl_trait"},
    {"impl ?Sized + use<'a, T>", "impl_trait"},
    {"_", "infer"},
    {"m!(a b c)", "macro"},
    {"a::m![1; 2]", "macro"},
    {"m! { x }", "macro"},
    {"!", "never"},
    {"(u8)", "paren"},
    {"(dyn Trait + Send)", "paren"},
    {"u8", "path"},
    {"self::a::B", "path"},
    {"crate::a<'a, T>", "path"},
    {"Self", "path"},
    {"::std::option::Option<u8>", "path"},
    {"Vec::<u8>", "path"},
    {"Vec<Vec<u8>>", "path"},
    {"Fn(A, B) -> R", "path"},
    {"FnMut()", "path"},
    {"<T as Trait<X>>::Name<u8>", "path"},
    {"<T>::Name", "path"},
    {"<<T as A>::B as C>::D", "path"},
    {"r#type", "path"},
    {"HashMap<K, V, { N + 1 }, -3, 'a, Item: Clone + 'a, N = 3, Assoc<'a> = u8,>", "path"},
    {"Foo<true, 'static, 'c'>", "path"},
    {"*const u8", "ptr"},
    {"*mut *const T", "ptr"},
    {"&T", "reference"},
    {"&'a mut [u8]", "reference"},
    {"&&'static str", "reference"},
    {"&dyn Fn(u8) -> u8", "reference"},
    {"[T]", "slice"},
    {"dyn Trait", "trait_object"},
    {"dyn ::core::any::Any", "trait_object"},
    {"dyn ::core::any::Any + ::core::marker::Send", "trait_object"},
    {"dyn for<'a> Fn(&'a u8) + Send + 'static", "trait_object"},
    {"dyn ~const Tr + ?Sized", "trait_object"},
    {"Error + Send + Sync", "trait_object"},
    {"?Sized + Trait", "trait_object"},
    {"for<'a> Trait<'a>", "trait_object"},
    {"()", "tuple"},
    {"(u8,)", "tuple"},
    {"(u8, String, (), [u8; 2],)", "tuple"},
};

// Every form parses to its kind and prints back to the very same tokens.
TEST(SyntaxType, KindsAndRoundTrip) {
  for (const KindCase& k : kKindCases) {
    // The input carries origins as well as spans. A group that the printer rebuilds loses its
    // origin, as EditedNodesKeepSpansAndOrigins shows, while an unedited one keeps it.
    TokenStream s = with_origins(lex_text(k.text));
    PResult<Type> r = parse_type(s);
    // Fatal, because the checks below dereference the result.
    ASSERT_TRUE(r.ok()) << k.text << ": " << r.error().message;
    // One side is a string_view, so this compares characters and not pointers.
    EXPECT_EQ(kind_name(*r), k.kind) << k.text;
    EXPECT_EQ(token_difference(to_tokens(*r), s), "") << k.text;
    // A type's span is that of its first token, whatever that token is: the `&` of a reference,
    // the `<` of a qualified path, the bracket group of an array.
    EXPECT_EQ(r->span(), s.front().span) << k.text;
  }
}

// Optional keywords are stored as optional tokens, so their presence is what tells `&mut T` from
// `&T` and `*const` from `*mut`.
TEST(SyntaxType, ReferencePointerArrayParts) {
  Type rt = parse_ok("&'a mut T");
  const auto& r = as<TypeReference>(rt);
  ASSERT_TRUE(r.lifetime.has_value());
  // The name leaves out the apostrophe: `'a` gives "a".
  EXPECT_EQ(r.lifetime->name(), "a");
  EXPECT_TRUE(r.mut_kw.has_value());
  EXPECT_TRUE(as<TypePath>(r.elem).path.is_ident("T"));

  Type t = parse_ok("&T");
  EXPECT_FALSE(as<TypeReference>(t).lifetime.has_value());
  EXPECT_FALSE(as<TypeReference>(t).mut_kw.has_value());

  Type pt = parse_ok("*const u8");
  const auto& p = as<TypePtr>(pt);
  EXPECT_TRUE(p.const_kw.has_value());
  EXPECT_FALSE(p.mut_kw.has_value());

  Type a = parse_ok("[u8; N + 1]");
  // The length is an expression that keeps its tokens. Both sides go through the same printer, so
  // spacing in the expected text does not matter.
  EXPECT_EQ(print_tokens(as<TypeArray>(a).len->tokens), norm("N + 1"));
  EXPECT_TRUE(as<TypePath>(as<TypeArray>(a).elem).path.is_ident("u8"));

  Type tu = parse_ok("(A, B,)");
  const auto& tuple = as<TypeTuple>(tu);
  ASSERT_EQ(tuple.elems.size(), 2u);
  // There is one comma slot per element, also for the last one. In `(A, B,)` slot 1 holds the
  // trailing comma; in `(A, B)` below the slot still exists but is empty. This is how the printer
  // can give back a trailing comma exactly when one was written.
  ASSERT_EQ(tuple.commas.size(), 2u);
  EXPECT_TRUE(tuple.commas[1].has_value());
  Type tu2 = parse_ok("(A, B)");
  EXPECT_FALSE(as<TypeTuple>(tu2).commas[1].has_value());
}

// A qualified path is split in two: what stands between `<` and `>` goes to qself, and what
// follows goes to the ordinary path. Code that looks at `path` alone therefore sees neither the
// self type nor the trait.
TEST(SyntaxType, QualifiedSelf) {
  Type t = parse_ok("<Vec<T> as a::Trait>::Name");
  const auto& tp = as<TypePath>(t);
  ASSERT_TRUE(tp.qself.has_value());
  EXPECT_TRUE(tp.qself->as_kw.has_value());
  EXPECT_EQ(print_tokens(to_tokens(tp.qself->ty)), norm("Vec<T>"));
  EXPECT_EQ(print_tokens(to_tokens(tp.qself->trait_path)), norm("a::Trait"));
  // The `::` after the closing `>` is stored as the path's leading colon, so here a leading colon
  // does not mean a global path. The one segment left is `Name`; `a::Trait` is not among the
  // segments.
  ASSERT_TRUE(tp.path.leading_colon.has_value());
  ASSERT_EQ(tp.path.segments.size(), 1u);
  EXPECT_EQ(tp.path.segments[0].ident.text, "Name");

  Type u = parse_ok("<T>::A::B");
  const auto& up = as<TypePath>(u);
  ASSERT_TRUE(up.qself.has_value());
  EXPECT_FALSE(up.qself->as_kw.has_value());
  // Without `as` there is no trait, and the trait path is left with no segments. Readers should
  // test as_kw or this emptiness before they use it.
  EXPECT_TRUE(up.qself->trait_path.segments.empty());
  EXPECT_EQ(up.path.segments.size(), 2u);
}

// `Fn(A, B) -> R` is a path whose segment has parenthesized arguments, not a function pointer
// type.
TEST(SyntaxType, ParenthesizedArgs) {
  Type t = parse_ok("Fn(A, B,) -> R");
  const auto& seg = as<TypePath>(t).path.segments.at(0);
  const auto* pa = get_if<ParenthesizedArgs>(&seg.args);
  ASSERT_NE(pa, nullptr);
  // The trailing comma after `B` does not add a third input.
  EXPECT_EQ(pa->inputs.size(), 2u);
  ASSERT_TRUE(pa->output.has_value());
  EXPECT_TRUE(as<TypePath>(pa->output->ty).path.is_ident("R"));

  Type u = parse_ok("FnOnce()");
  const auto* pu = get_if<ParenthesizedArgs>(&as<TypePath>(u).path.segments.at(0).args);
  ASSERT_NE(pu, nullptr);
  // Empty parentheses still select the parenthesized alternative, with no inputs and no output.
  // That keeps `FnOnce()` distinct from a bare `FnOnce`.
  EXPECT_TRUE(pu->inputs.empty());
  EXPECT_FALSE(pu->output.has_value());
}

// Which alternative each written argument becomes.
TEST(SyntaxType, GenericArgumentForms) {
  // Twelve arguments, one for each form; the indices used below follow their order in this text.
  Type t = parse_ok("X<'a, T, N, 3, -1, { N + 1 }, true, _, Item = u8, K = 4, G<'b> = &'b u8, C: Clone + 'a>");
  const auto& seg = as<TypePath>(t).path.segments.at(0);
  const auto& args = get<AngleBracketedArgs>(seg.args).args;
  ASSERT_EQ(args.size(), 12u);
  EXPECT_EQ(get<GenericArgLifetime>(args[0].v).lifetime.name(), "a");
  EXPECT_TRUE(as<TypePath>(get<GenericArgType>(args[1].v).ty).path.is_ident("T"));
  // A bare identifier could be a const, but is read as a type.
  EXPECT_TRUE(as<TypePath>(get<GenericArgType>(args[2].v).ty).path.is_ident("N"));
  // A literal needs no braces to be read as a const argument.
  const Expr& three = *get<GenericArgConst>(args[3].v).expr;
  EXPECT_EQ(three.kind, ExprKind::Lit);
  EXPECT_FALSE(three.negative);
  const Expr& minus = *get<GenericArgConst>(args[4].v).expr;
  EXPECT_EQ(minus.kind, ExprKind::Lit);
  // The sign is kept apart from the literal: for `-1` the flag is set and the literal's text is
  // "1", while the expression's tokens hold both. Code that reads only the literal would lose the
  // minus.
  EXPECT_TRUE(minus.negative);
  EXPECT_EQ(minus.lit->text, "1");
  EXPECT_EQ(print_tokens(minus.tokens), norm("-1"));
  EXPECT_EQ(get<GenericArgConst>(args[5].v).expr->kind, ExprKind::Block);
  // `true` looks like an identifier but becomes a const literal, unlike `N` above.
  EXPECT_EQ(get<GenericArgConst>(args[6].v).expr->kind, ExprKind::Lit);
  // `_` is a type argument of kind infer, not a form of its own.
  EXPECT_STREQ(kind_name(get<GenericArgType>(args[7].v).ty), "infer");
  const auto& item = get<GenericArgAssocType>(args[8].v);
  EXPECT_EQ(item.ident.text, "Item");
  // The generics belong to the name before `=`. `Item` has none, while `G<'b>` below has a list
  // with one argument.
  EXPECT_FALSE(item.generics.has_value());
  // What follows the `=` decides the alternative: the literal in `K = 4` gives an associated
  // const, the type in `Item = u8` an associated type.
  const auto& k = get<GenericArgAssocConst>(args[9].v);
  EXPECT_EQ(k.ident.text, "K");
  EXPECT_EQ(print_tokens(k.value->tokens), norm("4"));
  const auto& g = get<GenericArgAssocType>(args[10].v);
  ASSERT_TRUE(g.generics.has_value());
  EXPECT_EQ(g.generics->args.size(), 1u);
  // A colon in place of `=` gives a constraint. Its bounds are held as plain tokens, so they go to
  // the printer directly.
  const auto& c = get<GenericArgConstraint>(args[11].v);
  EXPECT_EQ(c.ident.text, "C");
  EXPECT_EQ(print_tokens(c.bounds), norm("Clone + 'a"));
}

TEST(SyntaxType, TurbofishAndNestedClosers) {
  Type t = parse_ok("a::b::<u8>::C");
  const auto& path = as<TypePath>(t).path;
  ASSERT_EQ(path.segments.size(), 3u);
  // The `::` before `<` is optional in a type and is recorded when written, so `b::<u8>` does not
  // print back as `b<u8>`.
  EXPECT_TRUE(get<AngleBracketedArgs>(path.segments[1].args).turbofish.has_value());

  // `>>` closes two lists: the inner list takes the first (joint) `>`.
  TokenStream s = lex_text("A<B<C>>");
  Type n = parse_type(s).take();
  const auto& outer = get<AngleBracketedArgs>(as<TypePath>(n).path.segments[0].args);
  const Type& inner_ty = get<GenericArgType>(outer.args.at(0).v).ty;
  const auto& inner = get<AngleBracketedArgs>(as<TypePath>(inner_ty).path.segments[0].args);
  // The tokens `A`, `<`, `B`, `<`, `C` take indices 0 to 4, so the two closers are s[5] and s[6].
  // Comparing spans proves which list took which one; the text of the two is the same.
  EXPECT_EQ(inner.gt.span, s[5].span);
  EXPECT_TRUE(inner.gt.joint);
  EXPECT_EQ(outer.gt.span, s[6].span);
}

// A cursor-level parse stops at what cannot continue the type.
TEST(SyntaxType, CursorStopsAfterType) {
  TokenStream s = lex_text("Vec<(u8, u16)>, rest");
  Cursor c(s);
  // The cursor overload leaves the rest of the input to its caller. The overload that takes a
  // whole stream reports leftover tokens as an error instead, as `u8 u16` does in kErrorCases.
  PResult<Type> r = parse_type(c);
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(c.peek_punct(','));
  // The two tokens left are `,` and `rest`. The comma between `u8` and `u16` sits inside the
  // parenthesis group and cannot be mistaken for the end of the type.
  EXPECT_EQ(c.remaining(), 2u);

  // Expression-style paths need the turbofish for arguments.
  TokenStream e = lex_text("a::b<c");
  Cursor ce(e);
  // With true the path is read in expression style, where a `<` without `::` could be a
  // comparison. The parse succeeds with `a::b` and leaves the `<` unread.
  PResult<Path> p = parse_path(ce, true);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->segments.size(), 2u);
  EXPECT_TRUE(ce.peek_punct('<'));
}

TEST(SyntaxType, InvisibleGroups) {
  // `$t` of a declarative macro: `Option<u8>` in an invisible group.
  TokenStream s{tokens::make_group(Delimiter::None, lex_text("Option<u8>"), 7)};
  PResult<Type> r = parse_type(s);
  ASSERT_TRUE(r.ok()) << r.error().message;
  // The group stays as a node of its own around the element. If the parser unwrapped it, the
  // printed tokens would lack the group and the comparison below would fail.
  const auto& g = as<TypeGroup>(*r);
  EXPECT_TRUE(as<TypePath>(g.elem).path.segments[0].ident.is_ident("Option"));
  EXPECT_EQ(token_difference(to_tokens(*r), s), "");

  // Inside a larger type too, and as a generic argument.
  TokenStream v = lex_text("Vec<");
  // An invisible group has no spelling in source text, so the stream is put together by hand. The
  // opening part can be lexed alone because `<` is ordinary punctuation, not a delimiter that
  // needs its partner.
  v.push_back(tokens::make_group(Delimiter::None, lex_text("&'a str"), 9));
  v.push_back(tokens::make_punct('>'));
  PResult<Type> rv = parse_type(v);
  ASSERT_TRUE(rv.ok()) << rv.error().message;
  EXPECT_EQ(token_difference(to_tokens(*rv), v), "");
}

TEST(SyntaxType, PathHelpers) {
  TokenStream s = lex_text("::a::b<T>");
  PResult<Path> p = parse_path(s);
  ASSERT_TRUE(p.ok());
  // With a leading `::`, the path's span is that of the first colon.
  EXPECT_EQ(p->span(), s[0].span);
  // is_ident asks whether the whole path is one plain name. This path has a leading colon, two
  // segments and arguments; `Option<u8>` below fails for its arguments alone. The `r#` prefix
  // makes no difference.
  EXPECT_FALSE(p->is_ident("a"));
  TokenStream o = lex_text("Option");
  EXPECT_TRUE(parse_path(o)->is_ident("Option"));
  TokenStream og = lex_text("Option<u8>");
  EXPECT_FALSE(parse_path(og)->is_ident("Option"));
  TokenStream raw = lex_text("r#Option");
  EXPECT_TRUE(parse_path(raw)->is_ident("Option"));
}

// Printing an edited node rebuilds only the groups whose contents changed:
// the rebuilt group keeps its spans, untouched groups keep their origin.
TEST(SyntaxType, EditedNodesKeepSpansAndOrigins) {
  TokenStream s = with_origins(lex_text("([u8; 2], (A), Vec<_>)"));
  Type t = parse_type(s).take();
  auto& tuple = get<TypeTuple>(t.v);
  // A reference into `t`, so the assignment below edits the tree in place. Angle brackets are
  // plain punctuation, so the `_` is a direct part of the outer parenthesis group and that is the
  // one group whose contents change.
  auto& vec_args = get<AngleBracketedArgs>(get<TypePath>(tuple.elems[2].v).path.segments[0].args);
  get<GenericArgType>(vec_args.args[0].v).ty = parse_ok("u32");

  TokenStream out = to_tokens(t);
  ASSERT_EQ(out.size(), 1u);
  const TokenTree& paren = out[0];
  // An origin of -1 marks a group that no longer stands for an input token. Its spans are still
  // copied from the input, so diagnostics keep pointing at the user's parentheses.
  EXPECT_EQ(paren.origin, -1);
  EXPECT_EQ(paren.span, s[0].span);
  EXPECT_EQ(paren.group_span, s[0].group_span);
  EXPECT_EQ(print_tokens(out), norm("([u8; 2], (A), Vec<u32>)"));
  const TokenStream& inner = paren.contents();
  const TokenStream& orig = s[0].contents();
  // Inside the parentheses the tokens are the bracket at 0, a comma at 1, `(A)` at 2 and a comma
  // at 3. The edit comes after them, so both groups must come through untouched.
  EXPECT_EQ(inner[0].origin, orig[0].origin);  // the array's bracket
  EXPECT_EQ(inner[0].stream, orig[0].stream);
  EXPECT_EQ(inner[2].origin, orig[2].origin);  // the parenthesized `(A)`
}

// Nodes built by hand, without the tokens a parse would fill in, still
// print as valid Rust.
TEST(SyntaxType, NodesBuiltFromScratch) {
  // The comma slots are left empty here, so `elems` has two entries and `commas` none. The printer
  // has to supply the separator itself and must not index `commas` by element.
  TypeTuple tuple;
  tuple.elems.push_back(parse_ok("u8"));
  tuple.elems.push_back(parse_ok("u16"));
  Type t;
  t.v = std::move(tuple);
  EXPECT_EQ(print_tokens(to_tokens(t)), norm("(u8, u16)"));

  TypeReference ref;
  // Only the element is set; the printer supplies the `&`.
  ref.elem = parse_ok("str");
  Type r;
  r.v = std::move(ref);
  EXPECT_EQ(print_tokens(to_tokens(r)), norm("&str"));

  Type d;  // a default Type is empty verbatim tokens
  EXPECT_TRUE(to_tokens(d).empty());
}

// A node replaced by a part of itself (as rewriting does when it unwraps a
// type) must take the part out before the node that owns it goes; copies
// are deep, so editing one leaves the other as it was.
TEST(SyntaxType, ReplacedByItsOwnPartAndCopiedDeep) {
  struct Case {
    std::string_view text;
    // Picks a part inside the type it is given and returns a reference to it, so the part can be
    // both assigned to and moved from. The lambdas capture nothing and so convert to this plain
    // pointer.
    Type& (*part)(Type&);
    std::string_view part_text;
  };
  const Case cases[] = {
      {"((u8))", [](Type& t) -> Type& { return get<TypeParen>(t.v).elem; }, "(u8)"},
      {"[Vec<u8>]", [](Type& t) -> Type& { return get<TypeSlice>(t.v).elem; }, "Vec<u8>"},
      {"&'a mut [u8; 2]", [](Type& t) -> Type& { return get<TypeReference>(t.v).elem; }, "[u8; 2]"},
      {"(u8, Option<u16>)", [](Type& t) -> Type& { return get<TypeTuple>(t.v).elems[1]; }, "Option<u16>"},
      // A path type is held in place, its arguments on the heap.
      {"Vec<Option<u8>>",
       [](Type& t) -> Type& {
         auto& args = get<AngleBracketedArgs>(get<TypePath>(t.v).path.segments[0].args);
         return get<GenericArgType>(args.args[0].v).ty;
       },
       "Option<u8>"},
      {"<Vec<u8> as IntoIterator>::Item", [](Type& t) -> Type& { return get<TypePath>(t.v).qself->ty; }, "Vec<u8>"},
  };
  for (const Case& c : cases) {
    Type t = parse_ok(c.text);
    Type copy = t;
    // Edits the copy; the next line checks that `t` still prints as the source text, which would
    // fail if the two shared nodes.
    c.part(copy) = parse_ok("u64");
    EXPECT_EQ(print_tokens(to_tokens(t)), norm(c.text)) << c.text;

    // The source of this move lies inside the target. For `((u8))` the inner `(u8)` has to survive
    // the release of the outer node that owns it.
    t = std::move(c.part(t));
    EXPECT_EQ(print_tokens(to_tokens(t)), norm(c.part_text)) << c.text;
    // Parsed afresh because `t` now holds just the part. This time the part is copied, which needs
    // the same care: the copy must be complete before the old value goes.
    Type again = parse_ok(c.text);
    again = c.part(again);  // a copy of its own part
    EXPECT_EQ(print_tokens(to_tokens(again)), norm(c.part_text)) << c.text;
  }
}

// `at` is the position as line_col prints it: line and column counted from 1, or "call-site".
struct ErrorCase {
  std::string_view text;
  std::string_view message;
  std::string_view at;
};

const ErrorCase kErrorCases[] = {
    {"", "unexpected end of input, expected type", "call-site"},
    {"Vec<u8", "unexpected end of input, expected `,` or `>`", "call-site"},
    {"Vec<u8 u16>", "expected `,` or `>`, found `u16`", "1:8"},
    {"&", "unexpected end of input, expected type", "call-site"},
    {"*u8", "expected `const` or `mut`, found `u8`", "1:2"},
    {"(u8 u16)", "expected `,` or `)`, found `u16`", "1:5"},
    {"(u8,\n  +)", "expected type, found `+`", "2:3"},
    {"[u8; 3 4]", "unexpected token", "1:8"},
    {"[u8 4]", "expected `;` or `]`, found `4`", "1:5"},
    {"[]", "unexpected end of input, expected type", "1:1"},
    {"struct", "expected type, found keyword `struct`", "1:1"},
    {"u8 u16", "unexpected token", "1:4"},
    {"a::", "unexpected end of input, expected identifier", "call-site"},
    {"a::5", "expected identifier, found `5`", "1:4"},
    {"<T as X", "unexpected end of input, expected `>`", "call-site"},
    {"<T>", "unexpected end of input, expected `::`", "call-site"},
    {"<T X>", "expected `as` or `>`, found `X`", "1:4"},
    {"impl", "unexpected end of input, expected trait bound", "call-site"},
    {"dyn +", "expected trait bound, found `+`", "1:5"},
    {"fn", "unexpected end of input, expected `(`", "call-site"},
    {"unsafe u8", "expected `fn`, found `u8`", "1:8"},
    {"Fn(u8) ->", "unexpected end of input, expected type", "call-site"},
    {"X<a::b = u8>", "expected `,` or `>`, found `=`", "1:8"},
    {"1", "expected type, found `1`", "1:1"},
    {"{ u8 }", "expected type, found `{`", "1:1"},
};

TEST(SyntaxType, Errors) {
  for (const ErrorCase& e : kErrorCases) {
    TokenStream s = lex_text(e.text);
    PResult<Type> r = parse_type(s);
    ASSERT_FALSE(r.ok()) << e.text;
    EXPECT_EQ(r.error().message, e.message) << e.text;
    EXPECT_EQ(line_col(e.text, r.error().span), e.at) << e.text;
  }
  // The stream overload for paths also refuses leftover tokens, here the `c`.
  TokenStream bad = lex_text("a::b c");
  PResult<Path> p = parse_path(bad);
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().message, "unexpected token");
}

// Wraps `core` in `depth` layers: "Vec<", "u8", ">" and 2 give `Vec<Vec<u8>>`. A depth of 0 gives
// the core alone.
std::string nested(std::string_view open, std::string_view core, std::string_view close, int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += core;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// The depths the compiler itself accepts parse and print back.
TEST(SyntaxType, DeepNesting) {
  // Sanitizers make stack frames larger, so these depths are not a fair measure there.
  SKIP_DEEP_IF_SANITIZED();
  for (const std::string& text : {nested("Vec<", "u8", ">", 3000), nested("(", "u8", ")", 10000),
                                  nested("&[", "u8", "]", 3000), nested("Box<dyn Fn(", "u8", ")>", 1500)}) {
    TokenStream s = lex_text(text);
    PResult<Type> r = parse_type(s);
    // The longest of these texts has 20,002 characters, so failure messages show just the first
    // 20.
    ASSERT_TRUE(r.ok()) << text.substr(0, 20) << ": " << r.error().message;
    EXPECT_TRUE(tokens::tokens_equal(to_tokens(*r), s)) << text.substr(0, 20);
  }
}

// Carries the input to the parse on the other thread and the error back. The tokens are borrowed
// and must outlive that parse. If the parse succeeds, `message` stays empty and the test's
// comparison fails.
struct DeepArgs {
  const TokenStream* tokens;
  std::string message;
  SpanId span = 0;
};

void* parse_on_small_stack(void* p) {
  auto* a = static_cast<DeepArgs*>(p);
  // Lives until the function returns, so the whole parse runs under the guard. It has to be
  // created on the thread whose stack is to be watched.
  diagnostics::StackGuardScope guard;
  PResult<Type> r = parse_type(*a->tokens);
  if (!r.ok()) {
    a->message = r.error().message;
    a->span = r.error().span;
  }
  return nullptr;
}

// Deeper than the stack allows: a clean error at the offending token.
TEST(SyntaxType, TooDeepIsAnError) {
  // The same text that DeepNesting parses without error, so the depth alone is not the cause here;
  // the small stack is.
  std::string text = nested("(", "u8", ")", 10000);
  TokenStream s = lex_text(text);
  DeepArgs args{&s, "", 0};
  // 1u << 20 is 1,048,576, a stack of 1 MiB. `args` is read directly afterwards, so the parse has
  // to be finished when this call returns.
  on_compiler_thread([&] { parse_on_small_stack(&args); }, 1u << 20);
  EXPECT_EQ(args.message, "nesting too deep");
#ifndef CALYXO_SANITIZED
#if defined(_WIN32)
  // The Windows calling convention (shadow space, more callee-saved
  // registers) makes each level's frames about a third larger.
  EXPECT_GT(args.span, 900u);
#else
  // A lower bound on the depth reached. The text starts with 10000 one-character tokens, so a span
  // above 1000 means that more than 1000 levels were entered before the parser gave up. A guard
  // that stops too early fails here.
  EXPECT_GT(args.span, 1000u);
#endif
#endif
  // Spans count characters from 1 in this text, hence the minus one. The error must name an
  // opening parenthesis, the token at which the parser would have gone one level deeper.
  EXPECT_EQ(text[args.span - 1], '(');
}

}  // namespace
}  // namespace calyxo::syntax
