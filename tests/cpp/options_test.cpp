// The option reader: the grammar of nested meta items, value conversion by
// kind, key matching and suggestions, with every diagnostic's text and place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/internal_error.hpp"
#include "diagnostics/macro_error.hpp"
#include "options/nested_meta.hpp"
#include "options/reader.hpp"
#include "options/suggest.hpp"
#include "support/rust_text.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "tokens/token.hpp"

namespace {

namespace tokens = calyxo::tokens;
namespace diagnostics = calyxo::diagnostics;
namespace options = calyxo::options;
namespace syntax = calyxo::syntax;
using tokens::TokenStream;
using tokens::TokenTree;
using options::KeyDescription;
using options::RecordDescription;
using options::UnknownKeys;
using options::ValueKind;

// A parse fault is a single message at a single span, unlike a `MacroError`, which can hold
// several diagnostics. The position is looked up in `text`, so it must be the text that was lexed.
std::string diag_text(std::string_view text, const syntax::ParseError& e) {
  return e.message + " @ " + line_col(text, e.span);
}

// Keeps the diagnostics apart and in order, so callers choose how to join them. Only the first
// span of each is shown, and a missing span is spelled out.
std::vector<std::string> diag_texts(std::string_view text, const diagnostics::MacroError& e) {
  std::vector<std::string> out;
  for (const diagnostics::Diagnostic& d : e.diagnostics())
    out.push_back(d.message + " @ " + (d.span ? line_col(text, d.span->first) : std::string("no span")));
  return out;
}

// ---- Grammar ---------------------------------------------------------------

// Items as "key", "key(..)", "key=" or "lit:<text>".
std::string summary(const std::vector<options::NestedMeta>& items) {
  std::string out;
  for (const options::NestedMeta& item : items) {
    if (!out.empty()) out += " ";
    // Literals are handled first because `meta()` is dereferenced below without a check. The sign
    // is a flag beside the literal: `-2.5` is stored as `2.5` with `minus` set, and is put
    // together again here.
    if (const options::LitItem* lit = item.lit()) {
      out += "lit:" + std::string(lit->minus ? "-" : "") + lit->lit.text;
      continue;
    }
    const options::Meta& m = *item.meta();
    // The key's text leaves out a leading `::`, so `::crate = "x"` and `crate = "x"` both give
    // `crate=`.
    out += m.key_text();
    // The kind of bracket is dropped: `c(d)`, `e[f]` and `g{h}` all end in `(..)`. A bare word
    // gets no suffix.
    if (m.form == options::MetaForm::List) out += "(..)";
    if (m.form == options::MetaForm::NameValue) out += "=";
  }
  return out;
}

// One `expected` serves both outcomes, so a row that parses when it should fail, or the reverse,
// shows up as a text mismatch.
struct GrammarCase {
  const char* input;
  const char* expected;  // summary, or "message @ line:col"
};

// Several rows come in pairs that mark a boundary. One trailing comma is accepted, but a second
// one needs an item at 1:3. `true` alone is a literal, while before `=` it is read as a key and
// refused as a keyword. `unsafe` stands only as a single word: in `unsafe::x` the item ends after
// it, so a comma is expected at 1:7. Where the input ends too early there is no token to point at,
// and the fault falls on the call site.
TEST(NestedMetaGrammar, ItemsAndFaults) {
  const GrammarCase cases[] = {
      {"", ""},
      {"a, b = 1, c(d), e[f], g{h},", "a b= c(..) e(..) g(..)"},
      // Literal items, negative numbers included.
      {R"("x", r"y", b"z", 'c', 1, -2, -2.5, 1u8)", R"(lit:"x" lit:r"y" lit:b"z" lit:'c' lit:1 lit:-2 lit:-2.5 lit:1u8)"},
      {"true, false", "lit:true lit:false"},
      {"true = 1", "expected identifier, found keyword `true` @ 1:1"},
      {"a, false = 1", "expected identifier, found keyword `false` @ 1:4"},
      {R"(-"x")", "expected identifier or literal @ 1:1"},
      {"-x", "expected identifier or literal @ 1:1"},
      // Paths: leading `::`, keywords allowed as segments, raw identifiers.
      {R"(::crate = "x", a::crate = "x", self::x, super, Self, x::self::Self)",
       "crate= a::crate= self::x super Self x::self::Self"},
      {R"(r#as = "x", r#type = "X", default, union)", "r#as= r#type= default union"},
      {"unsafe", "unsafe"},
      {"unsafe::x", "expected `,` @ 1:7"},
      {"::unsafe", "expected identifier, found keyword `unsafe` @ 1:3"},
      {R"(type = "X")", "expected identifier, found keyword `type` @ 1:1"},
      {"_ = 1", "expected identifier, found keyword `_` @ 1:1"},
      {"ok, as = 1", "expected identifier, found keyword `as` @ 1:5"},
      {"a::type", "expected path segment after `::` @ 1:4"},
      {"a::_", "expected path segment after `::` @ 1:4"},
      {"a::unsafe", "expected path segment after `::` @ 1:4"},
      {"a::b::", "expected path segment after `::` @ call-site"},
      // Items that start with neither an identifier nor a literal.
      {"=", "expected identifier or literal @ 1:1"},
      {"a,,", "expected identifier or literal @ 1:3"},
      {"::=", "expected identifier or literal @ 1:1"},
      {"#[x]", "expected identifier or literal @ 1:1"},
      // The whole content must be consumed.
      {"a b", "expected `,` @ 1:3"},
      {"a(1) = 2", "expected `,` @ 1:6"},
      {"a : b", "expected `,` @ 1:3"},
  };
  for (const GrammarCase& c : cases) {
    syntax::PResult<std::vector<options::NestedMeta>> r = options::parse_nested_meta_list(lex_text(c.input));
    EXPECT_EQ(r ? summary(*r) : diag_text(c.input, r.error()), c.expected) << c.input;
  }
}

// An item's span is that of its first token, even where `key_text` omits it: `::crate` starts at
// 1:1 but its key reads `crate`. A negative literal likewise starts at its sign.
TEST(NestedMetaGrammar, SpansAndKeyText) {
  const char* text = R"(::crate = "x", r#as, -1)";
  syntax::PResult<std::vector<options::NestedMeta>> r = options::parse_nested_meta_list(lex_text(text));
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ(line_col(text, (*r)[0].span()), "1:1");  // the leading `::`
  EXPECT_EQ((*r)[0].meta()->key_text(), "crate");
  EXPECT_EQ(line_col(text, (*r)[1].span()), "1:16");
  // The raw marker is kept on the identifier as a flag.
  EXPECT_TRUE((*r)[1].meta()->path.segments[0].ident.raw);
  EXPECT_EQ(line_col(text, (*r)[2].span()), "1:22");  // the `-`
}

TEST(NestedMetaGrammar, GroupEndIsReportedAtTheGroup) {
  const char* text = "(a::)";
  TokenStream s = lex_text(text);
  ASSERT_EQ(s.size(), 1u);
  // The cursor starts inside the parentheses, so the missing segment is found at the end of a
  // group and not at the end of the whole input.
  syntax::PResult<std::vector<options::NestedMeta>> r = options::parse_nested_meta_list(syntax::Cursor::enter(s[0]));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "expected path segment after `::`");
  // In the table above, `a::b::` with nothing after it falls back to the call site. Inside a group
  // a better place is known, and it must be used.
  EXPECT_NE(r.error().span, tokens::kCallSite);
}

