// Syntactic equality: shape, words and punctuation count; spans and spacing
// do not.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "support/deep_nesting.hpp"
#include "support/rust_text.hpp"
#include "syntax/ast.hpp"
#include "syntax/equal.hpp"
#include "syntax/parse.hpp"
#include "tokens/token.hpp"

namespace calyxo::syntax {
namespace {

// Parses a type that is expected to be valid. A parse error fails the test without stopping it,
// and the default Type returned then lets the remaining cases run.
Type ty(std::string_view text) {
  TokenStream s = lex_text(text);
  PResult<Type> r = parse_type(s);
  if (!r) {
    ADD_FAILURE() << text << ": " << r.error().message;
    return Type{};
  }
  return r.take();
}

// A pair of type texts and whether they must compare equal, in either order.
struct Case {
  std::string_view a;
  std::string_view b;
  bool equal;
};

// Equality follows what is written, not what it means: `Vec<u8>` and `Vec::<u8>` name the same
// type, and `(A, B,)` and `(A, B)` the same tuple, yet both pairs must differ. The r# prefix is
// the exception among words, as `r#u8` must equal `u8`.
const Case kTypeCases[] = {
    // Spacing and layout never matter (the spans differ in each pair).
    {"Vec<u8>", "Vec < u8 >", true},
    {"Vec<Vec<u8>>", "Vec<Vec<u8> >", true},
    {"(A, B)", "( A ,B )", true},
    {"dyn A + B", "dyn A+B", true},
    {"&'a mut T", "& 'a mut T", true},
    {"<T as X>::A", "< T as X > :: A", true},
    // Words.
    {"u8", "u16", false},
    {"r#u8", "u8", true},
    {"Vec<r#u8>", "r#Vec<u8>", true},
    {"r#u8", "r#u16", false},
    {"dyn r#Tr", "dyn Tr", true},
    {"a::B", "b::B", false},
    {"&'a T", "&'b T", false},
    // Optional tokens and punctuation.
    {"Vec<u8>", "Vec::<u8>", false},
    {"::a::B", "a::B", false},
    {"(A, B,)", "(A, B)", false},
    {"X<A, B,>", "X<A, B>", false},
    {"&T", "&mut T", false},
    {"&T", "&'a T", false},
    {"*const T", "*mut T", false},
    {"<T as X>::A", "<T>::A", false},
    {"<T as X>::A", "<U as X>::A", false},
    {"Fn(A) -> B", "Fn(A)", false},
    {"Fn(A) -> B", "Fn(A) -> B", true},
    {"Fn(A,)", "Fn(A)", false},
    // Literals by their text as written.
    {"[u8; 2]", "[u8; 2]", true},
    {"[u8; 2]", "[u8; 0x2]", false},
    {"[u8; N]", "[u8; M]", false},
    {"X<3>", "X<3>", true},
    {"X<3>", "X<-3>", false},
    {"X<{ N }>", "X<{N}>", true},
    // Kinds and shapes.
    {"(u8)", "u8", false},
    {"(u8)", "(u8,)", false},
    {"[u8]", "[u8; 1]", false},
    {"()", "()", true},
    {"_", "_", true},
    {"!", "!", true},
    {"X<Item = u8>", "X<Item = u8>", true},
    {"X<Item = u8>", "X<Item: u8>", false},
    {"X<Item = u8>", "X<Elem = u8>", false},
    {"X<'a>", "X<'a>", true},
    {"X<'a>", "X<a>", false},
    {"X<N>", "X<{ N }>", false},
    {"X<G<'a> = u8>", "X<G = u8>", false},
    // Verbatim kinds token by token.
    {"fn(u8) -> u8", "fn(u8)->u8", true},
    {"fn(u8)", "fn(u16)", false},
    {"impl A + B", "impl A + B", true},
    {"impl A + B", "impl B + A", false},
    {"m!(a b)", "m! (a b)", true},
    {"m!(a b)", "m![a b]", false},
    {"dyn A", "impl A", false},
};

TEST(SyntacticEq, Types) {
  for (const Case& c : kTypeCases) {
    Type a = ty(c.a);
    Type b = ty(c.b);
    EXPECT_EQ(syntactic_eq(a, b), c.equal) << c.a << " vs " << c.b;
    // The swapped order catches a comparison that looks at optional parts of its first argument
    // only, such as the missing return type in `Fn(A) -> B` against `Fn(A)`.
    EXPECT_EQ(syntactic_eq(b, a), c.equal) << c.b << " vs " << c.a;
  }
}

// A group with no visible delimiters still counts as a layer of the type, so wrapped u8 must
// differ from bare u8 even though no bracket shows the difference.
TEST(SyntacticEq, InvisibleGroupIsItsOwnShape) {
  TokenStream grouped{tokens::make_group(tokens::Delimiter::None, lex_text("u8"))};
  Type g = parse_type(grouped).take();
  EXPECT_FALSE(syntactic_eq(g, ty("u8")));
  // This group differs from the first only in the last argument to make_group, which must not
  // affect equality.
  TokenStream again{tokens::make_group(tokens::Delimiter::None, lex_text("u8"), 5)};
  EXPECT_TRUE(syntactic_eq(g, parse_type(again).take()));
}

// Calls syntactic_eq directly on the parts of a type and on expressions, so a failure here points
// at one part and not at a whole type.
TEST(SyntacticEq, PathsArgsLifetimesExprs) {
  TokenStream p1 = lex_text("a::b<T>");
  TokenStream p2 = lex_text("a :: b < T >");
  TokenStream p3 = lex_text("a::b");
  EXPECT_TRUE(syntactic_eq(parse_path(p1).take(), parse_path(p2).take()));
  EXPECT_FALSE(syntactic_eq(parse_path(p1).take(), parse_path(p3).take()));

  Type x = ty("X<'a, u8>");
  Type y = ty("X<'a, u16>");
  // These are references into x and y, so both types must stay alive and unchanged while the
  // arguments are compared.
  const auto& xa = get<AngleBracketedArgs>(get<TypePath>(x.v).path.segments[0].args).args;
  const auto& ya = get<AngleBracketedArgs>(get<TypePath>(y.v).path.segments[0].args).args;
  EXPECT_TRUE(syntactic_eq(xa[0], ya[0]));
  EXPECT_FALSE(syntactic_eq(xa[1], ya[1]));
  // A lifetime argument against a type argument: different kinds must compare unequal, not be read
  // as one another.
  EXPECT_FALSE(syntactic_eq(xa[0], ya[1]));
  // The same 'a as in the first check, but taken out of its argument and compared as a bare
  // lifetime.
  EXPECT_TRUE(syntactic_eq(get<GenericArgLifetime>(xa[0].v).lifetime, get<GenericArgLifetime>(ya[0].v).lifetime));

  Type f = ty("Fn(u8) -> u8");
  Type g = ty("Fn (u8)->u8");
  EXPECT_TRUE(syntactic_eq(get<ParenthesizedArgs>(get<TypePath>(f.v).path.segments[0].args),
                           get<ParenthesizedArgs>(get<TypePath>(g.v).path.segments[0].args)));

  TokenStream e1 = lex_text("1 + 2");
  TokenStream e2 = lex_text("1+2");
  TokenStream e3 = lex_text("1 + 3");
  PResult<Expr> a = parse_expr(e1);
  PResult<Expr> b = parse_expr(e2);
  PResult<Expr> c = parse_expr(e3);
  // The results are dereferenced below, so a failed parse has to end the test here.
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  EXPECT_TRUE(syntactic_eq(*a, *b));
  EXPECT_FALSE(syntactic_eq(*a, *c));
}

// Equality of deeply nested types does not overflow.
TEST(SyntacticEq, DeepTypes) {
  SKIP_DEEP_IF_SANITIZED();
  std::string a, b;
  // The two texts share all 10000 opening parentheses and differ only in the innermost word, so
  // neither comparison can be settled before the bottom is reached. Parsing and destroying the
  // types happen at this depth too.
  for (int i = 0; i < 10000; ++i) a += "(";
  b = a;
  a += "u8";
  b += "u16";
  for (int i = 0; i < 10000; ++i) a += ")", b += ")";
  Type x = ty(a);
  // The text is parsed a second time so that two separate trees are compared, not one object with
  // itself.
  EXPECT_TRUE(syntactic_eq(x, ty(a)));
  EXPECT_FALSE(syntactic_eq(x, ty(b)));
}

}  // namespace
}  // namespace calyxo::syntax
