/*
 * Runs the lexer on Rust snippets and compares the resulting tokens, error messages, byte offsets
 * and spans with expected values. Shape tests go from `check_shapes` through `dump` to
 * `dump_into`, which turns a token tree into one compact string, so a case is just two strings.
 * Tests of failures, editions and fixed spans call `lex` directly, since they need its error or
 * its extra arguments. The literal helpers are also checked on bare text, without the lexer. The
 * last test nests groups 50000 deep and takes them apart level by level to keep the stack shallow.
 */
#include "syntax/lexer.hpp"
#include "tokens/literal.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/rust_text.hpp"

namespace {

using calyxo::tokens::Delimiter;
using calyxo::tokens::TokenKind;
using calyxo::tokens::TokenStream;
using calyxo::tokens::TokenTree;
using calyxo::tokens::classify_literal;
using calyxo::syntax::lex;
using calyxo::tokens::literal_suffix;
using calyxo::tokens::LiteralKind;
using calyxo::tokens::string_literal_value;

// Compact rendering of a stream's shape: I(x) ident, R(x) raw ident, P(c)
// alone punct, J(c) joint punct, L(text) literal, groups as their brackets.
void dump_into(const TokenStream& s, std::string& out) {
  for (const TokenTree& t : s) {
    // `out` is shared by the recursive calls, so its last character tells whether this token is
    // the first one in a group and needs no space before it. The closing bracket is added without
    // a space: `(a+)` becomes `(I(a) P(+))`, and an empty group becomes `()`.
    if (!out.empty() && out.back() != '(' && out.back() != '[' && out.back() != '{') out += ' ';
    switch (t.kind) {
      case TokenKind::Ident:
        out += (t.raw ? "R(" : "I(") + t.text + ")";
        break;
      case TokenKind::Punct:
        out += (t.joint ? "J(" : "P(") + t.text + ")";
        break;
      case TokenKind::Literal:
        out += "L(" + t.text + ")";
        break;
      case TokenKind::Group: {
        // A delimiter that is neither a parenthesis nor a bracket is shown as braces.
        const char* open = t.delim == Delimiter::Parenthesis ? "(" : t.delim == Delimiter::Bracket ? "[" : "{";
        const char* close = t.delim == Delimiter::Parenthesis ? ")" : t.delim == Delimiter::Bracket ? "]" : "}";
        out += open;
        dump_into(t.contents(), out);
        out += close;
        break;
      }
    }
  }
}

std::string dump(std::string_view text) {
  std::string out;
  dump_into(lex_text(text), out);
  return out;
}

struct ShapeCase {
  const char* text;
  const char* shape;
};

void check_shapes(const std::vector<ShapeCase>& cases) {
  for (const ShapeCase& c : cases) EXPECT_EQ(dump(c.text), c.shape) << "input: " << c.text;
}

TEST(Lexer, LiteralForms) {
  struct Case {
    const char* text;
    LiteralKind kind;
    const char* suffix;
  };
  // In `0x1f32` the `f32` is read as hex digits, so there is no suffix, while `0xffu32` has one
  // because `u` is no hex digit. An underscore before the suffix is not part of it: `0b1010_u8`
  // gives `u8`. A float suffix alone makes a number a float, as in `1f32`, and an exponent may
  // start with an underscore if a digit follows, as in `1e_5`.
  const std::vector<Case> cases = {
      {R"("a\"b\\")", LiteralKind::Str, ""},
      {R"("multi
line")",
       LiteralKind::Str, ""},
      {R"("a"suffix)", LiteralKind::Str, "suffix"},
      {R"(r"x\n")", LiteralKind::RawStr, ""},
      {R"(r#"a"b"#)", LiteralKind::RawStr, ""},
      {R"(r##"a"#b"##)", LiteralKind::RawStr, ""},
      {R"(b"x\xff")", LiteralKind::ByteStr, ""},
      {R"(br#"x"#)", LiteralKind::RawByteStr, ""},
      {R"(c"x\u{e9}")", LiteralKind::CStr, ""},
      {R"(cr"x")", LiteralKind::RawCStr, ""},
      {R"(b'a')", LiteralKind::Byte, ""},
      {R"(b'\x80')", LiteralKind::Byte, ""},
      {R"('a')", LiteralKind::Char, ""},
      {R"('\'')", LiteralKind::Char, ""},
      {R"('"')", LiteralKind::Char, ""},
      {R"('\u{1F600}')", LiteralKind::Char, ""},
      {"'\xc3\xa9'", LiteralKind::Char, ""},
      {R"('/')", LiteralKind::Char, ""},
      {"0", LiteralKind::Int, ""},
      {"0x1F", LiteralKind::Int, ""},
      {"0x1f32", LiteralKind::Int, ""},
      {"0xffu32", LiteralKind::Int, "u32"},
      {"0b1010_u8", LiteralKind::Int, "u8"},
      {"0o17", LiteralKind::Int, ""},
      {"1_000i64", LiteralKind::Int, "i64"},
      {"007", LiteralKind::Int, ""},
      {"1.", LiteralKind::Float, ""},
      {"1e5", LiteralKind::Float, ""},
      {"1E+5", LiteralKind::Float, ""},
      {"1.5e-3", LiteralKind::Float, ""},
      {"1.0f32", LiteralKind::Float, "f32"},
      {"2.5_f64", LiteralKind::Float, "f64"},
      {"1f32", LiteralKind::Float, "f32"},
      {"1e_5", LiteralKind::Float, ""},
  };
  for (const Case& c : cases) {
    TokenStream ts = lex_text(c.text);
    // Each text has to come out as a single token with its spelling kept, prefix, escapes and
    // suffix included, because the helpers below work from that spelling.
    ASSERT_EQ(ts.size(), 1u) << c.text;
    EXPECT_EQ(ts[0].kind, TokenKind::Literal) << c.text;
    EXPECT_EQ(ts[0].text, c.text);
    EXPECT_EQ(classify_literal(c.text), c.kind) << c.text;
    EXPECT_EQ(literal_suffix(c.text), c.suffix) << c.text;
  }
  // The lexer does not produce these as one literal: it gives `true` as an identifier and `-1` as
  // a punct and a number. The helpers accept them all the same, so they are called directly here.
  EXPECT_EQ(classify_literal("true"), LiteralKind::Bool);
  EXPECT_EQ(classify_literal("-1.5"), LiteralKind::Float);
  EXPECT_EQ(literal_suffix("-7i8"), "i8");
}

TEST(Lexer, NumbersNextToDotsAndWords) {
  // A dot joins the number only if neither a second dot nor a name follows, so `1..2` keeps its
  // range and `1.foo` its field access. A number takes at most one dot, which splits `1.0.1` into
  // `1.0`, `.` and `1`. After `x.` the rest is still read as one number, so the nested index in
  // `x.0.1` arrives as the float `0.1`.
  check_shapes({
      {"1.foo", "L(1) P(.) I(foo)"},
      {"1..2", "L(1) J(.) P(.) L(2)"},
      {"1.0.1", "L(1.0) P(.) L(1)"},
      {"x.0.1", "I(x) P(.) L(0.1)"},
      {"1.e5", "L(1) P(.) I(e5)"},
      {"1. + 2", "L(1.) P(+) L(2)"},
      {"-1", "P(-) L(1)"},
      {"1.0e10f64", "L(1.0e10f64)"},
  });
}

TEST(Lexer, LifetimesAndChars) {
  // A lifetime has no token kind of its own: it is a joint `'` followed by an identifier, which
  // may be raw. What tells it from a character is the closing quote right after one character, so
  // `'a' 'b` is a literal and then a lifetime.
  check_shapes({
      {"'a", "J(') I(a)"},
      {"'static", "J(') I(static)"},
      {"'_", "J(') I(_)"},
      {"'r#a", "J(') R(a)"},
      {"&'a T", "P(&) J(') I(a) I(T)"},
      {"<'a, 'b>", "P(<) J(') I(a) P(,) J(') I(b) P(>)"},
      {"'a'", "L('a')"},
      {"'a' 'b", "L('a') J(') I(b)"},
      {R"('\n')", R"(L('\n'))"},
  });
}

TEST(Lexer, JointSpacingFollowsAdjacentPunctuation) {
  check_shapes({
      {"a::b", "I(a) J(:) P(:) I(b)"},
      {"+=", "J(+) P(=)"},
      {"+ =", "P(+) P(=)"},
      {"->", "J(-) P(>)"},
      {"::<>", "J(:) J(:) J(<) P(>)"},
      {"..=", "J(.) J(.) P(=)"},
      {"+/* c */+", "P(+) P(+)"},
      {"+// c\n+", "P(+) P(+)"},
      {"+()", "P(+) ()"},
      {"#!", "J(#) P(!)"},
  });
}

TEST(Lexer, PunctuationBeforeGroupsAndLiteralsIsAlone) {
  // An opening or closing delimiter, a quote, a digit or a letter after the punct leaves it alone,
  // so the `+` in `(a+)` is not joint.
  check_shapes({
      {"#[a]", "P(#) [I(a)]"},
      {"!(x)", "P(!) (I(x))"},
      {"=1", "P(=) L(1)"},
      {"=\"s\"", "P(=) L(\"s\")"},
      {"=x", "P(=) I(x)"},
      {"(a+)", "(I(a) P(+))"},
      {"$x", "P($) I(x)"},
  });
}

TEST(Lexer, IdentifiersAndRawIdentifiers) {
  // The `r#` is kept as the token's `raw` flag and not in its text, so `r#type` shows as
  // `R(type)`. Letters that can prefix a literal, such as `b` or `br`, are plain identifiers when
  // no quote or `#` follows them.
  check_shapes({
      {"r#type r#fn r#async", "R(type) R(fn) R(async)"},
      {"b c r br cr rb", "I(b) I(c) I(r) I(br) I(cr) I(rb)"},
      {"_ _x x_1", "I(_) I(_x) I(x_1)"},
      {"true false", "I(true) I(false)"},
      {"\xc3\xa9t\xc3\xa9 \xd0\x9c\xd0\xbe\xd1\x81", "I(\xc3\xa9t\xc3\xa9) I(\xd0\x9c\xd0\xbe\xd1\x81)"},
      {"a\xe2\x80\xa8"
       "b",
       "I(a) I(b)"},  // U+2028 is whitespace
  });
}

TEST(Lexer, GroupsNest) {
  check_shapes({
      {"(a [b {c}] ())", "(I(a) [I(b) {I(c)}] ())"},
      {"struct S { a: u8 }", "I(struct) I(S) {I(a) P(:) I(u8)}"},
  });
}

TEST(Lexer, CommentsAndDocComments) {
  check_shapes({
      {"a /* x /* y */ z */ b", "I(a) I(b)"},
      {"a // x\nb", "I(a) I(b)"},
      {"/// hi", R"(P(#) [I(doc) P(=) L(" hi")])"},
      {"//! in", R"(P(#) P(!) [I(doc) P(=) L(" in")])"},
      {"/** b */", R"(P(#) [I(doc) P(=) L(" b ")])"},
      {"/*! x */", R"(P(#) P(!) [I(doc) P(=) L(" x ")])"},
      {"/*!*/", R"(P(#) P(!) [I(doc) P(=) L("")])"},
      {"/**\n * a\n */", R"(P(#) [I(doc) P(=) L("\n * a\n ")])"},
      {"/** a /* nested */ b */", R"(P(#) [I(doc) P(=) L(" a /* nested */ b ")])"},
      {"//// four", ""},
      {"/*** three */", ""},
      {"/**/", ""},
      {"/***/", ""},
      {"///", R"(P(#) [I(doc) P(=) L("")])"},
      {"/// a\r\nx", R"(P(#) [I(doc) P(=) L(" a")] I(x))"},
      {"/// it's \"q\" \\ \t", R"(P(#) [I(doc) P(=) L(" it\'s \"q\" \\ \t")])"},
      {"/// \x7f nbsp\xc2\xa0", R"(P(#) [I(doc) P(=) L(" \u{7f} nbsp\u{a0}")])"},
      {"/// caf\xc3\xa9", "P(#) [I(doc) P(=) L(\" caf\xc3\xa9\")]"},
  });
}

TEST(Lexer, RejectsWhatTheCompilerRejects) {
  struct Case {
    // A `std::string`, because one case holds a NUL byte, at which a C string would end, and
    // another is built from 256 `#` symbols.
    std::string text;
    std::size_t offset;
    const char* message;
  };
  // Offsets count bytes from zero. An unterminated literal is reported at its start, so `x "abc`
  // gives 2. An escape is reported at its backslash or, when one digit is wrong, at that digit: in
  // `"\xg0"` the `g` is at 3. Of several open delimiters the innermost is named, so `{ (a` reports
  // the parenthesis at 2.
  const std::vector<Case> cases = {
      {"x \"abc", 2, "unterminated double quote string"},
      {"b\"abc", 0, "unterminated double quote byte string"},
      {"c\"abc", 0, "unterminated C string"},
      {"r#\"abc\"", 0, "unterminated raw string"},
      {"r##\"a\"#", 0, "unterminated raw string"},
      {"r# \"x\"", 2, "found invalid character; only `#` is allowed in raw string delimitation:  "},
      {"'\\n", 0, "unterminated character literal"},
      {"b'a", 0, "unterminated byte constant"},
      {"/* a /* b */", 0, "unterminated block comment"},
      {"/** a", 0, "unterminated block doc-comment"},
      {"(]", 1, "mismatched closing delimiter: `]`"},
      {"a )", 2, "unexpected closing delimiter: `)`"},
      {"{ (a", 2, "unclosed delimiter `(`"},
      {"a `b`", 2, "unknown start of token: `"},
      {"\\", 0, "unknown start of token: \\"},
      {std::string("a \0", 3), 2, "unknown start of token: \\u{0}"},
      {"\xe2\x82\xac", 0, "unknown start of token: \xe2\x82\xac"},
      {"a \xff", 2, "invalid UTF-8 in source text"},
      {R"("\q")", 1, "unknown character escape: `q`"},
      {R"(b"\q")", 2, "unknown byte escape: `q`"},
      {R"("\x80")", 1, "out of range hex escape"},
      {R"('\x8')", 1, "numeric character escape is too short"},
      {R"("\xg0")", 3, "invalid character in numeric character escape: `g`"},
      {R"("\u{D800}")", 1, "invalid unicode character escape"},
      {R"('\u{110000}')", 1, "invalid unicode character escape"},
      {R"("\u{1234567}")", 1, "overlong unicode escape"},
      {R"("\u{}")", 1, "empty unicode escape"},
      {R"("\u{_1}")", 4, "invalid start of unicode escape: `_`"},
      {R"("\u{12")", 1, "unterminated unicode escape"},
      {R"("\u12")", 1, "incorrect unicode escape sequence"},
      {"\"a\rb\"", 2, "bare CR not allowed in string, use `\\r` instead"},
      {"r\"a\rb\"", 3, "bare CR not allowed in raw string"},
      {"b\"\xc3\xa9\"", 2, "non-ASCII character in byte string literal"},
      {"b'\xc3\xa9'", 2, "non-ASCII character in byte literal"},
      {"br\"\xc3\xa9\"", 3, "non-ASCII character in raw byte string literal"},
      {R"(b"\u{41}")", 2, "unicode escape in byte string"},
      {R"(c"a\0")", 3, "null characters in C string literals are not supported"},
      {R"(c"\u{0}")", 2, "null characters in C string literals are not supported"},
      {"'ab'", 0, "character literal may only contain one codepoint"},
      {"'\\n\\n'", 1, "character literal may only contain one codepoint"},
      {"''", 1, "empty character literal"},
      {"'''", 1, "character constant must be escaped: `'`"},
      {"'\t'", 1, "character constant must be escaped: `\\t`"},
      {"r#self", 0, "`self` cannot be a raw identifier"},
      {"r#crate", 0, "`crate` cannot be a raw identifier"},
      {"r#super", 0, "`super` cannot be a raw identifier"},
      {"r#Self", 0, "`Self` cannot be a raw identifier"},
      {"r#_", 0, "`_` cannot be a raw identifier"},
      {"'0a", 0, "lifetimes cannot start with a number"},
      {"foo\"bar\"", 0, "prefix `foo` is unknown"},
      {"x foo#bar", 2, "prefix `foo` is unknown"},
      {"br'a'", 0, "prefix `br` is unknown"},
      {"0x", 0, "no valid digits found for number"},
      {"0b_", 0, "no valid digits found for number"},
      {"0b102", 4, "invalid digit for a base 2 literal"},
      {"0o8", 2, "invalid digit for a base 8 literal"},
      {"1e", 0, "expected at least one digit in exponent"},
      {"1.5e+", 0, "expected at least one digit in exponent"},
      {"0x1.5", 0, "hexadecimal float literal is not supported"},
      {"0b1e5", 0, "binary float literal is not supported"},
      {"/// a\rb", 5, "bare CR not allowed in doc-comment"},
      {"/** a\rb */", 5, "bare CR not allowed in block doc-comment"},
      {"'r#self", 0, "`'self` cannot be a raw lifetime"},
      {"r" + std::string(256, '#') + "\"x\"" + std::string(256, '#'), 0,
       "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, but found 256"},
      {R"("\u{12g}")", 6, "invalid character in unicode escape: `g`"},
      {"b''", 2, "empty byte literal"},
      {"b'\t'", 2, "byte constant must be escaped: `\\t`"},
      {"b'ab'", 2, "byte literal may only contain one byte"},
  };
  for (const Case& c : cases) {
    const std::string& text = c.text;
    // No edition is passed, and the cases expect the rules from 2021 on: `foo"bar"` is an unknown
    // prefix here.
    auto r = lex(text, 1);
    ASSERT_TRUE(r.error.has_value()) << "accepted: " << text;
    EXPECT_EQ(r.error->message, c.message) << "input: " << text;
    EXPECT_EQ(r.error->offset, c.offset) << "input: " << text;
    // A failure leaves no partial stream, even when tokens came before the fault, as in `a )`.
    EXPECT_TRUE(r.tokens.empty());
  }
}

// The edition decides what a prefix glued to a quote or `#` means: separate
// tokens before 2021, reserved (an error) or a token of its own from 2021,
// and guarded strings reserved from 2024. What rustc does for each edition.
TEST(Lexer, EditionDecidesPrefixesAndGuardedStrings) {
  using calyxo::syntax::Edition;
  constexpr Edition E2015 = Edition::E2015, E2018 = Edition::E2018, E2021 = Edition::E2021, E2024 = Edition::E2024;
  // Either `shape` or `message` is null; a null `shape` sends the case to the error branch below,
  // where `offset` is compared as well.
  struct Case {
    const char* text;
    Edition edition;
    const char* shape;    // tokens when it lexes
    const char* message;  // else the error
    std::size_t offset;
  };
  // The same text appears under several editions to show where the meaning changes: `c"x"` is an
  // identifier and a string in 2018 but one C string literal in 2021. In 2024 `##` is refused when
  // the two touch, while `# #` and the hashes of a raw string still pass.
  const Case cases[] = {
      {"#a#b", E2018, "P(#) I(a) P(#) I(b)", nullptr, 0},
      {"#a#b", E2015, "P(#) I(a) P(#) I(b)", nullptr, 0},
      {"#a#b", E2021, nullptr, "prefix `a` is unknown", 1},
      {"k'x' f\"y\"", E2018, "I(k) L('x') I(f) L(\"y\")", nullptr, 0},
      {"c\"x\" cr\"y\"", E2018, "I(c) L(\"x\") I(cr) L(\"y\")", nullptr, 0},
      {"c\"x\" cr\"y\"", E2021, "L(c\"x\") L(cr\"y\")", nullptr, 0},
      {"'a# 'r#b", E2018, "J(') I(a) P(#) J(') I(r) P(#) I(b)", nullptr, 0},
      {"'r#b", E2021, "J(') R(b)", nullptr, 0},
      {"x 'a#", E2021, nullptr, "prefix `'a` is unknown", 2},
      {"#\"x\"# ## r#\"y\"#", E2021, "P(#) L(\"x\") P(#) J(#) P(#) L(r#\"y\"#)", nullptr, 0},
      {"a #\"x\"#", E2024, nullptr, "invalid string literal", 2},
      {"a ##\"x\"##", E2024, nullptr, "invalid string literal", 2},
      {"a ## b", E2024, nullptr, "reserved multi-hash token is forbidden", 2},
      {"# # r##\"y\"## #[a] #![b]", E2024, "P(#) P(#) L(r##\"y\"##) P(#) [I(a)] J(#) P(!) [I(b)]", nullptr, 0},
  };
  for (const Case& c : cases) {
    // The edition is the fourth argument, so the fixed span before it has to be given as well.
    auto r = lex(c.text, 1, calyxo::tokens::kCallSite, c.edition);
    const int year = c.edition == E2015 ? 2015 : c.edition == E2018 ? 2018 : c.edition == E2021 ? 2021 : 2024;
    if (c.shape) {
      ASSERT_FALSE(r.error) << c.text << " (" << year << "): " << r.error->message;
      std::string shape;
      dump_into(r.tokens, shape);
      EXPECT_EQ(shape, c.shape) << c.text << " (" << year << ")";
    } else {
      ASSERT_TRUE(r.error) << "accepted: " << c.text << " (" << year << ")";
      EXPECT_EQ(r.error->message, c.message) << c.text << " (" << year << ")";
      EXPECT_EQ(r.error->offset, c.offset) << c.text << " (" << year << ")";
    }
  }
}

// Faults the lexer never meets (it ends a string at its first unescaped
// quote, and a body never ends in a lone backslash) but the literal decoder
// still reports when handed such a body.
TEST(Lexer, BodiesOnlyTheDecoderSees) {
  using calyxo::tokens::Quote;
  // The body is the text between the quotes, and the offset counts from its start: in the two-byte
  // body `a\` the backslash is at 1.
  struct Case {
    std::string body;
    Quote quote;
    std::size_t offset;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a\\", Quote::Str, 1, "invalid trailing slash in literal"},
      {"a\"b", Quote::Str, 1, "unescaped double quote in string"},
  };
  for (const Case& c : cases) {
    std::optional<calyxo::tokens::EscapeError> e = calyxo::tokens::unescape(c.body, c.quote, nullptr);
    ASSERT_TRUE(e.has_value()) << c.body;
    EXPECT_EQ(e->message, c.message) << c.body;
    EXPECT_EQ(e->offset, c.offset) << c.body;
  }
}

TEST(Lexer, StringLiteralValue) {
  struct Case {
    const char* text;
    std::optional<std::string> value;
  };
  // A value comes back only for exactly one well-formed string literal, plain or raw; byte and C
  // strings, characters, bad escapes and two literals in a row give none. A suffix is dropped. A
  // backslash at a line end removes the newline and the white space after it, further newlines
  // included, and CRLF becomes a single newline in raw strings too. The value with a NUL is built
  // with its length, 6, since it would otherwise end after three characters.
  const std::vector<Case> cases = {
      {R"("a\nb")", "a\nb"},
      {R"("\t\r\\\0\'\"")", std::string("\t\r\\\0'\"", 6)},
      {R"("\x41\x7F")", "A\x7f"},
      {R"("\u{48}\u{e9}\u{1F600}")", "H\xc3\xa9\xf0\x9f\x98\x80"},
      {R"("\u{1_F6_00}")", "\xf0\x9f\x98\x80"},
      {"\"a\\\n    b\"", "ab"},
      {"\"a\\\r\n  \t\n b\"", "ab"},
      {"\"a\r\nb\"", "a\nb"},
      {R"("a"suffix)", "a"},
      {R"(r"a\nb")", "a\\nb"},
      {R"(r#"q"x"#)", "q\"x"},
      {"r\"a\r\nb\"", "a\nb"},
      {"\"\"", ""},
      {R"(b"a")", std::nullopt},
      {R"(c"a")", std::nullopt},
      {"'a'", std::nullopt},
      {"1", std::nullopt},
      {"ident", std::nullopt},
      {R"("\q")", std::nullopt},
      {R"("\x80")", std::nullopt},
      {R"("abc)", std::nullopt},
      {R"("a" "b")", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(string_literal_value(c.text), c.value) << "input: " << c.text;
}

TEST(Lexer, SpansAreByteOffsetsOrOneFixedSpan) {
  const std::string text = "a\n  (b, \xc3\xa9) /// d\n'x";
  TokenStream ts = lex_text(text);
  // The six are `a`, the parenthesis group, the `#` and the bracket group of the doc comment, and
  // the quote and name of the lifetime.
  ASSERT_EQ(ts.size(), 6u);
  EXPECT_EQ(line_col(text, ts[0].span), "1:1");
  EXPECT_EQ(line_col(text, ts[1].span), "2:3");  // the group: its opening delimiter
  EXPECT_EQ(ts[1].group_span, ts[1].span);
  const TokenStream& inner = ts[1].contents();
  ASSERT_EQ(inner.size(), 3u);
  EXPECT_EQ(line_col(text, inner[0].span), "2:4");
  EXPECT_EQ(line_col(text, inner[2].span), "2:7");
  // Columns count characters, not bytes: the two-byte `é` at column 7 moves the comment to 10, not
  // 11. The tokens made from the doc comment share its position, as the literal in the next check
  // shows.
  EXPECT_EQ(line_col(text, ts[2].span), "2:10");  // doc comment's `#`
  EXPECT_EQ(line_col(text, ts[3].contents()[2].span), "2:10");
  EXPECT_EQ(line_col(text, ts[4].span), "3:1");  // lifetime `'`
  // The lifetime's name has the position of its quote, not its own place one byte later.
  EXPECT_EQ(line_col(text, ts[5].span), "3:1");
  // Span 0 is no place in the text, which is why real source is lexed with a base of 1: its first
  // byte then has span 1.
  EXPECT_EQ(line_col(text, 0), "call-site");

  auto fixed = lex("a (b [c])", 0, 42);
  ASSERT_FALSE(fixed.error);
  // A list of streams still to visit takes the place of recursion. The pointers stay valid because
  // `fixed` is not changed during the walk.
  std::vector<const TokenStream*> todo = {&fixed.tokens};
  std::size_t seen = 0;
  while (!todo.empty()) {
    const TokenStream* s = todo.back();
    todo.pop_back();
    for (const TokenTree& t : *s) {
      EXPECT_EQ(t.span, 42u);
      ++seen;
      if (t.is_group()) {
        EXPECT_EQ(t.group_span, 42u);
        todo.push_back(&t.contents());
      }
    }
  }
  // `a`, the outer group, `b`, the inner group and `c`; the count shows that the walk reached the
  // innermost level.
  EXPECT_EQ(seen, 5u);
}

TEST(Lexer, PrintedTokensLexBackToTheSameTokens) {
  const char* text = R"(#[derive(Debug)] pub(crate) struct S<'a, T: ?Sized + 'a> where T: Fn(u8) -> u8 {
    /// doc
    a: &'a [u8; 1 << 3], b: ::std::option::Option<r#type>, c: [char; 'x' as usize],
})";
  TokenStream first = lex_text(text);
  std::string printed = print_tokens(first);
  TokenStream second = lex_text(printed);
  // Compares tokens and not text, so the printer may space things as it likes as long as `::`,
  // `->`, `<<`, lifetimes and raw identifiers survive.
  EXPECT_TRUE(calyxo::tokens::tokens_equal(first, second)) << printed;
}

// Releases a deep chain of groups one level at a time: destroying it in one
// go would recurse once per level.
void release_iteratively(TokenStream& ts) {
  // Holds a second owner for each nested stream, so that clearing `ts` destroys just the outermost
  // token. The walk follows the first token of each level and ends at an empty stream or one that
  // starts with something else.
  std::vector<std::shared_ptr<const TokenStream>> chain;
  const TokenStream* s = &ts;
  while (!s->empty() && s->front().is_group()) {
    chain.push_back(s->front().stream);
    s = chain.back().get();
  }
  ts.clear();
  // Must go from the outside in. When a link is released, the stream inside it is still held by
  // the next link, so destruction stops after one level. From the inside out, each parent would
  // still own its child, and the last reset would free the whole chain recursively.
  for (auto& link : chain) link.reset();
}

TEST(Lexer, FiftyThousandNestedGroupsNeedNoRecursion) {
  constexpr std::size_t kDepth = 50000;
  std::string text(kDepth, '(');
  text += "x";
  text.append(kDepth, ')');
  auto r = lex(text, 1);
  ASSERT_FALSE(r.error) << r.error->message;
  std::size_t depth = 0;
  const TokenStream* s = &r.tokens;
  while (s->size() == 1 && s->front().is_group(Delimiter::Parenthesis)) {
    // A span is the base plus the byte offset. With base 1, the parenthesis at depth 0 has offset
    // 0 and span 1.
    EXPECT_EQ(s->front().span, depth + 1);
    s = &s->front().contents();
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  ASSERT_EQ(s->size(), 1u);
  EXPECT_TRUE(s->front().is_ident("x"));
  // Has to run before `r` goes out of scope, as its destructor would otherwise recurse through the
  // 50000 levels. `s` points into the released streams from here on and must not be used again.
  release_iteratively(r.tokens);

  std::string unclosed(kDepth, '[');
  auto bad = lex(unclosed, 1);
  ASSERT_TRUE(bad.error);
  // The innermost bracket is the one reported; it is the last byte, at offset 49999.
  EXPECT_EQ(bad.error->offset, kDepth - 1);
}

}  // namespace