// This parser takes a narrower grammar than `parse_nested_meta_list`: literals such as `"x"`,
// `true` and `-1`, and the bare word `unsafe`, are accepted there and refused here. Path keywords
// such as `crate` and `self`, and raw identifiers, are still allowed. Only success or failure is
// compared, not the message.
TEST(MetaListStrictPaths, RefusesLiteralsAndKeywords) {
  const struct {
    const char* input;
    bool parses;
  } cases[] = {
      {R"(rename = "x", skip_serializing_if = "f",)", true},
      {"crate, self::x, r#type, a::b(c), d[e]", true},
      {"", true},
      {R"("x", skip_serializing_if = "f")", false},
      {"true", false},
      {"-1", false},
      {"unsafe", false},
      {"type = 1", false},
      {"_", false},
      {"a::type", false},
      {"a b", false},
  };
  for (const auto& c : cases) {
    syntax::PResult<std::vector<options::Meta>> r = options::parse_meta_list_strict_paths(lex_text(c.input));
    EXPECT_EQ(r.ok(), c.parses) << c.input;
  }
  syntax::PResult<std::vector<options::Meta>> r =
      options::parse_meta_list_strict_paths(lex_text(R"(a = 1, b(x), c::d)"));
  ASSERT_TRUE(r);
  // The size is asserted first because the three items are then read by index.
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].form, options::MetaForm::NameValue);
  EXPECT_EQ((*r)[1].form, options::MetaForm::List);
  EXPECT_EQ((*r)[2].key_text(), "c::d");
}

