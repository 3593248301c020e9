// Token model shared by both hosts (the compiler adapter and calyxo-expand).
//
// A token tree is a value: copying one is cheap because group contents are
// shared and immutable. Code that edits tokens builds new trees; a tree copied
// unchanged from the input keeps its `origin`, which lets the encoder hand the
// original compiler token back instead of rebuilding it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace calyxo::tokens {

// Opaque span handle. 0 is the call site. In the compiler host every input
// token gets its preorder index + 1; in calyxo-expand a handle is a byte
// offset into the source + 1.
using SpanId = std::uint32_t;
inline constexpr SpanId kCallSite = 0;

enum class TokenKind : std::uint8_t { Group, Ident, Punct, Literal };
enum class Delimiter : std::uint8_t { Parenthesis, Brace, Bracket, None };

struct TokenTree;
using TokenStream = std::vector<TokenTree>;

struct TokenTree {
  // Out of line (token.cpp): a copy or destruction inline is a string's and
  // a shared pointer's, instantiated and optimised again in every function
  // that copies, moves or drops a token.
  TokenTree();
  TokenTree(const TokenTree&);
  TokenTree(TokenTree&&) noexcept;
  TokenTree& operator=(const TokenTree&);
  TokenTree& operator=(TokenTree&&) noexcept;
  ~TokenTree();

  TokenKind kind = TokenKind::Punct;
  Delimiter delim = Delimiter::None;  // groups only
  bool joint = false;                 // punctuation: glued to the next punct
  bool raw = false;                   // identifiers written `r#name`
  // A group whose contents the host did not send (empty here): it can only
  // be handed back unchanged, by its origin; rebuilding it would lose them.
  bool opaque = false;
  // Identifier text (without `r#`), the punctuation character, or the
  // literal's source text exactly as written.
  std::string text;
  // First-token span: for a group, the span of its opening delimiter.
  SpanId span = kCallSite;
  // For a group, the span of the whole group (used when it is rebuilt).
  SpanId group_span = kCallSite;
  std::shared_ptr<const TokenStream> stream;  // groups only, never null
  // Preorder index of the unchanged input tree this is a copy of, or -1.
  std::int32_t origin = -1;

  bool is_group() const { return kind == TokenKind::Group; }
  bool is_group(Delimiter d) const { return kind == TokenKind::Group && delim == d; }
  bool is_ident() const { return kind == TokenKind::Ident; }
  bool is_ident(std::string_view t) const { return kind == TokenKind::Ident && !raw && text == t; }
  bool is_punct() const { return kind == TokenKind::Punct; }
  bool is_punct(char c) const { return kind == TokenKind::Punct && text.size() == 1 && text[0] == c; }
  bool is_literal() const { return kind == TokenKind::Literal; }
  const TokenStream& contents() const;  // group contents
};

// Builders. Every generated token carries the given span (call site unless
// told otherwise).
TokenTree make_ident(std::string_view text, SpanId span = kCallSite, bool raw = false);
TokenTree make_punct(char c, bool joint = false, SpanId span = kCallSite);
// A literal from already validated source text (e.g. `1`, `"a\"b"`).
TokenTree make_literal(std::string_view source_text, SpanId span = kCallSite);
// A string literal holding `value`; the text is escaped here.
TokenTree make_string_literal(std::string_view value, SpanId span = kCallSite);
TokenTree make_group(Delimiter d, TokenStream contents, SpanId span = kCallSite);
// The same tree with every token (recursively) given `span`. Used for tokens
// lexed from a string literal's value.
TokenTree respan(const TokenTree& t, SpanId span);
TokenStream respan(const TokenStream& s, SpanId span);

// Appends `::` (two puncts, the first joint).
void push_colon2(TokenStream& out, SpanId span = kCallSite);

// Token-by-token equality by kind, delimiter, raw flag and text; spans,
// spacing and origins are ignored.
bool tokens_equal(const TokenTree& a, const TokenTree& b);
bool tokens_equal(const TokenStream& a, const TokenStream& b);

// Human-readable printing of a stream, the text that generated string
// literals hold (`::calyxo::As::<Vec<u8>>`). Re-lexing the text gives the
// same tokens.
std::string to_string(const TokenStream& s);
std::string to_string(const TokenTree& t);

// Writes that text one token at a time, for callers that produce the text
// without building the tokens first.
class TextWriter {
 public:
  enum class Spacing {
    // As to_string shows code: spaces only where the text would not lex
    // back to the same tokens, or where they help reading.
    Readable,
    // Lexes back to the same tokens and the same spacing: a space between
    // any two tokens but after a joint punct, none inside a group's
    // delimiters, and a plain string literal spelled as its value escaped
    // again (as make_string_literal spells it). Invisible groups have no
    // text in this form.
    Exact,
  };
  explicit TextWriter(std::string& out, Spacing spacing = Spacing::Readable) : out_(out), spacing_(spacing) {}
  // Any tree; a group with all of its contents.
  void token(const TokenTree& t);
  void ident(std::string_view text);
  void punct(char c, bool joint = false);
  // A group's delimiters around what is written in between.
  void open(Delimiter d);
  void close(Delimiter d);

 private:
  // What the spacing rules look at in a token.
  struct Shape {
    TokenKind kind = TokenKind::Punct;
    Delimiter delim = Delimiter::None;
    char c = 0;  // punctuation: its character
    bool joint = false;
  };
  void leaf(const TokenTree& t);
  void before(const Shape& next);

  std::string& out_;
  Spacing spacing_;
  Shape prev_;
  bool has_prev_ = false;
};

// Escapes a value for a double-quoted Rust string literal body.
std::string escape_string(std::string_view value);

}  // namespace calyxo::tokens
