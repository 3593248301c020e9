/*
 * Builds, copies, compares and prints token trees. The builders fill plain values, with group
 * contents held in a shared immutable stream, so respan makes new streams instead of editing old
 * ones. Printing goes through TextWriter: each token is reduced to a Shape, before() weighs it
 * against the previous Shape to decide on a space, and then the text is appended. That previous
 * Shape is carried from call to call, so tokens must be written in output order and each open()
 * needs its matching close().
 */
#include "tokens/token.hpp"

#include <cstdio>
#include <optional>
#include <vector>

#include "tokens/literal.hpp"

namespace calyxo::tokens {

namespace {
const TokenStream& empty_stream() {
  // One static instance lets contents() return a reference that outlives the call.
  static const TokenStream empty;
  return empty;
}

}  // namespace

TokenTree::TokenTree() = default;
TokenTree::TokenTree(const TokenTree&) = default;
TokenTree::TokenTree(TokenTree&&) noexcept = default;
TokenTree& TokenTree::operator=(const TokenTree&) = default;
TokenTree& TokenTree::operator=(TokenTree&&) noexcept = default;
TokenTree::~TokenTree() = default;

// A tree with a null stream, such as a leaf, reads as empty, so callers can iterate without
// checking the kind first.
const TokenStream& TokenTree::contents() const { return stream ? *stream : empty_stream(); }

TokenTree make_ident(std::string_view text, SpanId span, bool raw) {
  TokenTree t;
  t.kind = TokenKind::Ident;
  t.text = std::string(text);
  t.raw = raw;
  t.span = span;
  t.group_span = span;
  return t;
}

TokenTree make_punct(char c, bool joint, SpanId span) {
  TokenTree t;
  t.kind = TokenKind::Punct;
  t.text = std::string(1, c);
  t.joint = joint;
  t.span = span;
  t.group_span = span;
  return t;
}

TokenTree make_literal(std::string_view source_text, SpanId span) {
  TokenTree t;
  t.kind = TokenKind::Literal;
  t.text = std::string(source_text);
  t.span = span;
  t.group_span = span;
  return t;
}

std::string escape_string(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  for (char c : value) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and
        // pass for controls. As it is, they reach the last branch and are copied unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out;
}

TokenTree make_string_literal(std::string_view value, SpanId span) {
  std::string text = "\"";
  text += escape_string(value);
  text += '"';
  return make_literal(text, span);
}

TokenTree make_group(Delimiter d, TokenStream contents, SpanId span) {
  TokenTree t;
  t.kind = TokenKind::Group;
  t.delim = d;
  t.span = span;
  t.group_span = span;
  // Copies of the tree share this one stream, and empty contents still give a non-null pointer.
  t.stream = std::make_shared<const TokenStream>(std::move(contents));
  return t;
}

TokenStream respan(const TokenStream& s, SpanId span) {
  TokenStream out;
  out.reserve(s.size());
  for (const TokenTree& t : s) out.push_back(respan(t, span));
  return out;
}

TokenTree respan(const TokenTree& t, SpanId span) {
  TokenTree r = t;
  // The copy no longer matches its input tree. With the origin kept, the encoder could hand back
  // the original token and the new span would be lost.
  r.origin = -1;
  r.span = span;
  r.group_span = span;
  // The copy above still shares the stream of t, so the group gets a fresh one and t keeps its
  // spans.
  if (t.kind == TokenKind::Group) r.stream = std::make_shared<const TokenStream>(respan(t.contents(), span));
  return r;
}

void push_colon2(TokenStream& out, SpanId span) {
  out.push_back(make_punct(':', true, span));
  out.push_back(make_punct(':', false, span));
}

bool tokens_equal(const TokenTree& a, const TokenTree& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Group:
      if (a.delim != b.delim) return false;
      // Shared contents cannot change, so the same pointer means equal contents and the walk is
      // skipped.
      if (a.stream == b.stream) return true;
      return tokens_equal(a.contents(), b.contents());
    case TokenKind::Ident:
      return a.raw == b.raw && a.text == b.text;
    case TokenKind::Punct:
    case TokenKind::Literal:
      // Literals compare by spelling, not by value: 0x1 and 1 are different here.
      return a.text == b.text;
  }
  return false;
}