// ---- Reading a list --------------------------------------------------------

constexpr KeyDescription kAllKinds[] = {
    {"ty", ValueKind::OptionalType},  {"path", ValueKind::OptionalPath}, {"on", ValueKind::OptionalBool},
    {"flag", ValueKind::Flag},        {"text", ValueKind::OptionalText}, {"over", ValueKind::OptionalTextOverride},
};
// Both descriptions share one key table and differ only in how unknown keys are treated, so a
// difference between their results comes from that setting.
constexpr RecordDescription kRejecting{kAllKinds, UnknownKeys::Reject};
constexpr RecordDescription kIgnoring{kAllKinds, UnknownKeys::Ignore};

// The values read, as "key=value" in declared order.
std::string values_summary(const options::RecordValues& values) {
  std::string out;
  // Values and `kAllKinds` are matched by index, so this works only for records read with that
  // table. The output follows the order of the table, not the order in the input.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const options::Value& v = values[i];
    // An empty alternative means that the key was not given.
    if (std::holds_alternative<std::monostate>(v)) continue;
    if (!out.empty()) out += " ";
    out += std::string(kAllKinds[i].key);
    // A value holds one alternative, so at most one of these tests adds text. A flag matches none
    // of them and leaves just its key, as `flag`.
    if (const auto* t = std::get_if<syntax::Type>(&v)) out += "=" + print_tokens(syntax::to_tokens(*t));
    if (const auto* p = std::get_if<syntax::Path>(&v)) out += "=" + print_tokens(syntax::to_tokens(*p));
    if (const auto* b = std::get_if<bool>(&v)) out += *b ? "=true" : "=false";
    if (const auto* s = std::get_if<std::string>(&v)) out += "=[" + *s + "]";
    // A bare `over` prints like a flag, while `over = "x"` prints `over=[x]`, so the two forms
    // stay distinguishable.
    if (const auto* o = std::get_if<options::TextOverride>(&v)) out += o->text ? "=[" + *o->text + "]" : "";
  }
  return out;
}

// The record's values, or its diagnostics joined by " | ".
std::string read_list(std::string_view text, const RecordDescription& d) {
  syntax::PResult<std::vector<options::NestedMeta>> items = options::parse_nested_meta_list(lex_text(text));
  // The prefix separates a list that did not parse from one that parsed but held bad options. A
  // row that expects no prefix therefore also shows that its outer list is valid.
  if (!items) return "parse: " + diag_text(text, items.error());
  diagnostics::Result<options::RecordValues> r = options::read_from_list(d, *items);
  // A failed read yields only its diagnostics; values converted before the fault are not shown.
  if (r) return values_summary(*r);
  std::string out;
  for (const std::string& s : diag_texts(text, r.error())) out += (out.empty() ? "" : " | ") + s;
  return out;
}

// `expected` is what `read_list` returns: the values as text, or the diagnostics joined by " | ".
struct ReadCase {
  const char* input;
  const char* expected;
};

