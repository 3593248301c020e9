// The input and output record formats of bridge/protocol.h: opaque groups (groups
// whose contents the compiler host does not send) are decoded as empty
// groups that can only be handed back by reference, runs of generated
// call-site tokens are sent as text that lexes back to the same tokens, and
// the derives give the same output whether or not the item's body is sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/abi.h"
#include "bridge/buffer.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/records.hpp"
#include "support/input_records.hpp"
#include "support/rust_text.hpp"
#include "syntax/lexer.hpp"
#include "tokens/token.hpp"

namespace {

namespace tokens = calyxo::tokens;
namespace bridge = calyxo::bridge;
using tokens::Delimiter;
using tokens::TokenStream;
using tokens::TokenTree;
using Status = calyxo::diagnostics::Status;

// The message of a failed status, empty for success.
std::string message(const Status& st) { return st.ok() ? std::string() : st.error().diagnostics()[0].message; }

// ---- Writing input records ------------------------------------------------

struct Records {
  std::string bytes;
  Records& ident(std::string_view t) {
    bridge::RecordWriter(bytes).ident(t, false);
    return *this;
  }
  Records& punct(char c) {
    bridge::RecordWriter(bytes).punct(c, false);
    return *this;
  }
  Records& open(Delimiter d) {
    bridge::RecordWriter(bytes).open(d);
    return *this;
  }
  Records& close() {
    bridge::RecordWriter(bytes).close();
    return *this;
  }
  Records& opaque(Delimiter d) {
    bridge::RecordWriter(bytes).opaque(d);
    return *this;
  }
  const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(bytes.data()); }
};

// One line per tree in preorder: "depth kind text #handle", groups as
// "(" / "{" / "[" / "<none>", opaque groups marked "opaque".
void describe(const TokenStream& s, int depth, std::vector<std::string>& out) {
  for (const TokenTree& t : s) {
    std::string line = std::to_string(depth) + " ";
    if (t.is_group()) {
      static constexpr const char* kOpen[] = {"(", "{", "[", "<none>"};
      line += kOpen[static_cast<int>(t.delim)];
      if (t.opaque) line += " opaque";
    } else {
      line += t.text;
    }
    line += " #" + std::to_string(t.origin);
    // Every decoded token's spans are its handle.
    EXPECT_EQ(t.span, static_cast<tokens::SpanId>(t.origin)) << line;
    EXPECT_EQ(t.group_span, static_cast<tokens::SpanId>(t.origin)) << line;
    out.push_back(line);
    if (t.is_group()) describe(t.contents(), depth + 1, out);
  }
}

TEST(Buffer, OpaqueGroupsAreOneTreeWithNoContents) {
  const struct {
    const char* name;
    Records input;
    std::int32_t first_handle;
    std::vector<std::string> expected;
  } cases[] = {
      {"body last",
       Records().ident("struct").ident("S").opaque(Delimiter::Brace),
       1,
       {"0 struct #1", "0 S #2", "0 { opaque #3"}},
      // The tokens after an opaque group number on without a gap.
      {"tokens after it",
       Records().ident("T").opaque(Delimiter::Parenthesis).punct(';'),
       1,
       {"0 T #1", "0 ( opaque #2", "0 ; #3"}},
      {"inside a sent group",
       Records().open(Delimiter::Bracket).opaque(Delimiter::None).ident("x").close().ident("y"),
       1,
       {"0 [ #1", "1 <none> opaque #2", "1 x #3", "0 y #4"}},
      // The item buffer numbers on after the argument buffer.
      {"second buffer", Records().opaque(Delimiter::Bracket).ident("z"), 7, {"0 [ opaque #7", "0 z #8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t next = c.first_handle;
    TokenStream out;
    Status st = bridge::decode_input(c.input.data(), c.input.bytes.size(), next, out);
    ASSERT_TRUE(st.ok()) << message(st);
    std::vector<std::string> lines;
    describe(out, 0, lines);
    EXPECT_EQ(lines, c.expected);
    EXPECT_EQ(next, c.first_handle + static_cast<std::int32_t>(c.expected.size()));
  }
}

TEST(Buffer, MalformedInputRecordsAreRejected) {
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"no delimiter", std::string("\x05", 1), "malformed input buffer"},
      {"bad delimiter", std::string("\x05\x04", 2), "malformed input buffer"},
      {"closing an opaque group", std::string("\x05\x01\x04", 3), "unbalanced input buffer"},
      // The host's punctuation is one of its punctuation characters.
      {"punct NUL", std::string("\x01\x00\x00", 3), "malformed input buffer"},
      {"punct letter", std::string("\x01" "a\x00", 3), "malformed input buffer"},
      {"punct non-ASCII byte", std::string("\x01\xc3\x00", 3), "malformed input buffer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t next = 1;
    TokenStream out;
    Status st = bridge::decode_input(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), next, out);
    EXPECT_EQ(message(st), c.message);
  }
}