bool tokens_equal(const TokenStream& a, const TokenStream& b) {
  // The size check also keeps b[i] in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!tokens_equal(a[i], b[i])) return false;
  return true;
}

namespace {

bool is_word_like(TokenKind k) { return k == TokenKind::Ident || k == TokenKind::Literal; }

// Whether two punctuation characters written side by side would lex as one
// multi-character operator (or start a comment).
bool glues(char a, char b) {
  switch (a) {
    case ':': return b == ':';
    case '-': return b == '>' || b == '=';
    case '=': return b == '>' || b == '=';
    case '!': case '>': case '*': case '%': case '^': return b == '=';
    case '<': return b == '=' || b == '<' || b == '-';
    case '&': return b == '&' || b == '=';
    case '|': return b == '|' || b == '=';
    case '+': return b == '=';
    case '/': return b == '=' || b == '/' || b == '*';
    case '.': return b == '.';
    default: return false;
  }
}

}  // namespace

// Spaces only where the text would not lex back to the same tokens, or
// where it helps reading (after `,`, around `=`, between words).
void TextWriter::before(const Shape& next) {
  // Nothing precedes the token at the start of the text or just after open(), so no space is added
  // there.
  if (!has_prev_) return;
  const Shape& prev = prev_;
  if (spacing_ == Spacing::Exact) {
    // Here a missing space means joint, so a punct that stands alone must be followed by one.
    if (!(prev.kind == TokenKind::Punct && prev.joint)) out_ += ' ';
    return;
  }
  const bool prev_none_group = prev.kind == TokenKind::Group && prev.delim == Delimiter::None;
  const bool next_none_group = next.kind == TokenKind::Group && next.delim == Delimiter::None;
  bool space = false;
  if ((prev_none_group || next_none_group) && !(prev.kind == TokenKind::Punct && prev.c == '\'')) {
    space = true;
  } else if (prev.kind == TokenKind::Punct) {
    const char a = prev.c;
    // A space here would cut a lifetime's apostrophe off from its name.
    if (a == '\'') {
      space = false;
    } else if (a == ',' || a == ';') {
      space = true;
    } else if (next.kind == TokenKind::Punct) {
      const char b = next.c;
      // Closing angle brackets stay together even when not joint, so nested generics print as
      // Vec<Vec<u8>>.
      if (prev.joint || (a == '>' && b == '>'))
        space = false;
      else
        space = glues(a, b) || a == '=' || b == '=' || a == '+' || b == '+';
    } else if (prev.joint) {
      space = false;
    } else {
      // A word after > is set apart, as in impl<T> Foo, while a group follows directly.
      space = a == '=' || a == '+' || (a == '>' && is_word_like(next.kind));
    }
  } else if (next.kind == TokenKind::Punct) {
    const char b = next.c;
    // A literal 1 followed by a dot prints as "1 ." because "1." would scan as a float. An
    // identifier before # is kept apart because r# would start a raw form.
    space = b == '=' || b == '+' || (b == '\'' && prev.kind != TokenKind::Group) ||
            (b == '#' && prev.kind == TokenKind::Ident) || (b == '.' && prev.kind == TokenKind::Literal);
  } else if (is_word_like(prev.kind)) {
    // Two words would merge without a space. Braces after a word get one too, but parentheses and
    // brackets touch it, as in f(x).
    space = is_word_like(next.kind) || (next.kind == TokenKind::Group && next.delim == Delimiter::Brace);
  }
  if (space) out_ += ' ';
}

