/*
 * Builds, respans, compares and prints token trees. A group keeps its contents behind a shared
 * pointer to a const stream, so copying a tree shares them, and a change of spans has to build new
 * streams. Printing walks the trees with an explicit stack and asks a spacing rule about each pair
 * of neighbours, so that separate tokens do not lex back as one.
 */
#include "host/token.hpp"

#include <cstdio>
#include <vector>

namespace calyxo::host {

namespace {
// Lets contents() return a reference even when a group has no stream; being static, it outlives
// every caller.
const TokenStream& empty_stream() {
  static const TokenStream empty;
  return empty;
}

bool is_word_like(const TokenTree& t) { return t.kind == TokenKind::Ident || t.kind == TokenKind::Literal; }

// Whether two punctuation characters written side by side would lex as
// one multi-character operator (or start a comment).
bool glues(char a, char b) {
  static constexpr const char* kPairs[] = {"::", "->", "=>", "==", "!=", "<=", ">=", "&&", "||", "+=", "-=",
                                           "*=", "/=", "%=", "^=", "&=", "|=", "<<", "..", "<-", "//", "/*"};
  for (const char* p : kPairs)
    if (p[0] == a && p[1] == b) return true;
  return false;
}

// The order of the tests matters: invisible groups first, then punctuation on the left, then on
// the right, and last words and groups.
bool needs_space(const TokenTree& prev, const TokenTree& next) {
  // An invisible group prints no delimiters: keep its contents apart from
  // their neighbours (`a` and a group holding `b` are not `ab`).
  if ((prev.is_group(Delimiter::None) || next.is_group(Delimiter::None)) && !prev.is_punct('\'')) return true;
  if (prev.kind == TokenKind::Punct) {
    char a = prev.text[0];
    // The quote of a lifetime must touch its name, so `'` and `a` print as `'a` whatever the joint
    // flag says.
    if (a == '\'') return false;
    if (a == ',' || a == ';') return true;
    if (next.kind == TokenKind::Punct) {
      // A joint `:` before `:` prints `::`, while a `:` that is not joint gets a space through
      // glues().
      if (prev.joint) return false;
      char b = next.text[0];
      if (a == '>' && b == '>') return false;  // closing generic lists
      return glues(a, b) || a == '=' || b == '=' || a == '+' || b == '+';
    }
    if (prev.joint) return false;
    // In `-> T` the `-` is joint and hugs `>`, and `>` is followed by a space because a word comes
    // next; `&x` and `-1` stay together.
    return a == '=' || a == '+' || (a == '>' && is_word_like(next));
  }
  if (next.kind == TokenKind::Punct) {
    char b = next.text[0];
    // `a#` and `r#` lex as (reserved) prefixes, `1.` as a float.
    return b == '=' || b == '+' || (b == '\'' && prev.kind != TokenKind::Group) ||
           (b == '#' && prev.kind == TokenKind::Ident) || (b == '.' && prev.kind == TokenKind::Literal);
  }
  if (is_word_like(prev) && is_word_like(next)) return true;
  if (is_word_like(prev) && next.is_group(Delimiter::Brace)) return true;
  return false;
}

// Prints the trees [begin, end) with an explicit stack: token trees nest as
// deep as the input, deeper than the call stack allows.
void print_range(const TokenTree* begin, const TokenTree* end, std::string& out) {
  // `prev` starts null in every frame, so the first tree of a group gets no space from
  // needs_space(); `close` is written once the frame runs out.
  struct Frame {
    const TokenTree* next;
    const TokenTree* end;
    const TokenTree* prev;
    const char* close;
  };
  std::vector<Frame> stack;
  stack.push_back({begin, end, nullptr, ""});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.end) {
      out += f.close;
      stack.pop_back();
      continue;
    }
    const TokenTree& t = *f.next++;
    if (f.prev && needs_space(*f.prev, t)) out += ' ';
    // Both updates of `f` must come before the push_back below, which may reallocate the stack and
    // leave `f` dangling. `t` stays valid, as it lives in the token stream.
    f.prev = &t;
    switch (t.kind) {
      case TokenKind::Ident:
        if (t.raw) out += "r#";
        out += t.text;
        break;
      case TokenKind::Punct:
      case TokenKind::Literal:
        out += t.text;
        break;
      case TokenKind::Group: {
        const char* open = "";
        const char* close = "";
        switch (t.delim) {
          case Delimiter::Parenthesis: open = "("; close = ")"; break;
          // The padding belongs to the delimiters, so an empty brace group prints as `{`, two
          // spaces and `}`.
          case Delimiter::Brace: open = "{ "; close = " }"; break;
          case Delimiter::Bracket: open = "["; close = "]"; break;
          case Delimiter::None: break;
        }
        out += open;
        const TokenStream& in = t.contents();
        stack.push_back({in.data(), in.data() + in.size(), nullptr, close});
        break;
      }
    }
  }
}
}  // namespace

const TokenStream& TokenTree::contents() const { return stream ? *stream : empty_stream(); }

// `text` comes without the `r#` prefix, which the printer adds when `raw` is set.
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

// Takes the value, not source text: `a"b` gives the literal `"a\"b"`.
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
  // Without a handle, encode_output writes the tree from its own fields; with the old one it would
  // emit a reference to the input tree and lose the new span.
  r.origin = -1;
  r.span = span;
  r.group_span = span;
  // The contents are respanned into a new stream, since other copies of the group may share the
  // old one.
  if (t.kind == TokenKind::Group) r.stream = std::make_shared<const TokenStream>(respan(t.contents(), span));
  return r;
}

void push_colon2(TokenStream& out, SpanId span) {
  // The joint flag on the first colon makes the pair one `::` operator.
  out.push_back(make_punct(':', true, span));
  out.push_back(make_punct(':', false, span));
}

// Compares what the tokens say: spans, origins and joint flags are ignored.
bool tokens_equal(const TokenTree& a, const TokenTree& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Group:
      if (a.delim != b.delim) return false;
      // Copies of one group share their stream, so this skips walking equal contents.
      if (a.stream == b.stream) return true;
      return tokens_equal(a.contents(), b.contents());
    case TokenKind::Ident:
      return a.raw == b.raw && a.text == b.text;
    case TokenKind::Punct:
    case TokenKind::Literal:
      return a.text == b.text;
  }
  return false;
}

bool tokens_equal(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!tokens_equal(a[i], b[i])) return false;
  return true;
}

std::string to_string(const TokenStream& s) {
  std::string out;
  print_range(s.data(), s.data() + s.size(), out);
  return out;
}

std::string to_string(const TokenTree& t) {
  std::string out;
  // A single object counts as an array of one, so `&t + 1` is a valid end pointer.
  print_range(&t, &t + 1, out);
  return out;
}

}  // namespace calyxo::host