// ---- Encoding output ------------------------------------------------------

TokenTree decoded_opaque() {
  Records in;
  in.ident("a").opaque(Delimiter::Brace);
  std::int32_t next = 1;
  TokenStream s;
  Status st = bridge::decode_input(in.data(), in.bytes.size(), next, s);
  EXPECT_TRUE(st.ok()) << message(st);
  EXPECT_EQ(s.size(), 2u);
  return s.size() == 2 ? s[1] : TokenTree{};
}

TEST(Buffer, OutputReferencesAndOpaqueGroups) {
  const TokenTree body = decoded_opaque();
  ASSERT_TRUE(body.opaque);
  TokenTree cleared = body;
  cleared.origin = -1;
  TokenTree a_ref = tokens::make_ident("a", 1);
  a_ref.origin = 1;
  const struct {
    const char* name;
    TokenStream output;
    bool ok;
    std::string bytes;
  } cases[] = {
      // The last use of an input group is a Move (7), earlier ones Refs (5);
      // tokens that are not groups are always Refs.
      {"unchanged", {body}, true, std::string("\x07\x02\0\0\0", 5)},
      {"used twice", {body, a_ref, body, a_ref}, true,
       std::string("\x05\x02\0\0\0\x05\x01\0\0\0\x07\x02\0\0\0\x05\x01\0\0\0", 20)},
      {"its span used later", {body, tokens::make_punct(';', false, 2)}, true,
       std::string("\x05\x02\0\0\0\x01;\x00\x02\0\0\0", 12)},
      {"inside a rebuilt group",
       {tokens::make_group(Delimiter::Parenthesis, {body}, 0)},
       true,
       std::string("\x03\x00\0\0\0\0\x07\x02\0\0\0\x04", 12)},
      {"respanned", {tokens::respan(body, 0)}, false, ""},
      {"respanned inside a group", tokens::respan(TokenStream{tokens::make_group(Delimiter::Bracket, {body})}, 0), false, ""},
      {"origin dropped", {cleared}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    Status st = bridge::encode_output(c.output, out);
    EXPECT_EQ(st.ok(), c.ok) << message(st);
    if (c.ok) EXPECT_EQ(out, c.bytes);
    else EXPECT_EQ(message(st), "an opaque input group was rebuilt");
  }
}

// What the core emits, the host must be able to build: an identifier or a
// punctuation it would reject is an internal error, never a token.
TEST(Buffer, TokensTheHostCannotBuildAreInternalErrors) {
  auto ident = [](std::string_view text, bool raw, tokens::SpanId span) {
    TokenTree t = tokens::make_ident(std::string(text), span);
    t.raw = raw;
    return t;
  };
  auto punct = [](std::string_view text) {
    TokenTree t = tokens::make_punct(';', false, 1);
    t.text = std::string(text);
    return t;
  };
  const struct {
    const char* name;
    TokenTree token;
    const char* message;  // empty: encoded
  } cases[] = {
      {"identifier", ident("a_1", false, 1), ""},
      {"underscore", ident("_", false, 1), ""},
      {"non-ASCII identifier", ident("\xc3\xa9t\xc3\xa9", false, 1), ""},
      {"non-ASCII after ASCII", ident("t\xc3\xa9", false, 1), ""},
      {"dash after ASCII", ident("a\xe2\x80\x94", false, 1), "invalid identifier `a\xe2\x80\x94` in output"},
      {"raw keyword", ident("type", true, 1), ""},
      {"empty identifier", ident("", false, 1), "invalid identifier `` in output"},
      {"identifier with a space", ident("a b", false, 1), "invalid identifier `a b` in output"},
      {"identifier starting with a digit", ident("1x", false, 1), "invalid identifier `1x` in output"},
      {"raw prefix in the text", ident("r#x", false, 1), "invalid identifier `r#x` in output"},
      {"raw self", ident("self", true, 1), "invalid identifier `self` in output"},
      {"raw underscore", ident("_", true, 1), "invalid identifier `_` in output"},
      {"invalid UTF-8", ident("a\xff", false, 1), "invalid identifier `a\xff` in output"},
      // At the call site too, where it would otherwise go out as text.
      {"call-site identifier with a space", ident("a b", false, tokens::kCallSite), "invalid identifier `a b` in output"},
      {"dollar", punct("$"), ""},
      {"empty punctuation", punct(""), "invalid punctuation `` in output"},
      {"two characters", punct("::"), "invalid punctuation `::` in output"},
      {"a letter", punct("a"), "invalid punctuation `a` in output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Six of them, so that call-site tokens would form a text run.
    TokenStream out(6, c.token);
    std::string bytes;
    Status st = bridge::encode_output(out, bytes);
    EXPECT_EQ(message(st), c.message);
  }
}

// ---- Text records ---------------------------------------------------------

// Rebuilds the stream an output buffer stands for, the way the compiler host
// does: Text records are lexed (their tokens get the call-site span), other
// records carry their handles as spans, and Ref/Move records are
// `inputs[handle - 1]`. Each Text record's text is appended to `texts`.
TokenStream rebuild(const std::string& bytes, const std::vector<TokenTree>& inputs, std::vector<std::string>& texts) {
  bridge::RecordReader reader(bytes, bridge::Direction::Output);
  std::vector<std::pair<TokenTree, TokenStream>> open;
  TokenStream top;
  auto level = [&]() -> TokenStream& { return open.empty() ? top : open.back().second; };
  bridge::Record r;
  while (!reader.done()) {
    if (!reader.next(r)) {
      ADD_FAILURE() << "malformed output";
      return top;
    }
    switch (r.tag) {
      case CALYXO_RECORD_IDENT:
        level().push_back(tokens::make_ident(r.text, r.handle, r.flag));
        break;
      case CALYXO_RECORD_PUNCT:
        level().push_back(tokens::make_punct(r.punct, r.flag, r.handle));
        break;
      case CALYXO_RECORD_LITERAL:
        level().push_back(tokens::make_literal(r.text, r.handle));
        break;
      case CALYXO_RECORD_STRING:
        level().push_back(tokens::make_string_literal(r.text, r.handle));
        break;
      case CALYXO_RECORD_OPEN:
        open.emplace_back(tokens::make_group(r.delim, {}, r.handle), TokenStream{});
        break;
      case CALYXO_RECORD_CLOSE: {
        if (open.empty()) {
          ADD_FAILURE() << "unbalanced output";
          return top;
        }
        auto [g, contents] = std::move(open.back());
        open.pop_back();
        g = tokens::make_group(g.delim, std::move(contents), g.group_span);
        level().push_back(std::move(g));
        break;
      }
      case CALYXO_RECORD_REF:
      case CALYXO_RECORD_MOVE:
        if (r.handle == 0 || r.handle > inputs.size()) {
          ADD_FAILURE() << "bad handle " << r.handle;
          return top;
        }
        level().push_back(inputs[r.handle - 1]);
        break;
      case CALYXO_RECORD_TEXT: {
        texts.emplace_back(r.text);
        calyxo::syntax::LexResult lexed = calyxo::syntax::lex(texts.back(), 0, tokens::kCallSite);
        if (lexed.error) ADD_FAILURE() << "text does not lex: " << texts.back() << ": " << lexed.error->message;
        for (TokenTree& t : lexed.tokens) level().push_back(std::move(t));
        break;
      }
    }
  }
  EXPECT_TRUE(open.empty()) << "unbalanced output";
  return top;
}

// A string literal's value, or its text for other tokens.
std::string literal_key(const TokenTree& t) {
  if (t.is_literal() && t.text.front() == '"')
    if (auto v = calyxo::tokens::string_literal_value(t.text)) return "value " + *v;
  return t.text;
}

// Equality with the spans and spacing a host rebuilds (origins ignored;
// string literals by value: hosts rebuild them from it).
::testing::AssertionResult same_tokens(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " vs " << b.size() << " trees";
  for (std::size_t i = 0; i < a.size(); ++i) {
    const TokenTree& x = a[i];
    const TokenTree& y = b[i];
    const bool equal = x.is_literal() && y.is_literal() ? literal_key(x) == literal_key(y) : tokens::tokens_equal(x, y);
    if (!equal || x.joint != y.joint || (x.is_group() ? x.group_span != y.group_span : x.span != y.span))
      return ::testing::AssertionFailure() << "tree " << i << ": `" << tokens::to_string(x) << "` (joint " << x.joint
                                           << ", span " << x.span << "/" << x.group_span << ") vs `" << tokens::to_string(y)
                                           << "` (joint " << y.joint << ", span " << y.span << "/" << y.group_span << ")";
    if (x.is_group()) {
      auto inner = same_tokens(x.contents(), y.contents());
      if (!inner) return inner << " in group " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

TokenTree ident(std::string_view t) { return tokens::make_ident(t); }
TokenTree raw_ident(std::string_view t) { return tokens::make_ident(t, tokens::kCallSite, true); }
TokenTree punct(char c) { return tokens::make_punct(c); }
TokenTree joint(char c) { return tokens::make_punct(c, true); }
TokenTree literal(std::string_view t) { return tokens::make_literal(t); }
TokenTree group(Delimiter d, TokenStream s) { return tokens::make_group(d, std::move(s)); }

TEST(Buffer, TextRecordsLexBackToTheirTokens) {
  // Input trees referred to by handle (`inputs[h - 1]` has handle h).
  TokenTree in_a = tokens::make_ident("a", 1);
  in_a.origin = 1;
  TokenTree in_colon = tokens::make_punct(':', false, 2);
  in_colon.origin = 2;
  const std::vector<TokenTree> inputs{in_a, in_colon};
  const struct {
    const char* name;
    TokenStream output;
    std::vector<std::string> texts;  // the Text records, in order
  } cases[] = {
      {"all generated", {ident("x"), joint(':'), punct(':'), ident("y")}, {"x :: y"}},
      {"spacing", {joint('='), punct('>'), punct('='), punct('>'), joint('.'), joint('.'), punct('=')}, {"=> = > ..="}},
      // A reference or a token with a span of its own ends a run.
      {"split by a reference", {ident("x"), in_a, ident("y"), punct(',')}, {"x", "y ,"}},
      {"split by a span", {ident("x"), tokens::make_ident("s", 7), ident("y")}, {"x", "y"}},
      {"group with a reference",
       {ident("f"), group(Delimiter::Parenthesis, {ident("x"), punct(','), in_a})},
       {"f", "x ,"}},
      {"group with a span", {ident("f"), tokens::make_group(Delimiter::Bracket, {ident("x")}, 4), ident("g")},
       {"f", "x", "g"}},
      {"nested groups", {ident("f"), group(Delimiter::Brace, {group(Delimiter::Bracket, {}), ident("x")}), punct(';')},
       {"f {[] x} ;"}},
      // An invisible group has no text.
      {"none-delimited group", {ident("x"), group(Delimiter::None, {ident("y"), ident("z")}), ident("w")},
       {"x", "y z", "w"}},
      // A joint punct needs the next token in the same text.
      {"joint punct before a reference", {ident("x"), joint(':'), in_colon}, {"x"}},
      {"joint chain before a reference", {ident("x"), joint('.'), joint('.'), in_colon}, {"x"}},
      {"joint punct last in a group", {group(Delimiter::Parenthesis, {ident("x"), joint('+')})}, {"x"}},
      {"joint punct before an identifier", {joint('#'), ident("x"), ident("y")}, {"x y"}},
      {"comment starts", {joint('/'), punct('/'), joint('/'), punct('*'), joint('*'), punct('/')}, {"/", "* */"}},
      {"lifetimes",
       {joint('&'), joint('\''), ident("a"), punct('&'), joint('\''), ident("static"), ident("T")},
       {"'a & 'static T"}},
      {"raw identifiers", {raw_ident("type"), punct(':'), joint('\''), raw_ident("r"), ident("u8")}, {"r#type :", "r#r u8"}},
      {"alone quote", {punct('\''), ident("a")}, {"a"}},
      {"literals", {literal("1u8"), literal("'c'"), literal("b\"x\""), literal("r#\"q\"#"), literal("-1"), literal("2.5")},
       {"1u8 'c' b\"x\" r#\"q\"#", "2.5"}},
      {"string values", {literal(R"("a\"b\\c\n\x41\u{e9}")"), tokens::make_string_literal("tab\there")},
       {"\"a\\\"b\\\\c\\nA\u00e9\" \"tab\\there\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    Status st = bridge::encode_output(c.output, bytes, 1);
    ASSERT_TRUE(st.ok()) << message(st);
    std::vector<std::string> texts;
    TokenStream back = rebuild(bytes, inputs, texts);
    EXPECT_TRUE(same_tokens(back, c.output));
    EXPECT_EQ(texts, c.texts);
  }
}

TEST(Buffer, TextRecordsOnlyForRunsWorthIt) {
  // `n` tokens: a group holding `inner` identifiers, then identifiers.
  auto run = [](std::size_t inner, std::size_t after) {
    TokenStream contents(inner, ident("x"));
    TokenStream s{group(Delimiter::Bracket, std::move(contents))};
    for (std::size_t i = 0; i < after; ++i) s.push_back(ident("y"));
    return s;
  };
  TokenTree in_a = tokens::make_ident("a", 1);
  in_a.origin = 1;
  const std::size_t n = bridge::kMinTextTokens;
  TokenStream split = run(n - 3, 1);  // n - 1 tokens on each side of a reference
  split.push_back(in_a);
  for (std::size_t i = 0; i + 1 < n; ++i) split.push_back(ident("z"));
  const struct {
    const char* name;
    TokenStream output;
    std::size_t texts;
  } cases[] = {
      {"one short", run(n - 3, 1), 0},
      {"just enough, group contents counted", run(n - 3, 2), 1},
      {"runs split short", split, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    Status st = bridge::encode_output(c.output, bytes);
    ASSERT_TRUE(st.ok()) << message(st);
    std::vector<std::string> texts;
    EXPECT_TRUE(same_tokens(rebuild(bytes, {in_a}, texts), c.output));
    EXPECT_EQ(texts.size(), c.texts);
  }
}

TEST(Buffer, DeepTextRuns) {
  constexpr std::size_t kDepth = 50000;
  const std::string nested = std::string(kDepth, '(') + "x" + std::string(kDepth, ')');
  calyxo::syntax::LexResult lexed = calyxo::syntax::lex(nested, 0, tokens::kCallSite);
  ASSERT_FALSE(lexed.error);
  std::string bytes;
  Status st = bridge::encode_output(lexed.tokens, bytes);
  ASSERT_TRUE(st.ok()) << message(st);
  EXPECT_EQ(bytes.substr(5), nested);
  // A reference at the bottom: no level is text, each is checked once.
  TokenTree t = tokens::make_ident("a", 1);
  t.origin = 1;
  for (std::size_t i = 0; i < kDepth; ++i) t = group(Delimiter::Parenthesis, {t});
  bytes.clear();
  st = bridge::encode_output({t}, bytes);
  ASSERT_TRUE(st.ok()) << message(st);
  EXPECT_EQ(bytes.size(), kDepth * 7 + 5);
  EXPECT_EQ(bytes.find('\x08'), std::string::npos);
}

// ---- The derives with and without their bodies ----------------------------

// The output records with every handle replaced by the source span it
// stands for, one line per record.
std::vector<std::string> read_output(const std::uint8_t* p, std::size_t len, const std::vector<tokens::SpanId>& sources) {
  std::vector<std::string> lines;
  auto span = [&](std::uint32_t h) -> std::string {
    if (h == 0) return "@call-site";
    if (h > sources.size()) {
      ADD_FAILURE() << "bad handle " << h;
      return "@?";
    }
    return "@" + std::to_string(sources[h - 1]);
  };
  bridge::RecordReader reader(p, len, bridge::Direction::Output);
  bridge::Record r;
  while (!reader.done()) {
    if (!reader.next(r)) {
      ADD_FAILURE() << "malformed output";
      return lines;
    }
    std::string line;
    switch (r.tag) {
      case CALYXO_RECORD_IDENT:
        line = std::string("ident ") + (r.flag ? "r#" : "") + std::string(r.text) + " " + span(r.handle);
        break;
      case CALYXO_RECORD_PUNCT:
        line = std::string("punct ") + r.punct + (r.flag ? " joint " : " ") + span(r.handle);
        break;
      case CALYXO_RECORD_LITERAL:
      case CALYXO_RECORD_STRING:
        line = (r.tag == CALYXO_RECORD_LITERAL ? "literal " : "string ") + std::string(r.text) + " " + span(r.handle);
        break;
      case CALYXO_RECORD_OPEN:
        line = "open " + std::to_string(static_cast<int>(r.delim)) + " " + span(r.handle);
        break;
      case CALYXO_RECORD_CLOSE:
        line = "close";
        break;
      case CALYXO_RECORD_REF:
      case CALYXO_RECORD_MOVE:  // the same tree either way
        line = "ref " + span(r.handle);
        break;
      case CALYXO_RECORD_TEXT:
        line = "text " + std::string(r.text);
        break;
    }
    lines.push_back(line);
  }
  return lines;
}

// Runs derive `id` through the C ABI on `text`, the body sent or not.
std::vector<std::string> expand_derive(calyxo::bridge::MacroId id, std::string_view text, tokens::SpanId body_span) {
  TokenStream tokens = lex_text(text);
  std::string item;
  std::vector<tokens::SpanId> sources;
  calyxo::test::encode_input(tokens, item, body_span, &sources);
  std::uint8_t* out = nullptr;
  std::size_t out_len = 0;
  std::int32_t rc = calyxo_expand(static_cast<std::uint32_t>(id), nullptr, 0,
                                  reinterpret_cast<const std::uint8_t*>(item.data()), item.size(), &out, &out_len);
  std::vector<std::string> lines;
  if (rc == 0) {
    lines = read_output(out, out_len, sources);
  } else {
    ADD_FAILURE() << "internal error: " << std::string(reinterpret_cast<const char*>(out), out_len);
  }
  calyxo_free(out, out_len);
  return lines;
}

TEST(Buffer, DerivesGiveTheSameOutputWithoutTheBody) {
  const struct {
    const char* text;
    const char* body;  // where the body group starts in `text`
  } cases[] = {
      {"#[doc = \"d\"] pub struct Named<'a, T: 'a> where T: Clone + Fn() -> u8 { a: &'a T, pub b: u8 }", "{ a"},
      {"pub(crate) struct Tuple<T, F: Fn(T) -> T>(T, F) where F: Fn() -> T, T: Copy;", "(T, F)"},
      {"struct Defaults<const N: usize = { 1 + 2 }, T = [u8; 2]>([T; N]);", "([T"},
      {"#[calyxo(crate = \"::c\")] enum E<T> { A(T), B { x: u8 }, C }", "{ A"},
      {"union U<T: Copy> where T: 'static { a: T, b: u32 }", "{ a"},
      {"struct Empty {}", "{}"},
      // Rejected options give the same errors.
      {"#[calyxo(bogus)] struct Bad(u8);", "(u8)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string_view text = c.text;
    std::size_t at = text.find(c.body);
    ASSERT_NE(at, std::string_view::npos);
    const tokens::SpanId body_span = static_cast<tokens::SpanId>(at + 1);
    for (calyxo::bridge::MacroId id :
         {calyxo::bridge::MacroId::DeriveSerializeDisplay, calyxo::bridge::MacroId::DeriveDeserializeFromStr}) {
      std::vector<std::string> sent = expand_derive(id, text, 0);
      std::vector<std::string> hidden = expand_derive(id, text, body_span);
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(hidden, sent);
      // The body is never part of the output.
      for (const std::string& line : hidden) EXPECT_NE(line, "ref @" + std::to_string(body_span));
    }
  }
}

}  // namespace
