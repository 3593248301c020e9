// Expression parsing: the outermost kind, where an expression ends, literal
// and group details, deep nesting and syntax errors.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/rust_text.hpp"
#include "syntax/ast.hpp"
#include "syntax/cursor.hpp"
#include "syntax/parse.hpp"
#include "tokens/token.hpp"

namespace calyxo::syntax {
namespace {

using tokens::Delimiter;
using test::lex_text;
using test::line_col;
using test::print_tokens;

// Runs Rust source text through `lex_text` and `parse_expr` and checks what comes back: the
// outermost kind, the tokens covered, the stored literal, path or inner expression, and the
// message and position of an error. Most tests walk a table and put the row's text or name in a
// scoped trace, so a failure tells which row it came from. `parse_expr` is called in two ways: on
// a whole token stream, where leftover tokens are an error, and on a `Cursor`, where the
// expression may end early and the cursor shows where. The nesting tests feed 10000 levels to
// check that depth ends in a result or an error, not a crash.
struct KindCase {
  std::string_view text;
  std::string_view word;
};

// The outermost construct decides the kind.
const KindCase kKindCases[] = {
    {"[a, b]", "array"},
    {"[]", "array"},
    {"[1, 2,]", "array"},
    {"a = b + c", "assign"},
    {"a = b = c", "assign"},
    {"a = b..c", "assign"},
    {"async { 1 }", "async"},
    {"async move { x }", "async"},
    {"x.await", "await"},
    {"f(x).await", "await"},
    {"a + b", "binary"},
    {"a + b * c", "binary"},
    {"a += 1", "binary"},
    {"a <<= 2", "binary"},
    {"a && b || c", "binary"},
    {"a < b", "binary"},
    {"a::<u8> >= b", "binary"},
    {"-x as u8 + 1", "binary"},
    {"if a { b } else { c } + 1", "binary"},
    {"{ let x = 1; x }", "block"},
    {"'a: { 1 }", "block"},
    {"break", "break"},
    {"break 'outer", "break"},
    {"break 'outer a + b", "break"},
    {"f(x)", "call"},
    {"f()", "call"},
    {"a::b::<T>(1, 2,)", "call"},
    {"(f)(x)", "call"},
    {"x as u8", "cast"},
    {"-x as u8", "cast"},
    {"x as u8 as u32", "cast"},
    {"&x as *const u8", "cast"},
    {"|x| x + 1", "closure"},
    {"|a: u8, (b, c): (u8, u8)| a", "closure"},
    {"move || {}", "closure"},
    {"async || {}", "closure"},
    {"async move |x| x", "closure"},
    {"|x| -> u8 { x }", "closure"},
    {"|| || 1", "closure"},
    {"const { 1 + 2 }", "const"},
    {"continue", "continue"},
    {"continue 'a", "continue"},
    {"a.b", "field"},
    {"a.0", "field"},
    {"a.0.1", "field"},
    {"a.b.c", "field"},
    {"f().b", "field"},
    {"for x in 0..n { }", "for_loop"},
    {"'a: for (i, x) in xs.iter() {}", "for_loop"},
    {"for i in 0.. {}", "for_loop"},
    {"if a { b }", "if"},
    {"if a { b } else if c { d } else { e }", "if"},
    {"if let Some(x) = y { x }", "if"},
    {"if let Some(x) = y && x > 1 {}", "if"},
    {"if a == b {}", "if"},
    {"a[i]", "index"},
    {"a[i][j]", "index"},
    {"a.b[0]", "index"},
    {"_", "infer"},
    {"let Some(x) = y", "let"},
    {"let 1..=5 = y", "let"},
    {"let x = a == b", "let"},
    {"let x = a && b", "binary"},
    {"1", "lit"},
    {"\"s\"", "lit"},
    {"true", "lit"},
    {"false", "lit"},
    {"1.5e3f32", "lit"},
    {"loop {}", "loop"},
    {"'a: loop { break 'a; }", "loop"},
    {"m!(x)", "macro"},
    {"a::m![1, 2]", "macro"},
    {"m! { }", "macro"},
    {"match x { _ => 1 }", "match"},
    {"match x.y() { S { a } => {} }", "match"},
    {"a.b()", "method_call"},
    {"a.b(1, 2)", "method_call"},
    {"a.b::<u8>()", "method_call"},
    {"x.iter().map(|x| x + 1)", "method_call"},
    {"(x)", "paren"},
    {"(a + b)", "paren"},
    {"a", "path"},
    {"::a::b", "path"},
    {"a::<T>::b", "path"},
    {"<T as X>::f", "path"},
    {"<Vec<u8>>::new", "path"},
    {"self", "path"},
    {"Self::A", "path"},
    {"r#type", "path"},
    {"a..b", "range"},
    {"..", "range"},
    {"a..", "range"},
    {"..b", "range"},
    {"a..=b", "range"},
    {"..=b", "range"},
    {"a + 1..b * 2", "range"},
    {"a || b..c", "range"},
    {"&raw const x", "unknown"},
    {"&raw mut x.y", "unknown"},
    {"&x", "reference"},
    {"&mut x", "reference"},
    {"&&x", "reference"},
    {"&raw", "reference"},
    {"&a.b()", "reference"},
    {"[0; 4]", "repeat"},
    {"[x; N + 1]", "repeat"},
    {"return", "return"},
    {"return a + b", "return"},
    {"return a = b", "return"},
    {"S { a: 1 }", "struct"},
    {"a::S { a, ..b }", "struct"},
    {"S {}", "struct"},
    {"x?", "try"},
    {"f(x)?", "try"},
    {"x.await?", "try"},
    {"try { x? }", "try_block"},
    {"(a, b)", "tuple"},
    {"()", "tuple"},
    {"(a,)", "tuple"},
    {"-x", "unary"},
    {"!x", "unary"},
    {"*x", "unary"},
    {"-a.b", "unary"},
    {"- -1", "unary"},
    {"-(1)", "unary"},
    {"-1.foo()", "unary"},
    {"-true", "unary"},
    {"!!!x", "unary"},
    {"unsafe { f() }", "unsafe"},
    {"while x { }", "while"},
    {"while let Some(x) = it.next() {}", "while"},
    {"'a: while a < b {}", "while"},
    {"yield", "yield"},
    {"yield x + 1", "yield"},
    {"#[attr] x + 1", "binary"},
    {"#[a] #[b] f()", "call"},
};

// A row that fails to parse ends the whole test through `ASSERT_TRUE`, since the checks after it
// read the parsed expression. A wrong kind is only an `EXPECT`, so the remaining rows still run.
TEST(SyntaxExpr, KindOfOutermostConstruct) {
  for (const KindCase& k : kKindCases) {
    SCOPED_TRACE(std::string(k.text));
    TokenStream s = lex_text(k.text);
    // Parsing the stream itself demands that the row is one complete expression. A text such as `a
    // b` would fail here with an unexpected token instead of yielding the path `a`.
    PResult<Expr> e = parse_expr(s);
    ASSERT_TRUE(e.ok()) << e.error().message << " at " << line_col(k.text, e.error().span);
    // Precedence decides many rows. `let x = a == b` is a `let` because `==` belongs to the
    // matched value, but `let x = a && b` is `binary` because `&&` binds more loosely than the
    // `let`. Likewise `-x as u8` is a `cast` around a negation.
    EXPECT_EQ(expr_kind_word(e->kind), k.word);
    // The expression keeps every token as written.
    EXPECT_EQ(print_tokens(e->tokens), print_tokens(s));
  }
}

// These kinds are passed in directly, with no parsing. `expr_kind_word` returns a C string, so
// `EXPECT_STREQ` is needed to compare characters and not pointers. `RawAddr` shares the word
// `unknown`, which is also what the `&raw const x` row of the table expects.
TEST(SyntaxExpr, KindWordsOfNonParsedForms) {
  EXPECT_STREQ(expr_kind_word(ExprKind::Group), "group");
  EXPECT_STREQ(expr_kind_word(ExprKind::Verbatim), "verbatim");
  EXPECT_STREQ(expr_kind_word(ExprKind::RawAddr), "unknown");
}

// `expr` is lexed and printed before it is compared, so its spacing need not match the printer's.
// `rest` is compared directly with the text of one token, and is empty when the cursor must have
// reached the end.
struct EndCase {
  std::string_view text;
  std::string_view expr;  // the tokens the expression covers
  std::string_view rest;  // what the cursor stops at
};

// The `=>` rows matter for match arms: in `x => y` the expression must end at `x` and not take the
// `=` as an assignment. The lexer delivers `=>` as two tokens, so the expected rest is just `=`.
TEST(SyntaxExpr, StopsBeforeTopLevelTerminators) {
  const EndCase cases[] = {
      {"a + b, c", "a + b", ","},
      {"f(a, b), c", "f(a, b)", ","},
      {"[x; 3]; y", "[x; 3]", ";"},
      {"|a, b| a + b, c", "|a, b| a + b", ","},
      {"x => y", "x", "="},
      {"a..b => c", "a..b", "="},
      {"a == b => c", "a == b", "="},
      {"x {}", "x {}", ""},  // struct literal outside a condition
      {"1 2", "1", "2"},
      {"if a {} else {} x", "if a {} else {}", "x"},
  };
  for (const EndCase& k : cases) {
    SCOPED_TRACE(std::string(k.text));
    TokenStream s = lex_text(k.text);
    Cursor c(s);
    // Going through the cursor lets tokens remain after the expression: `1 2` parses as `1` and
    // leaves the cursor on `2`. The same text given as a stream would be rejected.
    PResult<Expr> e = parse_expr(c);
    ASSERT_TRUE(e.ok()) << e.error().message;
    EXPECT_EQ(print_tokens(e->tokens), print_tokens(lex_text(k.expr)));
    // `peek` is dereferenced only when something is left, as rows like `x {}` use up all their
    // tokens.
    std::string rest = c.eof() ? "" : tokens::to_string(*c.peek());
    EXPECT_EQ(rest, k.rest);
  }
}

// A minus directly before a numeric literal is folded into it: `-1` gives kind `Lit`, literal text
// `1` and `negative` set. The folding is narrow, since the kind table expects `-(1)`, `-1.foo()`
// and `-true` to stay `unary`.
TEST(SyntaxExpr, LiteralsKeepTheirToken) {
  struct Case {
    std::string_view text;
    std::string_view lit;
    bool negative;
  };
  const Case cases[] = {
      {"1", "1", false},    {"-1", "1", true},        {"-1.5", "1.5", true},
      {"-0x1fu8", "0x1fu8", true}, {"'c'", "'c'", false}, {"true", "true", false},
      {"b\"x\"", "b\"x\"", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.text));
    PResult<Expr> e = parse_expr(lex_text(k.text));
    ASSERT_TRUE(e.ok()) << e.error().message;
    EXPECT_EQ(e->kind, ExprKind::Lit);
    ASSERT_TRUE(e->lit.has_value());
    // The stored text leaves out the sign but keeps prefix and suffix, so `-0x1fu8` yields
    // `0x1fu8`. Code that reads the value has to look at `negative` as well.
    EXPECT_EQ(e->lit->text, k.lit);
    EXPECT_EQ(e->negative, k.negative);
  }
  // A negated literal inside a larger expression is not a literal.
  PResult<Expr> sum = parse_expr(lex_text("-1 + 2"));
  ASSERT_TRUE(sum.ok());
  EXPECT_EQ(sum->kind, ExprKind::Binary);
  EXPECT_FALSE(sum->lit.has_value());
}

// `path` is an optional around a pointer-like holder, hence the check with `has_value` followed by
// a double dereference.
TEST(SyntaxExpr, PathExpressionsKeepThePath) {
  PResult<Expr> e = parse_expr(lex_text("::a::b"));
  ASSERT_TRUE(e.ok()) << e.error().message;
  ASSERT_TRUE(e->path.has_value());
  EXPECT_TRUE((*e->path)->leading_colon.has_value());
  // The leading `::` is recorded in `leading_colon` and adds no empty segment, so `::a::b` has two
  // segments. The size is asserted first because the next line indexes into them.
  ASSERT_EQ((*e->path)->segments.size(), 2u);
  EXPECT_EQ((*e->path)->segments[1].ident.text, "b");

  // The qualified self part is dropped; the path after `>` stays.
  PResult<Expr> q = parse_expr(lex_text("<T as X>::f"));
  ASSERT_TRUE(q.ok()) << q.error().message;
  ASSERT_TRUE(q->path.has_value());
  ASSERT_EQ((*q->path)->segments.size(), 1u);
  EXPECT_EQ((*q->path)->segments[0].ident.text, "f");
}

TEST(SyntaxExpr, ParenKeepsInnerExpression) {
  std::string_view text = "((a) + 1)";
  PResult<Expr> e = parse_expr(lex_text(text));
  ASSERT_TRUE(e.ok()) << e.error().message;
  EXPECT_EQ(e->kind, ExprKind::Paren);
  ASSERT_TRUE(e->inner.has_value());
  // The first `*` opens the optional and the second follows the pointer it holds. The reference
  // stays valid only while `e` is alive.
  const Expr& in = **e->inner;
  EXPECT_EQ(in.kind, ExprKind::Binary);
  // Just the outermost pair of parentheses is removed. The pair around `a` belongs to the left
  // operand and stays in the tokens.
  EXPECT_EQ(print_tokens(in.tokens), "(a) + 1");
  // Columns count from 1, so the inner expression starts at column 2, on the `(` of `(a)`, right
  // after the outer parenthesis.
  EXPECT_EQ(line_col(text, in.span()), "1:2");
}

TEST(SyntaxExpr, InvisibleGroupsAreLookedThrough) {
  // `$e` of a declarative macro: an invisible group around the expression.
  TokenStream inner = lex_text("-5");
  // The two groups get different spans, 7 inside and 3 outside, so the later check for span 3
  // proves that the outer group supplied the span of the result.
  TokenStream once{tokens::make_group(Delimiter::None, inner, 7)};
  TokenStream twice{tokens::make_group(Delimiter::None, once, 3)};

  PResult<Expr> e = parse_expr(twice);
  ASSERT_TRUE(e.ok()) << e.error().message;
  EXPECT_EQ(e->kind, ExprKind::Group);
  EXPECT_EQ(e->span(), 3u);
  ASSERT_TRUE(e->inner.has_value());
  const Expr& mid = **e->inner;
  EXPECT_EQ(mid.kind, ExprKind::Group);
  ASSERT_TRUE(mid.inner.has_value());
  // Both groups remain as nodes of their own, and the sign folding still works inside them: two
  // steps down sits the literal with `negative` set.
  const Expr& lit = **mid.inner;
  EXPECT_EQ(lit.kind, ExprKind::Lit);
  EXPECT_TRUE(lit.negative);

  // A group is an operand like any other.
  TokenStream sum = twice;
  TokenStream tail = lex_text("+ 1");
  // The stream now holds the nested group followed by `+ 1`. The parser must go on after the group
  // and make it the left operand, so the result is `Binary` and not `Group`.
  sum.insert(sum.end(), tail.begin(), tail.end());
  PResult<Expr> b = parse_expr(sum);
  ASSERT_TRUE(b.ok()) << b.error().message;
  EXPECT_EQ(b->kind, ExprKind::Binary);

  // An empty group has no expression; the error points at the group.
  TokenStream empty{tokens::make_group(Delimiter::None, {}, 9)};
  PResult<Expr> bad = parse_expr(empty);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "unexpected end of input, expected expression");
}