void TextWriter::leaf(const TokenTree& t) {
  Shape s;
  s.kind = t.kind;
  // A punctuation token holds one character; anything else never spaces
  // like one.
  s.c = t.kind == TokenKind::Punct && t.text.size() == 1 ? t.text[0] : '\0';
  s.joint = t.joint;
  before(s);
  if (t.kind == TokenKind::Ident && t.raw) out_ += "r#";
  std::optional<std::string> value;
  // The value is computed only for literals in Exact mode. Literals with a prefix or suffix give
  // nullopt and keep their source text; a plain "\x41" comes out as "A".
  if (spacing_ == Spacing::Exact && t.kind == TokenKind::Literal && (value = plain_string_value(t.text))) {
    out_ += '"';
    out_ += escape_string(*value);
    out_ += '"';
  } else {
    out_ += t.text;
  }
  prev_ = s;
  has_prev_ = true;
}

// The text is written as given, with no r# added.
void TextWriter::ident(std::string_view text) {
  Shape s;
  s.kind = TokenKind::Ident;
  before(s);
  out_ += text;
  prev_ = s;
  has_prev_ = true;
}

void TextWriter::punct(char c, bool joint) {
  Shape s;
  s.kind = TokenKind::Punct;
  s.c = c;
  s.joint = joint;
  before(s);
  out_ += c;
  prev_ = s;
  has_prev_ = true;
}

void TextWriter::open(Delimiter d) {
  Shape s;
  s.kind = TokenKind::Group;
  s.delim = d;
  before(s);
  switch (d) {
    case Delimiter::Parenthesis: out_ += '('; break;
    case Delimiter::Brace: out_ += spacing_ == Spacing::Exact ? "{" : "{ "; break;
    case Delimiter::Bracket: out_ += '['; break;
    case Delimiter::None: break;
  }
  // The first token inside is not spaced against the delimiter; the readable brace already brings
  // its own space.
  has_prev_ = false;
}

void TextWriter::close(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: out_ += ')'; break;
    case Delimiter::Brace: out_ += spacing_ == Spacing::Exact ? "}" : " }"; break;
    case Delimiter::Bracket: out_ += ']'; break;
    case Delimiter::None: break;
  }
  // What follows is spaced against the group as a whole, so the character and joint flag of its
  // last inner token are cleared.
  prev_ = Shape{};
  prev_.kind = TokenKind::Group;
  prev_.delim = d;
  has_prev_ = true;
}

// With an explicit stack: token trees nest as deep as the input.
void TextWriter::token(const TokenTree& t) {
  if (!t.is_group()) {
    leaf(t);
    return;
  }
  struct Frame {
    const TokenTree* next;
    const TokenTree* end;
    Delimiter delim;
  };
  // Each frame is the range of siblings still to write. The pointers stay valid because t keeps
  // the nested streams alive and unchanged during the call.
  std::vector<Frame> stack;
  open(t.delim);
  const TokenStream& top = t.contents();
  stack.push_back({top.data(), top.data() + top.size(), t.delim});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.end) {
      // The delimiter is read through f, so this has to come before the pop.
      close(f.delim);
      stack.pop_back();
      continue;
    }
    // The frame advances before the push below, which may reallocate the stack and leave f
    // dangling.
    const TokenTree& u = *f.next++;
    if (!u.is_group()) {
      leaf(u);
      continue;
    }
    open(u.delim);
    const TokenStream& in = u.contents();
    stack.push_back({in.data(), in.data() + in.size(), u.delim});
  }
}

std::string to_string(const TokenStream& s) {
  std::string out;
  // One writer serves the whole stream, so spacing also applies between neighbouring trees.
  TextWriter w(out);
  for (const TokenTree& t : s) w.token(t);
  return out;
}

std::string to_string(const TokenTree& t) {
  std::string out;
  TextWriter(out).token(t);
  return out;
}

}  // namespace calyxo::tokens