// Covers the accepted spellings of each kind. A path may be quoted or bare, a bool may be a word,
// a literal or a string, and raw strings work like plain ones. Text is compared after its escapes
// are resolved: `a\"b\\c` in the source becomes `a"b\c`.
TEST(ReadFromList, ValuesByKind) {
  const ReadCase cases[] = {
      {"", ""},
      {R"(ty = "Vec<u8>", path = "::a::b", on, flag, text = "t", over)",
       "ty=Vec<u8> path=::a::b on=true flag text=[t] over"},
      {"path = ::a::b", "path=::a::b"},
      {R"(path = r"a::b<T>")", "path=a::b<T>"},
      {R"(ty = r#"&'a str"#)", "ty=&'a str"},
      {"on = false", "on=false"},
      {R"(on = "true")", "on=true"},
      {R"(on = "false")", "on=false"},
      {R"(text = "a\"b\\c")", R"(text=[a"b\c])"},
      {R"(over = "'a + 'b")", "over=['a + 'b]"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_list(c.input, kRejecting), c.expected) << c.input;
}

// A wrong form is reported at the key and a wrong value at the value: for `ty` these are columns 1
// and 6. A list is parsed before its form is refused, so `on(true)` gets the format message at 1:1
// but `ty(=)` gets the grammar fault at 1:4. Strings are tried as a complete type or path, so
// trailing tokens as in `u8 u8`, an empty string or a suffix on the literal all fail.
TEST(ReadFromList, ConversionDiagnostics) {
  const ReadCase cases[] = {
      // Forms a kind does not take.
      {"ty", "Unexpected meta-item format `word` @ 1:1"},
      {"path", "Unexpected meta-item format `word` @ 1:1"},
      {"text", "Unexpected meta-item format `word` @ 1:1"},
      {"ty(x)", "Unexpected meta-item format `list` @ 1:1"},
      {"on(true)", "Unexpected meta-item format `list` @ 1:1"},
      {"flag()", "Unexpected meta-item format `list` @ 1:1"},
      {"over(a = 1)", "Unexpected meta-item format `list` @ 1:1"},
      // A list that does not parse reports its own fault instead.
      {"ty(=)", "expected identifier or literal @ 1:4"},
      {"flag(a b)", "expected `,` @ 1:8"},
      // Strings that are not one type or path.
      {R"(ty = "Vec<")", "Unknown literal value `Vec<` @ 1:6"},
      {R"(ty = "u8 u8")", "Unknown literal value `u8 u8` @ 1:6"},
      {R"(ty = "")", "Unknown literal value `` @ 1:6"},
      {R"(ty = "u8"x)", "Unknown literal value `u8` @ 1:6"},
      {R"(ty = "u8\n[")", "Unknown literal value `u8\n[` @ 1:6"},  // escapes resolved
      {R"(path = "a b")", "Unknown literal value `a b` @ 1:8"},
      {R"(path = "Vec<u8>, x")", "Unknown literal value `Vec<u8>, x` @ 1:8"},
      {R"(on = "no")", "Unknown literal value `no` @ 1:6"},
      {R"(on = "True")", "Unknown literal value `True` @ 1:6"},
      // Literal kinds.
      {"ty = 1", "Unexpected type `int` @ 1:6"},
      {"path = 5", "Unexpected type `int` @ 1:8"},
      {"on = 'y'", "Unexpected type `char` @ 1:6"},
      {"on = 1.5", "Unexpected type `float` @ 1:6"},
      {"flag = true", "Unexpected type `bool` @ 1:8"},
      {R"(flag = "x")", "Unexpected type `string` @ 1:8"},
      {"flag = b'x'", "Unexpected type `byte` @ 1:8"},
      {"text = true", "Unexpected type `bool` @ 1:8"},
      {R"(text = b"x")", "Unexpected type `byte string` @ 1:8"},
      {R"(text = c"x")", "Unexpected type `unknown` @ 1:8"},
      {"text = 'c'", "Unexpected type `char` @ 1:8"},
      {"over = 1", "Unexpected type `int` @ 1:8"},
      {"text = -1", "Unexpected type `int` @ 1:8"},
      // A literal's diagnostic sits at the literal, not at attributes before it.
      {"text = #[a] 1", "Unexpected type `int` @ 1:13"},
      {"text = #[a] -1", "Unexpected type `int` @ 1:13"},
      {"flag = #[a] true", "Unexpected type `bool` @ 1:13"},
      {R"(on = #[a] "no")", "Unknown literal value `no` @ 1:11"},
      // Expression kinds.
      {"ty = Vec", "Unexpected type `path` @ 1:6"},
      {"over = f", "Unexpected type `path` @ 1:8"},
      {"path = f()", "Unexpected type `call` @ 1:8"},
      {"text = 1 + 2", "Unexpected type `binary` @ 1:8"},
      {"text = [1]", "Unexpected type `array` @ 1:8"},
      {"text = (1, 2)", "Unexpected type `tuple` @ 1:8"},
      {"text = (1)", "Unexpected type `paren` @ 1:8"},
      {"on = !x", "Unexpected type `unary` @ 1:6"},
      {"flag = &x", "Unexpected type `reference` @ 1:8"},
      {"ty = m!()", "Unexpected type `macro` @ 1:6"},
      {"ty = a.b", "Unexpected type `field` @ 1:6"},
      {"path = { x }", "Unexpected type `block` @ 1:8"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_list(c.input, kRejecting), c.expected) << c.input;
}

// Keys are matched before values are read, which is why `nope(=)` reports only the unknown key,
// whereas `ty(=)` reports its contents. A leading `::` is ignored in matching, but a prefix such
// as `a::` is part of the key and makes `a::text` unknown.
TEST(ReadFromList, KeysLiteralsAndOrder) {
  const ReadCase cases[] = {
      {R"("x")", "Unexpected meta-item format `literal` @ 1:1"},
      {"-1", "Unexpected meta-item format `literal` @ 1:1"},
      {"true", "Unexpected meta-item format `literal` @ 1:1"},
      {"nope = 1", "Unknown field: `nope` @ 1:1"},
      {"texx = 1", "Unknown field: `texx`. Did you mean `text`? @ 1:1"},
      // The value of an unknown key is never looked at.
      {"nope(=)", "Unknown field: `nope` @ 1:1"},
      {R"(a::text = "x")", "Unknown field: `a::text` @ 1:1"},
      {R"(::text = "x")", "text=[x]"},
      // A repeated key keeps the first value and leaves the second unread.
      {R"(text = "a", text = 1)", "Duplicate field `text` @ 1:13"},
      // A key whose value failed still counts as given.
      {R"(ty = 1, ty = "u8")", "Unexpected type `int` @ 1:6 | Duplicate field `ty` @ 1:9"},
      // Every item is read; diagnostics come in item order.
      {R"("x", ty, nope = 1, flag = 1, on = "no", on)",
       "Unexpected meta-item format `literal` @ 1:1 | Unexpected meta-item format `word` @ 1:6 | "
       "Unknown field: `nope` @ 1:10 | Unexpected type `int` @ 1:27 | Unknown literal value `no` @ 1:35 | "
       "Duplicate field `on` @ 1:41"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_list(c.input, kRejecting), c.expected) << c.input;
}

// Only unknown keys are let through. Literal items, repeated declared keys and wrong forms of
// declared keys give the same diagnostics as in the rejecting record.
TEST(ReadFromList, IgnoredUnknownKeysPassUnread) {
  const ReadCase cases[] = {
      {R"(rename = "x", skip, bound(=), a::b = !x, text = "t")", "text=[t]"},
      {R"(rename = "x", "lit")", "Unexpected meta-item format `literal` @ 1:15"},
      {R"(text = "a", text = "b")", "Duplicate field `text` @ 1:13"},
      {"ty", "Unexpected meta-item format `word` @ 1:1"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(read_list(c.input, kIgnoring), c.expected) << c.input;
}

TEST(ReadFromList, ConversionDiagnosticNamesItsKey) {
  const char* text = "on = 1";
  auto items = options::parse_nested_meta_list(lex_text(text));
  ASSERT_TRUE(items);
  diagnostics::Result<options::RecordValues> r = options::read_from_list(kRejecting, *items);
  ASSERT_FALSE(r);
  ASSERT_EQ(r.error().diagnostics().size(), 1u);
  // The key is kept as a location beside the message and is not part of the text, which is why the
  // expected strings above never name it for a value that fails to convert.
  EXPECT_EQ(r.error().diagnostics()[0].location, std::vector<std::string>{"on"});
}

// The reader tracks the keys it has seen one bit a key, up to the most a
// record may have; first uses and duplicates are told apart at every bit,
// and a description past that size is the core's own fault.
TEST(ReadFromList, DuplicatesFoundAmongTheMostKeys) {
  std::vector<std::string> names;
  // The rows below use `k0` to `k7`, so `kMaxKeys` must be at least 8; with a lower limit some of
  // them would be unknown fields.
  for (std::size_t i = 0; i < options::kMaxKeys; ++i) names.push_back("k" + std::to_string(i));
  std::vector<KeyDescription> keys;
  for (const std::string& n : names) keys.push_back({n, ValueKind::Flag});
  const RecordDescription d{keys, UnknownKeys::Reject};
  // The second row repeats a key after a lower one was seen, and the third has two repeats at
  // opposite ends. Each repeat is reported where it stands: in the third row keys start every four
  // columns, so the second `k0` is at 13 and the second `k7` at 17.
  const ReadCase cases[] = {
      {"k2, k6, k7", ""},
      {"k6, k2, k6", "Duplicate field `k6` @ 1:9"},
      {"k7, k0, k1, k0, k7", "Duplicate field `k0` @ 1:13 | Duplicate field `k7` @ 1:17"},
  };
  for (const ReadCase& c : cases) {
    auto items = options::parse_nested_meta_list(lex_text(c.input));
    ASSERT_TRUE(items) << c.input;
    diagnostics::Result<options::RecordValues> r = options::read_from_list(d, *items);
    std::string got;
    if (!r) {
      for (const std::string& m : diag_texts(c.input, r.error())) got += (got.empty() ? "" : " | ") + m;
    } else {
      std::size_t present = 0;
      // Counts the flags that were set. Only the first row succeeds and gets here, and it names
      // three keys, so a mark set for the wrong number of keys would show.
      for (const options::Value& v : *r) present += std::holds_alternative<options::Present>(v) ? 1 : 0;
      EXPECT_EQ(present, 3u) << c.input;
    }
    EXPECT_EQ(got, c.expected) << c.input;
  }

  // Brings the table to `kMaxKeys + 1` entries. A new description is built afterwards, because `d`
  // was made before the table grew.
  keys.push_back({"one_too_many", ValueKind::Flag});
  const RecordDescription too_large{keys, UnknownKeys::Reject};
  // The input is valid and names just one key, so the size of the description is the only reason
  // left for the exception.
  auto items = options::parse_nested_meta_list(lex_text("k0"));
  ASSERT_TRUE(items);
  try {
    (void)options::read_from_list(too_large, *items);
    // Reached only if no exception was thrown; without it the test would pass silently in that
    // case.
    ADD_FAILURE() << "read a record past the limit";
  } catch (const calyxo::diagnostics::InternalError& e) {
    EXPECT_EQ(std::string(e.what()),
              "option record of " + std::to_string(options::kMaxKeys + 1) + " keys, more than the reader holds");
  }
}

// Adds a group's own span before those of its contents, at every depth, so no token escapes the
// checks below.
void collect_spans(const TokenStream& s, std::vector<tokens::SpanId>& out) {
  for (const TokenTree& t : s) {
    out.push_back(t.span);
    if (t.is_group()) collect_spans(t.contents(), out);
  }
}

// The text inside a string has no place of its own in the source, so every token parsed from it
// must carry the literal's span. That includes groups and tokens nested in them.
TEST(ReadFromList, TypesAndPathsFromStringsTakeTheLiteralsSpan) {
  const char* text = R"x(ty = "(u8, [Vec<u8>; 2])", path = "::a::b<T>")x";
  auto items = options::parse_nested_meta_list(lex_text(text));
  ASSERT_TRUE(items);
  diagnostics::Result<options::RecordValues> r = options::read_from_list(kRejecting, *items);
  ASSERT_TRUE(r);
  std::vector<tokens::SpanId> spans;
  collect_spans(syntax::to_tokens(std::get<syntax::Type>((*r)[0])), spans);
  // The ten are the parenthesis group, `u8`, the comma, the bracket group, and in it `Vec`, `<`,
  // `u8`, `>`, `;` and `2`. The count guards the loop below, which would pass on an empty list.
  ASSERT_EQ(spans.size(), 10u);
  for (tokens::SpanId s : spans) EXPECT_EQ(line_col(text, s), "1:6");
  // Emptied so the path's tokens are counted alone: four colons, `a`, `b`, `<`, `T` and `>` make
  // nine.
  spans.clear();
  collect_spans(syntax::to_tokens(std::get<syntax::Path>((*r)[1])), spans);
  ASSERT_EQ(spans.size(), 9u);
  for (tokens::SpanId s : spans) EXPECT_EQ(line_col(text, s), "1:35");
}

// `key = ⟦...⟧` with the value wrapped in `depth` invisible groups, the form
// in which a declarative macro's expression fragment arrives.
TokenStream wrapped_value(const char* key, std::string_view value, int depth) {
  // Key and value are lexed separately, so their spans do not refer to one common text. The
  // expectations that use this helper therefore contain messages without positions.
  TokenStream out = lex_text(std::string(key) + " =");
  TokenStream inner = lex_text(value);
  // Each pass wraps the previous result once more; a depth of 0 would leave the value bare. The
  // groups all get span 99, so a test can tell a report at a group from one at its content.
  for (int i = 0; i < depth; ++i) inner = TokenStream{tokens::make_group(tokens::Delimiter::None, inner, 99)};
  out.insert(out.end(), inner.begin(), inner.end());
  return out;
}

// Wrapping must change nothing: values are read through one, two or three groups, and a wrong
// value is still named by what is inside, as `int` or `path`, and not as some kind of group.
TEST(ReadFromList, InvisibleGroupsAreLookedThrough) {
  const struct {
    const char* key;
    const char* value;
    int depth;
    const char* expected;
  } cases[] = {
      {"text", R"("x")", 1, "text=[x]"},
      {"text", R"("x")", 3, "text=[x]"},
      {"ty", R"("Vec<u8>")", 2, "ty=Vec<u8>"},
      {"path", "::a::b", 2, "path=::a::b"},
      {"on", "false", 1, "on=false"},
      {"flag", "1", 2, "Unexpected type `int`"},
      {"text", "f", 2, "Unexpected type `path`"},
  };
  for (const auto& c : cases) {
    auto items = options::parse_nested_meta_list(wrapped_value(c.key, c.value, c.depth));
    ASSERT_TRUE(items) << items.error().message;
    diagnostics::Result<options::RecordValues> r = options::read_from_list(kRejecting, *items);
    // Only the first message is compared, since each input has a single item.
    std::string got = r ? values_summary(*r) : r.error().diagnostics()[0].message;
    EXPECT_EQ(got, c.expected) << c.key << " " << c.value << " x" << c.depth;
    if (!r) {
      // Reported at the wrapped expression, not at the group.
      ASSERT_TRUE(r.error().diagnostics()[0].span);
      EXPECT_NE(r.error().diagnostics()[0].span->first, 99u);
    }
  }
}

// ---- Suggestions -----------------------------------------------------------

TEST(Suggest, JaroWinklerValues) {
  // `serialise_as` scores lower than one changed letter suggests. Its second `s` pairs with the
  // final `s` of `serialize_as`, which puts the matched letters after it out of order. That counts
  // as two transpositions among 11 matches: (11/12 + 11/12 + 9/11) / 3 = 0.8838, and the prefix
  // lifts it to 0.9303.
  const struct {
    const char* a;
    const char* b;
    double expected;
  } cases[] = {
      {"crat", "crate", 0.96},
      {"schema", "schemars", 0.95},
      {"serialise_as", "serialize_as", 0.9303030303030303},
      {"default", "no_default", 0.9},
      {"crtae", "crate", 0.9466666666666665},    // one transposition
      {"crâte", "crate", 0.8933333333333333},    // counted in characters, not bytes
      {"schexyz", "schemars", 0.6904761904761904},  // Jaro below 0.7: no prefix boost
      {"with", "no_default", 0.0},
      {"", "", 1.0},
      {"", "a", 0.0},
  };
  // The scores are repeating fractions computed in floating point, so they are compared within a
  // small tolerance and not for equality.
  for (const auto& c : cases) EXPECT_NEAR(options::jaro_winkler(c.a, c.b), c.expected, 1e-12) << c.a << " " << c.b;
}

// The rows bracket the cutoff without fixing its exact value: `schexyz` scores about 0.69 against
// `schemars` and gets no suggestion, while `default` scores 0.9 against `no_default` and does.
TEST(Suggest, ChoosesAmongDeclaredKeys) {
  const std::string_view serde_as_keys[] = {"r#as", "deserialize_as", "serialize_as", "no_default"};
  const std::string_view container_keys[] = {"crate", "schemars"};
  // Against `ab` both keys match 2 of 3 characters with the same prefix, so their scores are equal
  // and only the order of declaration can decide.
  const std::string_view tied[] = {"abx", "aby"};
  const struct {
    const char* text;
    std::span<const std::string_view> keys;
    const char* expected;  // "" for none
  } cases[] = {
      {"crat", container_keys, "crate"},
      {"schema", container_keys, "schemars"},
      {"path", container_keys, ""},
      {"schexyz", container_keys, ""},
      {"serialise_as", serde_as_keys, "serialize_as"},
      {"default", serde_as_keys, "no_default"},
      {"with", serde_as_keys, ""},
      {"r#ass", serde_as_keys, "r#as"},
      {"ab", tied, "abx"},  // a tie goes to the key declared first
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> s = options::did_you_mean(c.text, c.keys);
    // No suggestion is turned into an empty string. That is unambiguous here because none of the
    // declared keys is empty.
    EXPECT_EQ(s ? std::string(*s) : std::string(), c.expected) << c.text;
  }
}

}  // namespace