// Each row repeats one construct `kDepth` times, so code that used a stack frame or more per level
// could run out of stack. The parsed tree is destroyed at the end of each loop pass, so tearing it
// down has to survive the same depth.
TEST(SyntaxExpr, DeepNestingDoesNotExhaustTheStack) {
  constexpr int kDepth = 10000;
  struct Case {
    std::string name;
    std::string text;
    ExprKind kind;
  };
  const Case cases[] = {
      {"parens", std::string(kDepth, '(') + "1" + std::string(kDepth, ')'), ExprKind::Paren},
      {"brackets", std::string(kDepth, '[') + "1" + std::string(kDepth, ']'), ExprKind::Array},
      {"calls", [] {
         std::string s;
         // The innermost call has no arguments. With a depth of 2 the text is `f(f())`.
         for (int i = 0; i < kDepth; ++i) s += "f(";
         return s + std::string(kDepth, ')');
       }(),
       ExprKind::Call},
      {"sum chain", [] {
         std::string s = "1";
         // Addition groups to the left, so the tree grows deep on its left operand, while the
         // assignment row below groups to the right. Together they cover both directions of
         // nesting.
         for (int i = 0; i < kDepth; ++i) s += "+1";
         return s;
       }(),
       ExprKind::Binary},
      {"assign chain", [] {
         std::string s = "a";
         for (int i = 0; i < kDepth; ++i) s += "=a";
         return s;
       }(),
       ExprKind::Assign},
      {"prefix chain", std::string(kDepth, '!') + "x", ExprKind::Unary},
      {"closure chain", [] {
         std::string s;
         for (int i = 0; i < kDepth; ++i) s += "|x| ";
         return s + "x";
       }(),
       ExprKind::Closure},
      {"nested ifs", [] {
         std::string s;
         // Every condition is itself an `if`: a depth of 2 gives `if if x {} {}`. The first `{}`
         // must be read as the body of the innermost `if` and not as a struct literal `x {}`,
         // which a condition does not allow.
         for (int i = 0; i < kDepth; ++i) s += "if ";
         s += "x";
         for (int i = 0; i < kDepth; ++i) s += " {}";
         return s;
       }(),
       ExprKind::If},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PResult<Expr> e = parse_expr(lex_text(k.text));
    ASSERT_TRUE(e.ok()) << e.error().message;
    EXPECT_EQ(e->kind, k.kind);
  }

  // The paren chain is kept whole, down to the literal.
  PResult<Expr> p = parse_expr(lex_text(cases[0].text));
  ASSERT_TRUE(p.ok());
  const Expr* at = &*p;
  int depth = 0;
  // The walk is a loop, so the test adds no recursion of its own. Testing `inner` before the
  // dereference ends it at a node without an inner expression instead of reading an empty
  // optional.
  while (at->kind == ExprKind::Paren && at->inner) {
    at = &**at->inner;
    ++depth;
  }
  // One step is counted per `Paren` node, so an exact match shows that no level was merged or
  // lost.
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(at->kind, ExprKind::Lit);
}

TEST(SyntaxExpr, DeepNestingThroughTypesFailsCleanly) {
  // Casts to array types whose lengths cast again recurse through the type
  // parser; very deep input is refused instead of overflowing the stack.
  constexpr int kDepth = 10000;
  std::string s;
  // Two rounds would give `x as [u8; x as [u8; 1]]`, so parsing alternates between expressions and
  // types on the way down.
  for (int i = 0; i < kDepth; ++i) s += "x as [u8; ";
  s += "1";
  s += std::string(kDepth, ']');
  PResult<Expr> e = parse_expr(lex_text(s));
  // The same depth that succeeds in the test above must fail here with an ordinary error result.
  // Callers therefore have to expect this message for input that is otherwise well formed.
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().message, "nesting too deep");
}

TEST(SyntaxExpr, SyntaxErrorsPointAtTheOffendingToken) {
  struct Case {
    std::string_view text;
    std::string_view message;
    // Written as line and column, both counted from 1, or `call-site` when the input ended outside
    // any bracket and there is no token to point at. If it ended inside a bracket, the position is
    // that of the opening bracket: `a[]` gives `1:2`.
    std::string_view at;
  };
  const Case cases[] = {
      {"", "unexpected end of input, expected expression", "call-site"},
      {"a +", "unexpected end of input, expected expression", "call-site"},
      {", a", "expected expression, found `,`", "1:1"},
      {"a + ,", "expected expression, found `,`", "1:5"},
      {"a + struct", "expected expression, found keyword `struct`", "1:5"},
      {"a b", "unexpected token `b`", "1:3"},
      {"(a b)", "expected `,`, found `b`", "1:4"},
      {"f(a b)", "expected `,`, found `b`", "1:5"},
      {"[a; 1; 2]", "expected `]`, found `;`", "1:6"},
      {"[x;]", "unexpected end of input, expected expression", "1:1"},
      {"a[]", "unexpected end of input, expected expression", "1:2"},
      {"if a", "unexpected end of input, expected `{`", "call-site"},
      {"if a, b", "expected `{`, found `,`", "1:5"},
      {"loop x", "expected `{`, found `x`", "1:6"},
      {"a.", "unexpected end of input, expected field name or method", "call-site"},
      {"a.(b)", "expected field name or method, found `(`", "1:3"},
      {"|x x", "unexpected end of input, expected `|`", "call-site"},
      {"let x", "unexpected end of input, expected `=`", "call-site"},
      {"for x {}", "unexpected end of input, expected `in`", "call-site"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.text));
    // The stream form is what makes `a b` an error at `b`; a cursor would stop there and report
    // success.
    PResult<Expr> e = parse_expr(lex_text(k.text));
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().message, k.message);
    EXPECT_EQ(line_col(k.text, e.error().span), k.at);
  }
}

}  // namespace
}  // namespace calyxo::syntax
